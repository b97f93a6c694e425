// Any text parses to declarations or to exactly one report, never to a crash, and
// the values and reports keep the grammar's invariants.
#include "problem/Grammar.h"
#include "problem/ParseProblem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
  if (!condition)
    std::abort();
}

bool balancedParens(std::string_view text) {
  std::size_t depth = 0;
  for (const char c : text) {
    if (c == '(')
      ++depth;
    else if (c == ')' && depth-- == 0)
      return false;
  }
  return depth == 0;
}

bool beginsWithWhiteSpace(std::string_view text) {
  return !text.empty() &&
         quib::detail::WhiteSpaceClass{}(quib::detail::decodeAt(text, 0).character);
}

void checkDecl(const quib::Decl &decl) {
  if (const auto *quib = std::get_if<quib::Quib>(&decl)) {
    check(!quib->numbers.empty());
  } else if (const auto *comment = std::get_if<quib::Comment>(&decl)) {
    check(balancedParens(comment->text) && !beginsWithWhiteSpace(comment->text));
  } else {
    const auto &other = std::get<quib::Other>(decl);
    check(!other.keyword.empty() && other.keyword.find_first_of("() ") == std::string_view::npos);
    check(!other.keyword.starts_with("COMMENT"));
    check(balancedParens(other.content) && !beginsWithWhiteSpace(other.content));
  }
}

void checkReport(const quib::ParseError &report) {
  check(report.sourceName == "Input String" && report.line >= 1 && report.column >= 1);
  const std::string text = quib::renderParseError(report);
  std::size_t lines = 1;
  for (const char c : text)
    lines += c == '\n';
  check(lines == 2 || lines == 3);
}

// Content with the shortcut to its stop point must agree with content read
// piece by piece.
void checkContentShortcut(std::string_view text) {
  using namespace quib::detail;
  constexpr auto plain = balanced(openParen, closeParen, run);
  Input fast{text}, slow{text};
  const auto a = content(fast, 0);
  const auto b = plain(slow, 0);
  check(a.ok == b.ok && a.consumed == b.consumed && a.report == b.report);
  check(!a.ok || (a.next == b.next && a.value == b.value));
  check(fast.reachedEnd == slow.reachedEnd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  checkContentShortcut(text);
  const auto parsed = quib::parseString(text);
  if (const auto *report = std::get_if<quib::ParseError>(&parsed)) {
    checkReport(*report);
  } else {
    const auto &decls = std::get<quib::DeclList>(parsed);
    check(!decls.empty());
    for (const quib::Decl &decl : decls)
      checkDecl(decl);
    check(quib::parseProblemText(text, "fuzz").reachedEnd);
  }
  return 0;
}
