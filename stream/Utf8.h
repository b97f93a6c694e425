// UTF-8, the form of all text inside the system: reading and writing one
// character, counting characters, checking bytes in bulk, and white space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quib::utf8 {

/// Whether a sequence may stand for a surrogate (U+D800..U+DFFF). Text read
/// from a file never holds one; internal text holds U+DC80..U+DCFF where a
/// file name's byte did not decode (see Codec.h), so readers of such text allow them.
enum class Surrogates : bool { Refused, Allowed };

/// One character read from the text and the count of bytes it took (0 when
/// no character could be read).
struct NextCharacter {
  char32_t character;
  std::uint8_t length;
};

/// What a lenient reader makes of a byte that starts no well-formed sequence.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

[[nodiscard]] constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The length of the sequence that `lead` starts: 1 to 4, or 0 for a byte
/// that starts none (a continuation byte, C0, C1, F5..FF).
[[nodiscard]] constexpr std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if (lead < 0xC2)
    return 0;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  return lead < 0xF5 ? 4 : 0;
}

namespace detail {

struct ByteRange {
  unsigned low;
  unsigned high;
};

/// The bytes that may follow `lead` in a well-formed sequence: no overlong
/// form (E0, F0), nothing above U+10FFFF (F4), a surrogate (ED) only if allowed.
constexpr ByteRange secondByteRange(unsigned char lead, Surrogates surrogates) {
  switch (lead) {
  case 0xE0:
    return {0xA0, 0xBF};
  case 0xED:
    return {0x80, surrogates == Surrogates::Refused ? 0x9Fu : 0xBFu};
  case 0xF0:
    return {0x90, 0xBF};
  case 0xF4:
    return {0x80, 0x8F};
  default:
    return {0x80, 0xBF};
  }
}

} // namespace detail

/// Strict: the well-formed sequence that starts at `at`, or length 0 where
/// none does (a sequence cut off by the end of the text included).
/// Precondition: at < text.size().
[[nodiscard]] constexpr NextCharacter decode(std::string_view text, std::size_t at,
                                             Surrogates surrogates = Surrogates::Refused) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return {lead, 1};
  const std::size_t length = sequenceLength(lead);
  if (length == 0 || text.size() - at < length)
    return {0, 0};
  const detail::ByteRange second = detail::secondByteRange(lead, surrogates);
  if (byte(1) < second.low || byte(1) > second.high)
    return {0, 0};
  char32_t character = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i > 1 && !isContinuation(byte(i)))
      return {0, 0};
    character = character << 6 | (byte(i) & 0x3Fu);
  }
  return {character, static_cast<std::uint8_t>(length)};
}

/// Lenient: as `decode`, but a byte that starts no well-formed sequence is
/// read as one character U+FFFD of one byte, so that any byte string can be
/// read and positioned. Precondition: at < text.size().
[[nodiscard]] constexpr NextCharacter decodeLenient(std::string_view text, std::size_t at,
                                                    Surrogates surrogates = Surrogates::Refused) {
  const NextCharacter next = decode(text, at, surrogates);
  return next.length != 0 ? next : NextCharacter{kReplacementCharacter, 1};
}

/// Whether `tail` is the start of a well-formed sequence that lacks its last
/// bytes: a piece of text that ends there may go on in the next piece.
[[nodiscard]] constexpr bool isCutOff(std::string_view tail,
                                      Surrogates surrogates = Surrogates::Refused) {
  if (tail.empty() || tail.size() >= sequenceLength(static_cast<unsigned char>(tail[0])))
    return false;
  const auto lead = static_cast<unsigned char>(tail[0]);
  const detail::ByteRange second = detail::secondByteRange(lead, surrogates);
  for (std::size_t i = 1; i < tail.size(); ++i) {
    const auto byte = static_cast<unsigned char>(tail[i]);
    if (i == 1 ? byte < second.low || byte > second.high : !isContinuation(byte))
      return false;
  }
  return true;
}

/// Appends the UTF-8 form of `character` (at most U+10FFFF).
inline void append(std::string &out, char32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
    return;
  }
  char bytes[4];
  std::size_t length;
  if (character < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (character >> 6));
    length = 2;
  } else if (character < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (character >> 12));
    length = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (character >> 18));
    length = 4;
  }
  for (std::size_t i = 1; i < length; ++i)
    bytes[i] = static_cast<char>(0x80 | ((character >> (6 * (length - 1 - i))) & 0x3F));
  out.append(bytes, length);
}

/// The number of characters (code points) of UTF-8 text: every byte but a
/// continuation byte starts one.
[[nodiscard]] std::size_t characterCount(std::string_view text);

/// The length of the leading run of bytes below 0x80.
[[nodiscard]] std::size_t asciiPrefix(std::string_view bytes);

/// The length of the leading well-formed UTF-8 of `bytes` (no overlong form,
/// no surrogate, nothing above U+10FFFF; a sequence cut off at the end is not
/// counted). Checks 32 bytes at a time where the processor can.
[[nodiscard]] std::size_t validPrefix(std::string_view bytes);

/// The 22 white-space characters: U+0009..U+000D, U+0020, U+00A0, U+1680,
/// U+2000..U+200A, U+202F, U+205F and U+3000.
[[nodiscard]] constexpr bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace quib::utf8
