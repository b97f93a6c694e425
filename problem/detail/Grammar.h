// The problem grammar, built from the combinators of Combinators.h and the
// character classes of Scanners.h.
//
//   problem     = white space, declaration+, end of text
//   declaration = reference | comment | other   (the first two atomic)
//   reference   = "(" "QUIB" white space number+ ")" white space
//   comment     = "(" "COMMENT" white space content ")" white space
//   other       = "(" keyword white space content ")" white space
//   number      = digit+ white space
//   content     = (run | "(" content ")")*
#pragma once

#include "problem/Decl.h"
#include "problem/detail/Combinators.h"
#include "problem/detail/Scanners.h"
#include "stream/Interrupt.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace quib::detail {

// --- Lexical layer -------------------------------------------------------------

inline constexpr auto space = charTest(WhiteSpaceClass{}, Label::Space);
/// Never fails; carries "white space" when it read nothing, else "space".
inline constexpr auto spaces = label(Label::WhiteSpace, skipMany(space));

/// p, then white space; p's value.
template <class P> constexpr auto lex(P p) { return sequence(p, spaces, keepFirst); }

inline constexpr auto digit = charTest(DigitClass{}, Label::Digit);
inline constexpr auto natural = lex(map(
    takeSome(digit), [](std::string_view digits) { return ProblemNumber::fromDigits(digits); }));
inline constexpr auto numbers = some<std::vector<ProblemNumber>>(
    natural, [](std::vector<ProblemNumber> &all, ProblemNumber &&number) {
      all.push_back(std::move(number));
    });

inline constexpr auto keyword = takeSome(charTest(RunClass<true>{}));
inline constexpr auto run = takeSome(charTest(RunClass<false>{}));

// --- Raw content and bracketed blocks ------------------------------------------

inline constexpr auto openParen = charTest(IsOpenParen{}, Label::OpenParen);
inline constexpr auto closeParen = charTest(IsCloseParen{}, Label::CloseParen);

/// Text with balanced parentheses up to an unmatched ")" or the end of the text,
/// kept exactly as read.
inline constexpr auto content = balanced(openParen, closeParen, run, findContentStop);

/// "(", p, ")", then white space; p's value.
template <class P> constexpr auto par(P p) {
  return sequence(sequence(sequence(openParen, p, keepSecond), closeParen, keepFirst), spaces,
                  keepFirst);
}

/// par of the keyword parser followed by the body parser; the pair of their values.
template <class Keyword, class Body> constexpr auto block(Keyword kw, Body body) {
  return par(sequence(kw, body, [](auto k, auto b) {
    return std::pair{std::move(k), std::move(b)};
  }));
}

// --- Declarations and the problem text -----------------------------------------

inline constexpr auto parseQuibDecl =
    map(block(lex(literal("QUIB", Label::Quib)), numbers),
        [](auto parts) { return Decl{Quib{std::move(parts.second)}}; });

inline constexpr auto parseCommentDecl =
    map(block(lex(literal("COMMENT", Label::Comment)), content),
        [](auto parts) { return Decl{Comment{parts.second}}; });

inline constexpr auto parseOtherDecl = map(block(lex(keyword), content), [](auto parts) {
  return Decl{Other{parts.first, parts.second}};
});

namespace general {
inline constexpr auto parseDecl =
    choice(atomic(parseQuibDecl), choice(atomic(parseCommentDecl), parseOtherDecl));
} // namespace general

/// The declaration parser read straight off the text, for every declaration
/// that is well-formed: the keyword decides the alternative that the general
/// rule would take (a reference where the text is one, a comment where the
/// keyword starts with "COMMENT", else an other declaration, whose "(" makes
/// its outcome stand alone), the same scanners read the runs, and the carried
/// report is that of the white space behind ")", as the general rule gives it.
/// Wherever the text is not a well-formed declaration it gives up, and
/// parseDecl runs the general rule from the start of the declaration.
namespace direct {

constexpr bool isAsciiSpace(char c) { return (c >= '\t' && c <= '\r') || c == ' '; }

/// The end of the white space from `at`: the usual none or one ASCII character
/// before a character that is none, else the general scan.
inline std::size_t spacesEnd(std::string_view text, std::size_t at) {
  if (at < text.size()) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) < 0x80 && !isAsciiSpace(c))
      return at;
    if (isAsciiSpace(c) && at + 1 < text.size() &&
        static_cast<unsigned char>(text[at + 1]) < 0x80 && !isAsciiSpace(text[at + 1]))
      return at + 1;
  }
  return WhiteSpaceClass::scan(text, at);
}

/// The end of a keyword from `at`: a few bytes looked at in turn, then the block scan.
inline std::size_t keywordEnd(std::string_view text, std::size_t at) {
  for (const std::size_t stop = std::min(text.size(), at + 8); at < stop; ++at) {
    const char c = text[at];
    if (c == ' ' || c == '(' || c == ')')
      return at;
  }
  return scanToStop(text, at, true);
}

/// The stop of content from `at` (see findContentStop), a short run without
/// "(" looked at in turn.
inline BalancedStop contentStop(std::string_view text, std::size_t at) {
  for (std::size_t i = at, stop = std::min(text.size(), at + 16); i < stop; ++i) {
    if (text[i] == ')')
      return {i, 0};
    if (text[i] == '(')
      return findContentStop(text, at);
  }
  return findContentStop(text, at);
}

