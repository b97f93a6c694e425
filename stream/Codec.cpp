// Codecs for the locale's character set: built-in Unicode, ASCII and ISO 8859-1,
// and iconv for everything else.
#include "stream/Codec.h"

#include "stream/IoFailure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <langinfo.h>
#include <optional>

namespace quib {
namespace {

using Bytes = const unsigned char *;

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// Length of the leading run of bytes below 0x80, checked 16 bytes at a time.
std::size_t asciiPrefix(Bytes s, std::size_t n) {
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

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// Whether `second` may follow the lead byte `lead` (0xC2..0xF4): no overlong
/// forms, no surrogates, nothing above U+10FFFF.
bool secondByteFits(unsigned char lead, unsigned char second) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0)
    low = 0xA0;
  else if (lead == 0xED)
    high = 0x9F;
  else if (lead == 0xF0)
    low = 0x90;
  else if (lead == 0xF4)
    high = 0x8F;
  return second >= low && second <= high;
}

/// The length of the sequence that `lead` starts (2 to 4), 0 for a byte that
/// starts none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0xC2 || lead > 0xF4)
    return 0;
  return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

/// True when the `n` bytes at `s`, fewer than their lead asks for, can still
/// become a well-formed sequence.
bool cutOffSequence(Bytes s, std::size_t n) {
  if (n == 0 || n >= sequenceLength(s[0]))
    return false;
  if (n >= 2 && !secondByteFits(s[0], s[1]))
    return false;
  for (std::size_t k = 2; k < n; ++k)
    if (!isContinuation(s[k]))
      return false;
  return true;
}

/// Length of the leading well-formed UTF-8 of `s`: no overlong forms, no
/// surrogates, nothing above U+10FFFF, no sequence cut off at the end.
std::size_t validUtf8Prefix(Bytes s, std::size_t n) {
  std::size_t i = 0;
  while (true) {
    i += asciiPrefix(s + i, n - i);
    if (i == n)
      return n;
    const unsigned char c = s[i];
    if (c < 0xC2 || c > 0xF4)
      return i;
    if (c < 0xE0) {
      if (i + 1 >= n || !isContinuation(s[i + 1]))
        return i;
      i += 2;
      continue;
    }
    if (i + 1 >= n)
      return i;
    if (!secondByteFits(c, s[i + 1]))
      return i;
    const std::size_t length = c < 0xF0 ? 3 : 4;
    if (i + length > n)
      return i;
    for (std::size_t k = 2; k < length; ++k)
      if (!isContinuation(s[i + k]))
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
std::size_t fastUtf8Prefix(Bytes s, std::size_t n) {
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
    return start + validUtf8Prefix(s + start, n - start);
  }
#endif
  return validUtf8Prefix(s, n);
}

/// Reads one code point of internal text (UTF-8 that may hold surrogates).
/// Returns its length, 0 when the text is malformed there.
std::size_t nextCodePoint(std::string_view text, std::size_t i, char32_t &cp) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t length;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c < 0xE0) {
    length = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c < 0xF0) {
    length = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size())
    return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto d = static_cast<unsigned char>(text[i + k]);
    if (!isContinuation(d))
      return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  return length;
}

void appendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

Decoded inPlace(std::string_view bytes, std::size_t valid) {
  Decoded result;
  result.text = bytes.substr(0, valid);
  result.complete = valid == bytes.size();
  result.consumed = valid;
  return result;
}

/// A decoder whose text is its own bytes; `Check` tells how far they are
/// whole characters (see Decoder::checkInPlace).
template <InPlaceCheck (*Check)(std::string_view)> class InPlaceDecoder final : public Decoder {
public:
  bool decode(std::string_view piece, std::string &out) override {
    // A held-back sequence is completed from the front of the piece first.
    while (!held_.empty() && !piece.empty()) {
      held_ += piece.front();
      piece.remove_prefix(1);
      const InPlaceCheck check = Check(held_);
      if (check.invalid)
        return false;
      if (check.whole == held_.size()) {
        out += held_;
        held_.clear();
      }
    }
    const InPlaceCheck check = Check(piece);
    out.append(piece.data(), check.whole);
    if (check.invalid)
      return false;
    held_.append(piece.substr(check.whole));
    return true;
  }
  bool finish(std::string &) override { return held_.empty(); }
  bool decodesInPlace() const override { return true; }
  InPlaceCheck checkInPlace(std::string_view bytes) const override { return Check(bytes); }

private:
  std::string held_;
};

