// A problem number: a non-negative integer of any size, read from decimal digits.
#pragma once

#include <cstdint>
#include <gmpxx.h>
#include <string>
#include <string_view>
#include <variant>

namespace quib {

/// Exact non-negative integer. Numbers that fit in 64 bits are held inline;
/// longer ones are GNU MP integers.
class ProblemNumber {
public:
  /// From one or more ASCII digits; leading zeros carry no meaning ("007" is 7).
  /// Precondition: `digits` is non-empty and holds only '0'..'9'.
  static ProblemNumber fromDigits(std::string_view digits);

  /// Plain decimal: no sign, no leading zeros, "0" for zero.
  [[nodiscard]] std::string toDecimal() const;
  /// Appends the plain decimal form to `out`.
  void appendDecimal(std::string &out) const;

private:
  std::variant<std::uint64_t, mpz_class> value_;
};

} // namespace quib
