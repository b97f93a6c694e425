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

/// The general rule above, with a shortcut that yields the same outcome: when
/// the declaration starts with "(", the other-declaration alternative consumes
/// it and its outcome stands alone, success or failure; so where the character
/// behind the "(" starts neither "QUIB" nor "COMMENT", those two alternatives
/// (which would fail there without looking at the end of the text) are not run.
inline constexpr auto parseDecl = [](Input &in, std::size_t at) {
  if (at + 1 < in.text.size() && in.text[at] == '(' && in.text[at + 1] != 'Q' &&
      in.text[at + 1] != 'C')
    return parseOtherDecl(in, at);
  return general::parseDecl(in, at);
};

inline constexpr auto parseProblem = sequence(
    sequence(spaces,
             some<DeclSequence>(
                 parseDecl, [](DeclSequence &all, Decl &&decl) { all.push_back(std::move(decl)); }),
             keepSecond),
    endOfText, keepFirst);

} // namespace quib::detail