/// A decoder that holds back the bytes of a sequence that a piece cuts off and
/// decodes them again in front of the next piece.
class JoiningDecoder : public Decoder {
public:
  bool decode(std::string_view piece, std::string &out) final {
    if (held_.empty())
      return decodeHolding(piece, out);
    std::string joined;
    joined.reserve(held_.size() + piece.size());
    joined.append(held_).append(piece);
    held_.clear();
    return decodeHolding(joined, out);
  }
  bool finish(std::string &) override { return held_.empty(); }

private:
  /// Decodes `bytes` into `out`: the count of leading bytes used (the rest is
  /// the start of a sequence cut off), or nullopt at an invalid sequence.
  virtual std::optional<std::size_t> decodeFrom(std::string_view bytes, std::string &out) = 0;

  bool decodeHolding(std::string_view bytes, std::string &out) {
    const std::optional<std::size_t> used = decodeFrom(bytes, out);
    if (!used)
      return false;
    held_.assign(bytes.substr(*used));
    return true;
  }

  std::string held_;
};

// ---- UTF-8 ----

InPlaceCheck checkUtf8(std::string_view bytes) {
  const auto s = reinterpret_cast<Bytes>(bytes.data());
  const std::size_t whole = fastUtf8Prefix(s, bytes.size());
  return {whole, whole < bytes.size() && !cutOffSequence(s + whole, bytes.size() - whole)};
}

// An encoder whose character set writes the internal text's own bytes: it
// copies what it can represent and stops at the first character it cannot.
class VerbatimEncoder : public Encoder {
public:
  std::size_t encode(std::string_view text, std::string &out) final {
    const std::size_t end = verbatimPrefix(text);
    out.append(text.data(), end);
    return end;
  }
};

class Utf8Encoder final : public VerbatimEncoder {
public:
  // Internal text is UTF-8 already; only the surrogates that stand for
  // undecodable file-name bytes (ED A0..BF xx) cannot be written.
  std::size_t verbatimPrefix(std::string_view text) const override {
    std::size_t end = 0;
    while (true) {
      const void *found = std::memchr(text.data() + end, 0xED, text.size() - end);
      if (found == nullptr) {
        end = text.size();
        break;
      }
      end = static_cast<std::size_t>(static_cast<const char *>(found) - text.data());
      if (end + 1 < text.size() && static_cast<unsigned char>(text[end + 1]) >= 0xA0)
        break;
      ++end;
    }
    return end;
  }
};

class Utf8Codec final : public Codec {
public:
  Decoded decode(std::string_view bytes) const override {
    return inPlace(bytes, fastUtf8Prefix(reinterpret_cast<Bytes>(bytes.data()), bytes.size()));
  }
  std::unique_ptr<Encoder> newEncoder() const override { return std::make_unique<Utf8Encoder>(); }
  std::unique_ptr<Decoder> newDecoder() const override {
    return std::make_unique<InPlaceDecoder<checkUtf8>>();
  }
};

// ---- ASCII ----

InPlaceCheck checkAscii(std::string_view bytes) {
  const std::size_t whole = asciiPrefix(reinterpret_cast<Bytes>(bytes.data()), bytes.size());
  return {whole, whole < bytes.size()};
}

class AsciiEncoder final : public VerbatimEncoder {
public:
  std::size_t verbatimPrefix(std::string_view text) const override {
    return asciiPrefix(reinterpret_cast<Bytes>(text.data()), text.size());
  }
};

class AsciiCodec final : public Codec {
public:
  Decoded decode(std::string_view bytes) const override {
    return inPlace(bytes, asciiPrefix(reinterpret_cast<Bytes>(bytes.data()), bytes.size()));
  }
  std::unique_ptr<Encoder> newEncoder() const override { return std::make_unique<AsciiEncoder>(); }
  std::unique_ptr<Decoder> newDecoder() const override {
    return std::make_unique<InPlaceDecoder<checkAscii>>();
  }
};

// ---- Encoders that work code point by code point ----

/// Encodes each code point with `put`, which returns false for one it cannot write.
template <class Put> std::size_t encodeEach(std::string_view text, Put put) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const std::size_t length = nextCodePoint(text, i, cp);
    if (length == 0 || !put(cp))
      return i;
    i += length;
  }
  return i;
}

// ---- ISO 8859-1 ----

