// Fast scanning for the character classes of the grammar.
#include "problem/Grammar.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quib::detail {

namespace {

constexpr std::array<bool, 128> asciiWhiteSpace = [] {
  std::array<bool, 128> table{};
  for (char32_t c = 0; c < 128; ++c)
    table[c] = WhiteSpaceClass{}(c);
  return table;
}();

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
// so the text can be scanned byte by byte, sixteen bytes at a time.
std::size_t scanToStop(std::string_view text, std::size_t at, bool blankStops) {
  const char *const data = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i paren = _mm_set1_epi8(')'); // "(" | 1 == ")"
  const __m128i blank = _mm_set1_epi8(blankStops ? ' ' : ')');
  while (at + 16 <= size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(chunk, ones), paren),
                                       _mm_cmpeq_epi8(chunk, blank));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0)
      return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += 16;
  }
#endif
  while (at < size) {
    const char c = data[at];
    if (c == '(' || c == ')' || (blankStops && c == ' '))
      break;
    ++at;
  }
  return at;
}

BalancedStop findContentStop(std::string_view text, std::size_t at) {
  const char *const data = text.data();
  const std::size_t size = text.size();
  std::size_t depth = 0;
  // "(" is 0x28 and ")" 0x29: the lowest bit tells them apart without a branch.
  const auto step = [&](std::size_t offset) {
    const auto closing = static_cast<std::size_t>(data[offset] & 1);
    if (closing > depth)
      return false;
    depth = depth + 1 - 2 * closing;
    return true;
  };
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i paren = _mm_set1_epi8(')');
  const auto parens = [&](std::size_t offset) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + offset));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(chunk, ones), paren))));
  };
  // Sixty-four bytes a round keep the loop's exits rare in long content.
  while (at + 64 <= size) {
    auto mask = parens(at) | parens(at + 16) << 16 | parens(at + 32) << 32 | parens(at + 48) << 48;
    while (mask != 0) {
      const std::size_t offset = at + static_cast<std::size_t>(std::countr_zero(mask));
      if (!step(offset))
        return {offset, 0};
      mask &= mask - 1;
    }
    at += 64;
  }
#endif
  for (; at < size; ++at) {
    if ((data[at] | 1) == ')' && !step(at))
      return {at, 0};
  }
  return {size, depth};
}

} // namespace quib::detail
