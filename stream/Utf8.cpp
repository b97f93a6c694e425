// UTF-8: counting characters and the bulk validity check.
#include "stream/Utf8.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quib::utf8 {
namespace {

using Bytes = const unsigned char *;

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::size_t asciiRun(Bytes s, std::size_t n) {
  std::size_t i = 0;
  while (i + 16 <= n) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, s + i, 8);
    std::memcpy(&b, s + i + 8, 8);
    if (((a | b) & kHighBits) != 0)
      break;
    i += 16;
  }
  while (i < n && s[i] < 0x80)
    ++i;
  return i;
}

/// One sequence at a time, with the ASCII runs between them in bulk.
std::size_t scalarValidPrefix(Bytes s, std::size_t n) {
  const std::string_view text(reinterpret_cast<const char *>(s), n);
  std::size_t i = 0;
  while (true) {
    i += asciiRun(s + i, n - i);
    if (i == n)
      return n;
    const std::size_t length = decode(text, i).length;
    if (length == 0)
      return i;
    i += length;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUIB_UTF8_AVX2 1

// Block validation of UTF-8, 32 bytes at a time: each byte is classified by its
// own high nibble and by the two nibbles of the byte before it, through three
// 16-entry tables whose entries are bit sets of the error kinds the pair could
// show; a pair is wrong when all three agree on a kind. Continuation bytes that
// the lead two or three places back requires are checked apart. The checks see
// every pair and every lead once, so a text passes exactly when it is
// well-formed (apart from a sequence cut off at the very end, left to the
// caller).
namespace avx2 {

constexpr std::uint8_t kTooShort = 1 << 0;     // lead or ASCII, then a lead or ASCII behind a lead
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0, then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4..FF, then 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED, then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0 or C1, then a continuation
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF, then 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0, then 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;     // a continuation, then a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(std::uint8_t const (&t)[16]) {
  const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
  return _mm256_broadcastsi128_si256(half);
}

constexpr std::uint8_t kFirstHigh[16] = {kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTooLong,
                                         kTwoConts,
                                         kTwoConts,
                                         kTwoConts,
                                         kTwoConts,
                                         kTooShort | kOverlong2,
                                         kTooShort,
                                         kTooShort | kOverlong3 | kSurrogate,
                                         kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
constexpr std::uint8_t kFirstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                        kCarry | kOverlong2,
                                        kCarry,
                                        kCarry,
                                        kCarry | kTooLarge,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                        kCarry | kTooLarge | kTooLarge1000,
                                        kCarry | kTooLarge | kTooLarge1000};
constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};

/// The offset of the first 32-byte block, from the start, in which an error
/// shows (or the offset where whole blocks run out): everything before the
/// start of the sequence that holds the byte in front of it is well-formed.
__attribute__((target("avx2"))) std::size_t firstSuspectBlock(Bytes s, std::size_t n) {
  const __m256i firstHigh = table(kFirstHigh);
  const __m256i firstLow = table(kFirstLow);
  const __m256i secondHigh = table(kSecondHigh);
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  const __m256i thirdBound = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m256i fourthBound = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i previous = _mm256_setzero_si256();
  std::size_t at = 0;
  for (; at + 32 <= n; at += 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + at));
    // The bytes 1, 2 and 3 places back, across the block boundary.
    const __m256i shifted = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, shifted, 15);
    const __m256i prev2 = _mm256_alignr_epi8(input, shifted, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, shifted, 13);
    const __m256i kinds = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(
                             firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), lowNibble)),
                         _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, lowNibble))),
        _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), lowNibble)));
    const __m256i mustContinue = _mm256_and_si256(
        _mm256_or_si256(_mm256_subs_epu8(prev2, thirdBound), _mm256_subs_epu8(prev3, fourthBound)),
        high);
    const __m256i error = _mm256_xor_si256(mustContinue, kinds);
    if (!_mm256_testz_si256(error, error))
      return at;
    previous = input;
  }
  return at;
}

} // namespace avx2
#endif

/// Length of the leading well-formed UTF-8: whole blocks checked in bulk where
/// the processor can, then byte by byte from the start of the sequence that
/// the first suspect block (or the tail) continues.
std::size_t fastValidPrefix(Bytes s, std::size_t n) {
#if defined(QUIB_UTF8_AVX2)
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  if (hasAvx2 && n >= 64) {
    const std::size_t suspect = avx2::firstSuspectBlock(s, n);
    std::size_t start = suspect;
    // Back to the lead (or ASCII byte) of the sequence holding the byte before.
    if (start > 0) {
      --start;
      for (int k = 0; k < 3 && start > 0 && isContinuation(s[start]); ++k)
        --start;
    }
    return start + scalarValidPrefix(s + start, n - start);
  }
#endif
  return scalarValidPrefix(s, n);
}

} // namespace

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text)
    count += isContinuation(static_cast<unsigned char>(byte)) ? 0 : 1;
  return count;
}

std::size_t asciiPrefix(std::string_view bytes) {
  return asciiRun(reinterpret_cast<Bytes>(bytes.data()), bytes.size());
}

std::size_t validPrefix(std::string_view bytes) {
  return fastValidPrefix(reinterpret_cast<Bytes>(bytes.data()), bytes.size());
}

} // namespace quib::utf8