class Latin1Encoder final : public Encoder {
public:
  std::size_t encode(std::string_view text, std::string &out) override {
    return encodeEach(text, [&out](char32_t cp) {
      if (cp > 0xFF)
        return false;
      out += static_cast<char>(cp);
      return true;
    });
  }
};

void appendLatin1(std::string_view bytes, std::string &out) {
  out.reserve(out.size() + bytes.size());
  for (const char c : bytes)
    appendUtf8(out, static_cast<unsigned char>(c));
}

/// Every byte is a character of its own: nothing is ever held back.
class Latin1Decoder final : public Decoder {
public:
  bool decode(std::string_view piece, std::string &out) override {
    appendLatin1(piece, out);
    return true;
  }
  bool finish(std::string &) override { return true; }
};

class Latin1Codec final : public Codec {
public:
  Decoded decode(std::string_view bytes) const override {
    Decoded result;
    appendLatin1(bytes, result.owned);
    result.text = result.owned;
    result.consumed = bytes.size();
    return result;
  }
  std::unique_ptr<Encoder> newEncoder() const override { return std::make_unique<Latin1Encoder>(); }
  std::unique_ptr<Decoder> newDecoder() const override { return std::make_unique<Latin1Decoder>(); }
};

// ---- UTF-16 and UTF-32 ----

/// Byte order of a UTF-16 or UTF-32 codec; Marked reads a leading byte-order
/// mark (big-endian without one) and writes one before the first character.
enum class Order { Big, Little, Marked };

template <std::size_t Width> char32_t unitAt(Bytes s, bool big) {
  char32_t value = 0;
  for (std::size_t k = 0; k < Width; ++k) {
    const std::size_t index = big ? k : Width - 1 - k;
    value = (value << 8) | s[index];
  }
  return value;
}

template <std::size_t Width> void putUnit(std::string &out, char32_t value, bool big) {
  std::array<char, Width> unit{};
  for (std::size_t k = 0; k < Width; ++k) {
    const std::size_t index = big ? Width - 1 - k : k;
    unit[index] = static_cast<char>((value >> (8 * k)) & 0xFF);
  }
  out.append(unit.data(), Width);
}

/// Width 2 is UTF-16, width 4 is UTF-32.
template <std::size_t Width> class WideEncoder final : public Encoder {
public:
  explicit WideEncoder(Order order) : order_(order) {}

  std::size_t encode(std::string_view text, std::string &out) override {
    const bool big = order_ != Order::Little;
    return encodeEach(text, [&](char32_t cp) {
      if (isSurrogate(cp) || cp > 0x10FFFF)
        return false;
      if (order_ == Order::Marked && !markWritten_) {
        putUnit<Width>(out, 0xFEFF, true);
        markWritten_ = true;
      }
      if (Width == 4 || cp < 0x10000) {
        putUnit<Width>(out, cp, big);
      } else {
        putUnit<Width>(out, 0xD800 + ((cp - 0x10000) >> 10), big);
        putUnit<Width>(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), big);
      }
      return true;
    });
  }

private:
  Order order_;
  bool markWritten_ = false;
};

/// The length of a leading byte-order mark of a Marked codec (0 without one),
/// and the byte order it selects in `big`. Precondition: n >= Width.
template <std::size_t Width> std::size_t readMark(Bytes s, bool &big) {
  if (unitAt<Width>(s, true) == 0xFEFF)
    return Width;
  if (unitAt<Width>(s, false) == 0xFEFF) {
    big = false;
    return Width;
  }
  return 0;
}

/// What decodeUnits did: the bytes it used, and whether an invalid unit (a
/// lone surrogate, a value above U+10FFFF) stopped it.
struct UnitsDecoded {
  std::size_t used;
  bool invalid;
};

/// Decodes the whole code units of the `n` bytes at `s` into `out`. A unit, or
/// a surrogate pair, that the end cuts off is left unused.
template <std::size_t Width>
UnitsDecoded decodeUnits(Bytes s, std::size_t n, bool big, std::string &out) {
  std::size_t i = 0;
  out.reserve(out.size() + n / Width);
  while (i + Width <= n) {
    char32_t cp = unitAt<Width>(s + i, big);
    std::size_t length = Width;
    if (Width == 2 && cp >= 0xD800 && cp < 0xDC00) {
      if (i + 2 * Width > n)
        return {i, false}; // its low half may still come
      const char32_t low = unitAt<Width>(s + i + Width, big);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        length = 2 * Width;
      }
    }
    if (isSurrogate(cp) || cp > 0x10FFFF)
      return {i, true};
    appendUtf8(out, cp);
    i += length;
  }
  return {i, false};
}

