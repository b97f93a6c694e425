// Fast scanning for the character classes of the grammar.
#include "problem/detail/Scanners.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUIB_CONTENT_AVX2 1
/// As the sixteen-byte loop below, thirty-two bytes at a time: where the stop
/// is, or the offset where whole blocks run out and the depth there. The
/// depth moves on from block to block by the counts of the parentheses, in a
/// register: taken back out of the running sums, it would make each block wait
/// for the one before.
struct BlockScan {
  std::size_t at;
  std::size_t depth;
  bool found;
};
__attribute__((target("avx2,popcnt"))) BlockScan
contentStopAvx2(const char *data, std::size_t size, std::size_t at, std::size_t depth) {
  const __m256i open = _mm256_set1_epi8('(');
  const __m256i close = _mm256_set1_epi8(')');
  const __m256i lastOfLane = _mm256_set1_epi8(15);
  for (; at + 32 <= size; at += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at));
    const __m256i opens = _mm256_cmpeq_epi8(chunk, open);
    const __m256i closes = _mm256_cmpeq_epi8(chunk, close);
    const auto openCount =
        static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm256_movemask_epi8(opens))));
    const auto closeCount = static_cast<std::size_t>(
        std::popcount(static_cast<unsigned>(_mm256_movemask_epi8(closes))));
    if (depth >= 32) { // no stop here; and the levels would not fit in a byte
      depth = depth + openCount - closeCount;
      continue;
    }
    // Running sums within each half, then the first half's total carried
    // into the second. Formed for every block, whether it may hold the stop
    // or not: a branch on that would go either way at random.
    __m256i sums = _mm256_sub_epi8(closes, opens);
    sums = _mm256_add_epi8(sums, _mm256_slli_si256(sums, 1));
    sums = _mm256_add_epi8(sums, _mm256_slli_si256(sums, 2));
    sums = _mm256_add_epi8(sums, _mm256_slli_si256(sums, 4));
    sums = _mm256_add_epi8(sums, _mm256_slli_si256(sums, 8));
    const __m256i totals = _mm256_shuffle_epi8(sums, lastOfLane);
    sums = _mm256_add_epi8(sums, _mm256_permute2x128_si256(totals, totals, 0x08));
    const __m256i levels = _mm256_add_epi8(sums, _mm256_set1_epi8(static_cast<char>(depth)));
    const auto below = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_setzero_si256(), levels)));
    if (below != 0)
      return {at + static_cast<std::size_t>(std::countr_zero(below)), 0, true};
    depth = depth + openCount - closeCount;
  }
  return {at, depth, false};
}
#endif

BalancedStop findContentStop(std::string_view text, std::size_t at) {
  const char *const data = text.data();
  const std::size_t size = text.size();
  std::size_t depth = 0;
#if defined(QUIB_CONTENT_AVX2)
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  if (hasAvx2) {
    const BlockScan scan = contentStopAvx2(data, size, at, depth);
    if (scan.found)
      return {scan.at, 0};
    at = scan.at;
    depth = scan.depth;
  }
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time without a branch per parenthesis: each "(" counts
  // +1 and each ")" -1, and the running sums over the block, added to the depth
  // in front of it, go below zero first at the stop. Within a block a sum stays
  // within -16..16, so a depth of 16 or more cannot end there.
  const __m128i open = _mm_set1_epi8('(');
  const __m128i close = _mm_set1_epi8(')');
  while (at + 16 <= size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
    const __m128i opens = _mm_cmpeq_epi8(chunk, open);   // -1 at each "("
    const __m128i closes = _mm_cmpeq_epi8(chunk, close); // -1 at each ")"
    if (depth >= 16) {
      depth +=
          static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(opens)))) -
          static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(closes))));
      at += 16;
      continue;
    }
    __m128i sums = _mm_sub_epi8(closes, opens);
    sums = _mm_add_epi8(sums, _mm_slli_si128(sums, 1));
    sums = _mm_add_epi8(sums, _mm_slli_si128(sums, 2));
    sums = _mm_add_epi8(sums, _mm_slli_si128(sums, 4));
    sums = _mm_add_epi8(sums, _mm_slli_si128(sums, 8));
    const __m128i levels = _mm_add_epi8(sums, _mm_set1_epi8(static_cast<char>(depth)));
    const auto below =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(levels, _mm_setzero_si128())));
    if (below != 0)
      return {at + static_cast<std::size_t>(std::countr_zero(below)), 0};
    depth = static_cast<std::size_t>(static_cast<signed char>(_mm_extract_epi16(levels, 7) >> 8));
    at += 16;
  }
#endif
  for (; at < size; ++at) {
    if (data[at] == '(') {
      ++depth;
    } else if (data[at] == ')') {
      if (depth == 0)
        return {at, 0};
      --depth;
    }
  }
  return {size, depth};
}

} // namespace quib::detail
