// Parsing and printing agree: the printed declarations parse back to the same
// declarations, and printing those gives the same text again.
//
// Shared by the fuzz harness and the unit test that replays its findings.
#pragma once

#include "problem/Document.h"
#include "problem/Parse.h"
#include "problem/Printer.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quib::fuzz {

/// True when `text` is well-formed UTF-8, as every decoded text inside the system is.
inline bool isWellFormedUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    char32_t least = 0;
    if (lead >= 0xF0) {
      length = 4, cp = lead & 0x07, least = 0x10000;
    } else if (lead >= 0xE0) {
      length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xC0) {
      length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0x80) {
      return false;
    }
    if (lead > 0xF7 || i + length > text.size())
      return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

/// A declaration written out unambiguously, for comparison.
inline std::string describe(const Decl &decl) {
  std::string out;
  if (const auto *quib = std::get_if<Quib>(&decl)) {
    out = "Quib";
    for (const auto &number : quib->numbers)
      out += " " + number.toDecimal();
  } else if (const auto *comment = std::get_if<Comment>(&decl)) {
    out = "Comment[" + std::to_string(comment->text.size()) + "]" + std::string(comment->text);
  } else {
    const auto &other = std::get<Other>(decl);
    out = "Other[" + std::to_string(other.keyword().size()) + "]" + std::string(other.keyword()) +
          "[" + std::to_string(other.content().size()) + "]" + std::string(other.content());
  }
  return out;
}

inline std::string describe(const DeclList &decls) {
  std::string out;
  for (const Decl &decl : decls)
    out += describe(decl) + "\n";
  return out;
}

inline std::string print(const DeclList &decls) {
  return renderDocument(prettyDecls(decls), 400, 1.0f);
}

/// As print, through the Document of each declaration in turn: never from
/// where the lines stand in the text.
inline std::string printEach(const DeclList &decls) {
  Document document;
  for (const Decl &decl : decls)
    document = std::move(document) + prettyDecl(decl) + Document::lineBreak();
  return renderDocument(document, 400, 1.0f);
}

/// The violated property, or nothing when `text` behaves. Texts that are not
/// well-formed UTF-8 never reach the parser and are accepted as they are.
inline std::optional<std::string> checkRoundTrip(std::string text) {
  if (!isWellFormedUtf8(text))
    return std::nullopt;
  const auto first = parseString(std::move(text));
  if (const auto *error = std::get_if<ParseError>(&first)) {
    if (error->items.empty() || error->line < 1 || error->column < 1)
      return "a report without items or position: " + renderParseError(*error);
    return std::nullopt;
  }
  const auto &decls = std::get<DeclList>(first);
  if (decls.empty())
    return "a successful parse without declarations";
  const std::string printed = print(decls);
  if (printed != printEach(decls))
    return "printing the list differs from printing each declaration:\n" + printed + "--- and\n" +
           printEach(decls);
  const auto second = parseString(printed);
  if (const auto *error = std::get_if<ParseError>(&second))
    return "the printed text does not parse:\n" + printed + "\n" + renderParseError(*error);
  const auto &reparsed = std::get<DeclList>(second);
  if (describe(reparsed) != describe(decls))
    return "reparsed declarations differ:\n" + describe(decls) + "--- became\n" +
           describe(reparsed);
  if (print(reparsed) != printed)
    return "printing again differs:\n" + printed + "--- became\n" + print(reparsed);
  return std::nullopt;
}

} // namespace quib::fuzz
