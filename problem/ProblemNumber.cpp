// Conversions between digit strings and problem numbers.
#include "problem/ProblemNumber.h"

#include <cassert>
#include <charconv>

namespace quib {

namespace {
// 19 digits always fit in an unsigned 64-bit integer.
constexpr std::size_t kInlineDigits = 19;
} // namespace

ProblemNumber ProblemNumber::fromDigits(std::string_view digits) {
  assert(!digits.empty());
  const auto first = digits.find_first_not_of('0');
  // Zeros alone keep their last digit, so "000" becomes "0" and "007" becomes "7"; the length then
  // reflects the size of the number.
  digits =
      first == std::string_view::npos ? digits.substr(digits.size() - 1) : digits.substr(first);
  ProblemNumber number;
  // The largest 19-digit value, 9999999999999999999, is below 2^64, so the loop cannot overflow.
  // The digit count decides, not the value: 10000000000000000000 has 20 digits and becomes an
  // mpz_class although 64 bits would hold it.
  if (digits.size() <= kInlineDigits) {
    std::uint64_t value = 0;
    for (const char digit : digits)
      value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    number.value_ = value;
  } else {
    mpz_class big;
    const std::string text(digits);
    [[maybe_unused]] const int status = big.set_str(text, 10);
    assert(status == 0);
    number.value_ = std::move(big);
  }
  return number;
}

void ProblemNumber::appendDecimal(std::string &out) const {
  if (const auto *small = std::get_if<std::uint64_t>(&value_)) {
    // A 64-bit value has at most 20 digits, so to_chars always has room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *small);
    out.append(buffer, result.ptr);
    return;
  }
  const mpz_class &big = std::get<mpz_class>(value_);
  // Text already in `out` stays; the digits go behind it.
  const std::size_t start = out.size();
  // mpz_sizeinbase may overshoot by one; trim to what mpz_get_str wrote.
  out.resize(start + mpz_sizeinbase(big.get_mpz_t(), 10) + 1);
  mpz_get_str(out.data() + start, 10, big.get_mpz_t());
  // Finding the terminating null that mpz_get_str wrote drops both it and a possible spare byte.
  out.resize(start + std::char_traits<char>::length(out.data() + start));
}

std::string ProblemNumber::toDecimal() const {
  std::string out;
  appendDecimal(out);
  return out;
}

} // namespace quib
