// Any text parses to declarations or to exactly one report, never to a crash, and
// the values and reports keep the grammar's invariants; read in pieces, it
// parses as it does whole.
#include "problem/Parse.h"
#include "problem/detail/Grammar.h"
#include "problem/detail/ProblemReader.h"
#include "stream/FileInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
// declaration of the text it must give what the general rule gives, and
// readStanding takes the same declarations for as long as each step is final.
void checkDirectReading(std::string_view text) {
  using namespace quib::detail;
  const std::size_t first = WhiteSpaceClass::scan(text, 0);
  quib::DeclSequence standing;
  const std::size_t standingEnd = readStanding(text, first, standing);
  std::size_t finalSteps = 0;
  std::size_t firstNotFinal = std::string_view::npos;
  for (std::size_t at = first;;) {
    Input direct{text}, general{text};
    const auto a = parseDecl(direct, at);
    const auto b = general::parseDecl(general, at);
    check(a.ok == b.ok && a.consumed == b.consumed && a.report == b.report);
    check(direct.reachedEnd == general.reachedEnd);
    if (firstNotFinal == std::string_view::npos && a.ok && !direct.reachedEnd)
      ++finalSteps;
    else if (firstNotFinal == std::string_view::npos)
      firstNotFinal = at;
    if (!a.ok)
      break;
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
  check(standingEnd == firstNotFinal && standing.size() == finalSteps);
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

/// All that a parse's outcome shows: the declarations or the rendered report,
/// whether it reached the end, and whether a decoding failure came first.
std::string shownOutcome(const quib::ProblemParse &parse) {
  std::string out = parse.reachedEnd ? "end " : "";
  if (const auto *report = std::get_if<quib::ParseError>(&parse.outcome))
    return out + "report " + quib::renderParseError(*report);
  for (const quib::Decl &decl : std::get<quib::DeclSequence>(parse.outcome)) {
    out += '[';
    if (const auto *quib = std::get_if<quib::Quib>(&decl)) {
      for (const quib::ProblemNumber &number : quib->numbers)
        out += number.toDecimal() + ' ';
    } else if (const auto *comment = std::get_if<quib::Comment>(&decl)) {
      out += comment->text;
    } else {
      const auto &other = std::get<quib::Other>(decl);
      out += std::string(other.keyword()) + '|' + std::string(other.content());
    }
    out += ']';
  }
  return out;
}

// The text decoded and parsed in pieces, cut where the input's own bytes say,
// under a codec that decodes in place and two that do not, gives what decoding
// the whole text and parsing it in memory gives, the order between a report
// and a decoding failure included.
void checkPieces(std::string_view bytes) {
  static const std::unique_ptr<quib::Codec> codecs[] = {quib::Codec::forCodesetName("UTF-8"),
                                                        quib::Codec::forCodesetName("ISO-8859-1"),
                                                        quib::Codec::forCodesetName("UTF-16")};
  const unsigned selector = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  const quib::Codec &codec = *codecs[(selector / 4) % 3];
  // One byte a piece, up to 16, up to 256, or the whole text.
  const unsigned mask = selector % 4 == 0 ? 0 : selector % 4 == 1 ? 0x0F : 0xFF;
  std::vector<std::string> pieces;
  for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
    const std::size_t size =
        selector % 4 == 3
            ? bytes.size()
            : 1 + (static_cast<unsigned char>(bytes[(i * 7 + 1) % bytes.size()]) & mask);
    pieces.emplace_back(bytes.substr(at, size));
    at += size;
  }

  const quib::Decoded decoded = codec.decode(bytes);
  const quib::ProblemParse whole = quib::parseProblemText(decoded.text, "fuzz");
  const std::string expected =
      !decoded.complete && whole.reachedEnd ? "decoding failure" : shownOutcome(whole);

  quib::TextInput input(std::make_unique<quib::PieceSource>(std::move(pieces)), codec, "fuzz");
  std::string actual;
  try {
    actual = shownOutcome(quib::detail::parseProblemInput(input, "fuzz"));
  } catch (const quib::IoFailure &) {
    actual = "decoding failure";
  }
  check(actual == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  checkContentShortcut(text);
  checkDirectReading(text);
  checkPieces(text);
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
