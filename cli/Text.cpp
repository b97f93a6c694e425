// Character-level helpers for command-line and help texts.
#include "cli/Text.h"

namespace quib::detail {

// `at` must be inside the text. A broken or cut-off sequence gives its lead byte as the character
// and advances by one, so the bytes after it are decoded on their own. Surrogates are not
// rejected: ED B2 80 gives U+DC80, which withoutUndecodableBytes relies on.
char32_t nextCharacter(std::string_view text, std::size_t &at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  char32_t c = lead;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    c = lead & 0x07u;
  }
  if (length > 1) {
    if (at + length > text.size()) {
      ++at;
      return lead;
    }
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0u) != 0x80u) {
        ++at;
        return lead;
      }
      c = (c << 6) | (next & 0x3Fu);
    }
  }
  at += length;
  return c;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count)
    nextCharacter(text, at);
  return count;
}

std::string withoutUndecodableBytes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = nextCharacter(text, at);
    // The bytes are copied as they stand, not encoded anew. A byte that starts no well-formed
    // sequence comes back as a value below 0x100 and is therefore kept.
    if (c < 0xDC80 || c > 0xDCFF)
      kept.append(text.substr(start, at - start));
  }
  return kept;
}

} // namespace quib::detail
