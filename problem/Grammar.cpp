// Fast scanning for the character classes of the grammar.
#include "problem/Grammar.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quib::detail {

namespace {

constexpr std::array<bool, 128> asciiWhiteSpace = [] {
  std::array<bool, 128> table{};
  for (char32_t c = 0; c < 128; ++c)
    table[c] = WhiteSpaceClass{}(c);
  return table;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// True when some byte of `word` equals `byte`.
constexpr bool hasByte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighBits) != 0;
}

} // namespace

std::size_t WhiteSpaceClass::scan(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (!asciiWhiteSpace[byte])
        break;
      ++at;
      continue;
    }
    const NextCharacter next = decodeAt(text, at);
    if (!WhiteSpaceClass{}(next.character))
      break;
    at += next.length;
  }
  return at;
}

std::size_t DigitClass::scan(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    ++at;
  return at;
}

// The stop characters are ASCII, and no byte of a multi-byte UTF-8 sequence is,
// so the run can be scanned byte by byte, eight bytes at a time.
template <bool blankStops>
std::size_t RunClass<blankStops>::scan(std::string_view text, std::size_t at) {
  const char *const data = text.data();
  while (at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, data + at, sizeof word);
    // "(" and ")" differ in the lowest bit only.
    if (hasByte(word | kOnes, ')') || (blankStops && hasByte(word, ' ')))
      break;
    at += 8;
  }
  while (at < text.size() && RunClass{}(static_cast<unsigned char>(text[at])))
    ++at;
  return at;
}

template struct RunClass<false>;
template struct RunClass<true>;

} // namespace quib::detail
