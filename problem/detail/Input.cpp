// Source positions, counted from the start of the text only when a report needs one.
#include "problem/detail/Input.h"

#include <cassert>

namespace quib::detail {

LineColumn lineColumnAt(std::string_view text, std::size_t offset, LineColumn start) {
  assert(offset <= text.size());
  LineColumn at = start;
  std::size_t i = 0;
  while (i < offset) {
    const NextCharacter next = decodeAt(text, i);
    if (next.character == U'\n') {
      ++at.line;
      at.column = 1;
    } else if (next.character == U'\t') {
      at.column += 8 - (at.column - 1) % 8;
    } else {
      ++at.column;
    }
    i += next.length;
  }
  return at;
}

} // namespace quib::detail