template <std::size_t Width> class WideDecoder final : public JoiningDecoder {
public:
  explicit WideDecoder(Order order)
      : big_(order != Order::Little), orderKnown_(order != Order::Marked) {}

private:
  std::optional<std::size_t> decodeFrom(std::string_view bytes, std::string &out) override {
    const auto s = reinterpret_cast<Bytes>(bytes.data());
    std::size_t start = 0;
    if (!orderKnown_) {
      if (bytes.size() < Width)
        return 0;
      start = readMark<Width>(s, big_);
      orderKnown_ = true;
    }
    const UnitsDecoded done = decodeUnits<Width>(s + start, bytes.size() - start, big_, out);
    if (done.invalid)
      return std::nullopt;
    return start + done.used;
  }

  bool big_;
  bool orderKnown_; // false until a Marked stream's first unit has been seen
};

template <std::size_t Width> class WideCodec final : public Codec {
public:
  explicit WideCodec(Order order) : order_(order) {}

  Decoded decode(std::string_view bytes) const override {
    const auto s = reinterpret_cast<Bytes>(bytes.data());
    const std::size_t n = bytes.size();
    bool big = order_ != Order::Little;
    const std::size_t start = order_ == Order::Marked && n >= Width ? readMark<Width>(s, big) : 0;
    Decoded result;
    result.consumed = start + decodeUnits<Width>(s + start, n - start, big, result.owned).used;
    result.text = result.owned;
    result.complete = result.consumed == n;
    return result;
  }

  std::unique_ptr<Encoder> newEncoder() const override {
    return std::make_unique<WideEncoder<Width>>(order_);
  }
  std::unique_ptr<Decoder> newDecoder() const override {
    return std::make_unique<WideDecoder<Width>>(order_);
  }

private:
  Order order_;
};

// ---- iconv ----

/// One conversion descriptor, closed with its owner.
class Conversion {
public:
  Conversion(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~Conversion() {
    if (valid())
      iconv_close(cd_);
  }
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
  [[nodiscard]] bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  /// Why convert stopped: at the end of its input, in front of an invalid
  /// sequence, or in front of one that the end of the input cuts off.
  enum class Stop { End, Invalid, CutOff };
  struct Converted {
    std::size_t consumed;
    Stop stop;
  };

  /// Converts as much of `in` as possible into `out`, going on from the state
  /// that the previous call left.
  Converted convert(std::string_view in, std::string &out) {
    char *source = const_cast<char *>(in.data());
    std::size_t sourceLeft = in.size();
    while (sourceLeft > 0) {
      const std::size_t start = out.size();
      const std::size_t room = std::max<std::size_t>(sourceLeft * 4, 64);
      out.resize(start + room);
      char *target = out.data() + start;
      std::size_t targetLeft = room;
      const std::size_t rc = iconv(cd_, &source, &sourceLeft, &target, &targetLeft);
      out.resize(out.size() - targetLeft);
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
        return {in.size() - sourceLeft, errno == EINVAL ? Stop::CutOff : Stop::Invalid};
    }
    return {in.size(), Stop::End};
  }

  /// Converts `in` from the initial state; returns the bytes consumed.
  std::size_t run(std::string_view in, std::string &out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return convert(in, out).consumed;
  }

  /// Appends what the conversion still holds back (the return to the initial
  /// shift state of a stateful character set).
  void finish(std::string &out) {
    std::array<char, 64> tail{};
    while (true) {
      char *target = tail.data();
      std::size_t targetLeft = tail.size();
      const std::size_t rc = iconv(cd_, nullptr, nullptr, &target, &targetLeft);
      out.append(tail.data(), tail.size() - targetLeft);
      if (rc != static_cast<std::size_t>(-1) || errno != E2BIG)
        return;
    }
  }

private:
  iconv_t cd_;
};

class IconvEncoder final : public Encoder {
public:
  explicit IconvEncoder(const std::string &name) : conversion_(name.c_str(), "UTF-8") {}
  std::size_t encode(std::string_view text, std::string &out) override {
    // iconv's UTF-8 reader refuses surrogates, so file-name bytes stop here too.
    return conversion_.run(text, out);
  }

private:
  Conversion conversion_;
};

class IconvDecoder final : public JoiningDecoder {
public:
  explicit IconvDecoder(const std::string &name) : conversion_("UTF-8", name.c_str()) {}
  bool finish(std::string &out) override {
    conversion_.finish(out);
    return JoiningDecoder::finish(out);
  }

private:
  std::optional<std::size_t> decodeFrom(std::string_view bytes, std::string &out) override {
    const Conversion::Converted done = conversion_.convert(bytes, out);
    if (done.stop == Conversion::Stop::Invalid)
      return std::nullopt;
    return done.consumed;
  }