/// The ")" that ends the content from `at`, or npos where the text ends first.
inline std::size_t contentClose(std::string_view text, std::size_t at) {
  const BalancedStop stop = contentStop(text, at);
  return stop.depth == 0 && stop.offset < text.size() ? stop.offset : std::string_view::npos;
}

/// A declaration read directly up to its ")", or `close` npos where the
/// general rule must read it. Trivially copied: a reference's numbers go
/// where the reader asks.
struct Shape {
  std::size_t close = std::string_view::npos;
  enum class Kind { Reference, Comment, Other } kind = Kind::Other;
  std::string_view keyword;
  std::string_view body;

  /// The declaration; a reference takes the numbers `found`.
  [[nodiscard]] Decl decl(std::vector<ProblemNumber> &found) const {
    switch (kind) {
    case Kind::Reference:
      return Decl(std::in_place_type<Quib>, Quib{std::move(found)});
    case Kind::Comment:
      return Decl(std::in_place_type<Comment>, Comment{body});
    case Kind::Other:
      break;
    }
    return Decl(std::in_place_type<Other>, keyword, body);
  }
  /// Appends decl(found) to `decls`, making no Decl where it packs.
  void appendTo(DeclSequence &decls, std::vector<ProblemNumber> &found) const {
    switch (kind) {
    case Kind::Reference:
      decls.push_back(decl(found));
      return;
    case Kind::Comment:
      decls.push_back(Comment{body});
      return;
    case Kind::Other:
      break;
    }
    decls.push_back(Other(keyword, body));
  }
};

/// A reference declaration's numbers from `at` (behind "QUIB"), appended to
/// the empty `found`, and the ")" behind them, if that is what stands there;
/// else npos, and `found` is left empty.
inline std::size_t reference(std::string_view text, std::size_t at,
                             std::vector<ProblemNumber> &found) {
  std::size_t next = spacesEnd(text, at);
  while (next < text.size() && DigitClass{}(static_cast<unsigned char>(text[next]))) {
    const std::size_t digitsEnd = DigitClass::scan(text, next);
    found.push_back(ProblemNumber::fromDigits(text.substr(next, digitsEnd - next)));
    next = spacesEnd(text, digitsEnd);
  }
  if (found.empty() || next >= text.size() || text[next] != ')') {
    found.clear();
    return std::string_view::npos;
  }
  return next;
}

/// The declaration at `at`; a reference's numbers go to the empty `found`.
inline Shape read(std::string_view text, std::size_t at, std::vector<ProblemNumber> &found) {
  Shape shape;
  if (at + 1 >= text.size() || text[at] != '(')
    return shape;
  const std::size_t keyword = at + 1;
  const std::size_t keywordStop = keywordEnd(text, keyword);
  if (keywordStop == keyword || keywordStop == text.size())
    return shape;
  shape.keyword = text.substr(keyword, keywordStop - keyword);
  std::size_t body = keywordStop;
  if (shape.keyword.starts_with("COMMENT")) {
    shape.kind = Shape::Kind::Comment;
    body = keyword + 7;
  } else if (shape.keyword.starts_with("QUIB")) {
    shape.close = reference(text, keyword + 4, found);
    if (shape.close != std::string_view::npos) {
      shape.kind = Shape::Kind::Reference;
      return shape;
    }
  }
  body = spacesEnd(text, body);
  shape.close = contentClose(text, body);
  if (shape.close != std::string_view::npos)
    shape.body = text.substr(body, shape.close - body);
  return shape;
}

} // namespace direct

/// Reads the declarations that stand whole in `text` from `at` into `decls`,
/// one after another, up to the first that is not read directly or whose white
/// space behind ")" reaches the end of the text; returns the offset behind the
/// last one read. For each of them parseDecl succeeds with the same declaration
/// and the same end, and asks for no character at the end of the text. Takes a
/// recorded interrupt between declarations.
inline std::size_t readStanding(std::string_view text, std::size_t at, DeclSequence &decls) {
  std::vector<ProblemNumber> found;
  for (;;) {
    pollInterrupt();
    const direct::Shape shape = direct::read(text, at, found);
    if (shape.close == std::string_view::npos)
      return at;
    const std::size_t next = direct::spacesEnd(text, shape.close + 1);
    if (next == text.size())
      return at;
    shape.appendTo(decls, found);
    at = next;
  }
}

/// The general rule, read directly where the declaration is well-formed.
inline constexpr auto parseDecl = [](Input &in, std::size_t at) -> Result<Decl> {
  std::vector<ProblemNumber> found;
  const direct::Shape shape = direct::read(in.text, at, found);
  if (shape.close == std::string_view::npos)
    return general::parseDecl(in, at);
  // The white space behind ")", and what it carries, as `par` reads it.
  const std::size_t next = direct::spacesEnd(in.text, shape.close + 1);
  if (next == in.text.size())
    in.reachedEnd = true;
  const Label expected = next > shape.close + 1 ? Label::Space : Label::WhiteSpace;
  return {true, true, next, shape.decl(found), Report::unexpectedInput(next).relabelled(expected)};
};

inline constexpr auto parseProblem = sequence(
    sequence(spaces,
             some<DeclSequence>(
                 parseDecl, [](DeclSequence &all, Decl &&decl) { all.push_back(std::move(decl)); }),
             keepSecond),
    endOfText, keepFirst);

} // namespace quib::detail
