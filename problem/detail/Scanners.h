// The character classes of the grammar, with scanners that read a run of one
// class faster than character by character.
#pragma once

#include "problem/detail/Combinators.h"
#include "stream/Utf8.h"

#include <cstddef>
#include <string_view>

namespace quib::detail {

/// The offset of the first "(" or ")" (or blank, if `blankStops`) from `at`, or
/// the end of the text. Runs and keywords are read with it.
std::size_t scanToStop(std::string_view text, std::size_t at, bool blankStops);

/// The first ")" from `at` that closes no "(" read from `at` on, or the end of
/// the text, and the count of "(" still open there.
BalancedStop findContentStop(std::string_view text, std::size_t at);

/// Exactly 22 characters: U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A,
/// U+202F, U+205F and U+3000.
struct WhiteSpaceClass {
  constexpr bool operator()(char32_t c) const { return utf8::isWhiteSpace(c); }
  static std::size_t scan(std::string_view text, std::size_t at);
};

/// The ASCII digits 0 to 9 only.
struct DigitClass {
  constexpr bool operator()(char32_t c) const { return c >= U'0' && c <= U'9'; }
  static std::size_t scan(std::string_view text, std::size_t at);
};

/// Every character but "(", ")" and, if `blankStops`, the blank.
template <bool blankStops> struct RunClass {
  constexpr bool operator()(char32_t c) const {
    return c != U'(' && c != U')' && (!blankStops || c != U' ');
  }
  static std::size_t scan(std::string_view text, std::size_t at) {
    return detail::scanToStop(text, at, blankStops);
  }
};

struct IsOpenParen {
  constexpr bool operator()(char32_t c) const { return c == U'('; }
};
struct IsCloseParen {
  constexpr bool operator()(char32_t c) const { return c == U')'; }
};

} // namespace quib::detail
