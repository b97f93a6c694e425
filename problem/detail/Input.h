// The text a parse runs over: the next-character step on UTF-8 and source positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quib::detail {

/// One character read from the text and the count of bytes it took.
struct NextCharacter {
  char32_t character;
  std::uint8_t length;
};

/// A byte that starts no well-formed UTF-8 sequence is read as one character
/// U+FFFD of one byte, so that any byte string can be parsed and positioned.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

/// Decodes the character that starts at `offset`. Precondition: offset < text.size().
[[nodiscard]] constexpr NextCharacter decodeAt(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80)
    return {lead, 1};
  const std::size_t left = text.size() - offset;
  const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return i < left && byte(i) >= low && byte(i) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF && continuation(1))
    return {static_cast<char32_t>((lead & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
  if (lead >= 0xE0 && lead <= 0xEF) {
    // E0 must not be overlong, ED must not encode a surrogate.
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    if (continuation(1, low, high) && continuation(2))
      return {static_cast<char32_t>((lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)),
              3};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    if (continuation(1, low, high) && continuation(2) && continuation(3))
      return {static_cast<char32_t>((lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 |
                                    (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F)),
              4};
  }
  return {kReplacementCharacter, 1};
}

/// The text of one parse and whether any parser asked for the character at its end.
struct Input {
  std::string_view text;
  bool reachedEnd = false;

  /// True at the end of the text; asking counts as reaching it.
  [[nodiscard]] bool atEnd(std::size_t offset) {
    if (offset < text.size())
      return false;
    reachedEnd = true;
    return true;
  }
};

struct LineColumn {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

/// Line and column (from 1) of the character at `offset`, for a text that
/// starts at `start`: a line feed starts the next line, a tab moves to the
/// next of the columns 9, 17, 25, ..., and every other character, carriage
/// return included, moves one column. Reads the text up to `offset`, so it is
/// meant for reports only.
[[nodiscard]] LineColumn lineColumnAt(std::string_view text, std::size_t offset,
                                      LineColumn start = {});

} // namespace quib::detail
