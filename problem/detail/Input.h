// The text a parse runs over: the next-character step on UTF-8 and source positions.
#pragma once

#include "stream/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quib::detail {

using utf8::NextCharacter;

/// Decodes the character that starts at `offset`; a byte that starts no
/// well-formed UTF-8 sequence is read as one character U+FFFD of one byte, so
/// that any byte string can be parsed and positioned. Precondition: offset < text.size().
[[nodiscard]] constexpr NextCharacter decodeAt(std::string_view text, std::size_t offset) {
  return utf8::decodeLenient(text, offset);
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