  Conversion conversion_;
};

class IconvCodec final : public Codec {
public:
  explicit IconvCodec(std::string name) : name_(std::move(name)) {}
  Decoded decode(std::string_view bytes) const override {
    Conversion conversion("UTF-8", name_.c_str());
    Decoded result;
    result.consumed = conversion.run(bytes, result.owned);
    result.text = result.owned;
    result.complete = result.consumed == bytes.size();
    return result;
  }
  std::unique_ptr<Encoder> newEncoder() const override {
    return std::make_unique<IconvEncoder>(name_);
  }
  std::unique_ptr<Decoder> newDecoder() const override {
    return std::make_unique<IconvDecoder>(name_);
  }

private:
  std::string name_;
};

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::unique_ptr<Codec> Codec::forCodesetName(std::string_view name) {
  std::string unicode;
  for (const char c : name)
    if (c != '-')
      unicode += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (unicode == "UTF8")
    return std::make_unique<Utf8Codec>();
  if (unicode == "UTF16")
    return std::make_unique<WideCodec<2>>(Order::Marked);
  if (unicode == "UTF16LE")
    return std::make_unique<WideCodec<2>>(Order::Little);
  if (unicode == "UTF16BE")
    return std::make_unique<WideCodec<2>>(Order::Big);
  if (unicode == "UTF32")
    return std::make_unique<WideCodec<4>>(Order::Marked);
  if (unicode == "UTF32LE")
    return std::make_unique<WideCodec<4>>(Order::Little);
  if (unicode == "UTF32BE")
    return std::make_unique<WideCodec<4>>(Order::Big);
  if (isOneOf(name, {"ANSI_X3.4-1968", "iso-ir-6", "ANSI_X3.4-1986", "ISO_646.irv:1991", "US-ASCII",
                     "us", "IBM367", "cp367", "csASCII", "ASCII", "ISO646-US"}))
    return std::make_unique<AsciiCodec>();
  if (isOneOf(name, {"ISO_8859-1:1987", "iso-ir-100", "ISO_8859-1", "ISO-8859-1", "latin1", "l1",
                     "IBM819", "CP819", "csISOLatin1"}))
    return std::make_unique<Latin1Codec>();
  const std::string owned(name);
  // Both directions must be available before the codec is worth having.
  const Conversion decoding("UTF-8", owned.c_str());
  const int decodingError = errno;
  const Conversion encoding(owned.c_str(), "UTF-8");
  if (!decoding.valid() || !encoding.valid())
    throw IoFailure::fromErrorNumber(decoding.valid() ? errno : decodingError, "iconv_open", owned,
                                     FailedStream::None);
  return std::make_unique<IconvCodec>(owned);
}

std::unique_ptr<Codec> Codec::forCurrentLocale() { return forCodesetName(nl_langinfo(CODESET)); }

std::string Codec::decodeFileName(std::string_view bytes) const {
  std::string out;
  while (!bytes.empty()) {
    const Decoded part = decode(bytes);
    out += part.text;
    if (part.complete)
      break;
    // A byte that does not decode stays visible as a lone surrogate that no
    // encoder accepts, so it is dropped wherever the name is shown.
    appendUtf8(out, 0xDC00 + static_cast<unsigned char>(bytes[part.consumed]));
    bytes.remove_prefix(part.consumed + 1);
  }
  return out;
}

std::string Codec::encodeDroppingUnencodable(std::string_view text) const {
  const auto encoder = newEncoder();
  std::string out;
  while (!text.empty()) {
    const std::size_t done = encoder->encode(text, out);
    if (done == text.size())
      break;
    char32_t cp;
    const std::size_t length = nextCodePoint(text, done, cp);
    text.remove_prefix(done + std::max<std::size_t>(length, 1));
  }
  return out;
}

bool Codec::encodeStrict(std::string_view text, std::string &out) const {
  return newEncoder()->encode(text, out) == text.size();
}

} // namespace quib
