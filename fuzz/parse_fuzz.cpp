// Any text parses to declarations or to exactly one report, never to a crash, and
// the values and reports keep the grammar's invariants.
#include "problem/Parse.h"
#include "problem/detail/Grammar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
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
    check(!other.keyword().empty() &&
          other.keyword().find_first_of("() ") == std::string_view::npos);
    check(!other.keyword().starts_with("COMMENT"));
    check(balancedParens(other.content()) && !beginsWithWhiteSpace(other.content()));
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
// one run or group at a time.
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

// The declaration parser reads well-formed declarations directly: at every
// declaration of the text it must give what the general rule gives.
void checkDirectReading(std::string_view text) {
  using namespace quib::detail;
  for (std::size_t at = WhiteSpaceClass::scan(text, 0);;) {
    Input direct{text}, general{text};
    const auto a = parseDecl(direct, at);
    const auto b = general::parseDecl(general, at);
    check(a.ok == b.ok && a.consumed == b.consumed && a.report == b.report);
    check(direct.reachedEnd == general.reachedEnd);
    if (!a.ok)
      return;
    check(a.next == b.next && a.value.index() == b.value.index());
    if (const auto *quib = std::get_if<quib::Quib>(&a.value)) {
      const auto &other = std::get<quib::Quib>(b.value).numbers;
      check(quib->numbers.size() == other.size());
      for (std::size_t i = 0; i < other.size(); ++i)
        check(quib->numbers[i].toDecimal() == other[i].toDecimal());
    } else if (const auto *comment = std::get_if<quib::Comment>(&a.value)) {
      check(comment->text.data() == std::get<quib::Comment>(b.value).text.data() &&
            comment->text.size() == std::get<quib::Comment>(b.value).text.size());
    } else {
      const auto &x = std::get<quib::Other>(a.value);
      const auto &y = std::get<quib::Other>(b.value);
      check(x.keyword().data() == y.keyword().data() && x.keyword().size() == y.keyword().size());
      check(x.content().data() == y.content().data() && x.content().size() == y.content().size());
    }
    at = a.next;
  }
}

// The report of a malformed text, worked out directly from where the text goes
// wrong (no declaration yet, no keyword behind "(", the text ending inside a
// declaration, something other than "(" behind a declaration), independently of
// the combinators; nullopt for a well-formed text.
std::optional<std::string> expectedReport(std::string_view text) {
  using namespace quib::detail;
  const auto skipWhiteSpace = [&](std::size_t at) { return WhiteSpaceClass::scan(text, at); };
  const auto report = [&](std::size_t at, std::string lines) {
    const LineColumn position = lineColumnAt(text, at);
    return "\"Input String\" (line " + std::to_string(position.line) + ", column " +
           std::to_string(position.column) + "):" + lines;
  };
  const auto shown = [&](std::size_t at, CharacterForm form) {
    std::string out;
    appendShownCharacter(out, decodeAt(text, at).character, form);
    return out;
  };
  const auto unexpectedInput = [&](std::size_t at) {
    return at == text.size() ? std::string("\nunexpected end of input")
                             : "\nunexpected " + shown(at, CharacterForm::String);
  };

  std::size_t at = skipWhiteSpace(0);
  if (at == text.size() || text[at] != '(')
    return report(at, unexpectedInput(at) + (at > 0 ? "\nexpecting space or \"(\""
                                                    : "\nexpecting white space or \"(\""));
  for (std::size_t count = 1;; ++count) {
    const std::size_t keyword = at + 1;
    if (keyword == text.size() ||
        std::string_view("() ").find(text[keyword]) != std::string_view::npos)
      return report(keyword, unexpectedInput(keyword));
    const std::size_t keywordEnd = text.find_first_of("() ", keyword);
    if (keywordEnd == std::string_view::npos)
      return report(text.size(),
                    unexpectedInput(text.size()) + "\nexpecting white space, \"(\" or \")\"");
    const std::size_t body = skipWhiteSpace(keywordEnd);
    std::size_t depth = 0, close = body;
    for (; close < text.size(); ++close) {
      if (text[close] == '(')
        ++depth;
      else if (text[close] == ')' && depth-- == 0)
        break;
    }
    if (close == text.size()) {
      const std::string expecting = close > body        ? "\"(\" or \")\""
                                    : body > keywordEnd ? "space, \"(\" or \")\""
                                                        : "white space, \"(\" or \")\"";
      return report(close, unexpectedInput(close) + "\nexpecting " + expecting);
    }
    at = skipWhiteSpace(close + 1);
    if (at == text.size())
      return std::nullopt;
    if (text[at] != '(') {
      const std::string expecting = count > 1        ? "\"(\" or end of input"
                                    : at > close + 1 ? "space, \"(\" or end of input"
                                                     : "white space, \"(\" or end of input";
      return report(at, "\nunexpected " + shown(at, CharacterForm::Character) + "\nexpecting " +
                            expecting);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  checkContentShortcut(text);
  checkDirectReading(text);
  const auto parsed = quib::parseString(text);
  const auto expected = expectedReport(text);
  if (const auto *report = std::get_if<quib::ParseError>(&parsed)) {
    checkReport(*report);
    check(expected && quib::renderParseError(*report) == *expected);
  } else {
    check(!expected);
    const auto &decls = std::get<quib::DeclList>(parsed);
    check(!decls.empty());
    for (const quib::Decl &decl : decls)
      checkDecl(decl);
    check(quib::parseProblemText(text, "fuzz").reachedEnd);
  }
  return 0;
}
