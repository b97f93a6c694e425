// Character-level helpers for command-line and help texts (UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quib::detail {

/// Decodes the character starting at `text[at]` and advances `at` past it.
/// Lenient: a byte that starts no well-formed sequence counts as one character.
char32_t nextCharacter(std::string_view text, std::size_t &at);

/// The 22 white-space characters that the help wrapper splits at.
[[nodiscard]] bool isWhiteSpace(char32_t c);

/// Length in characters, as the help layout counts it.
[[nodiscard]] std::size_t characterCount(std::string_view text);

/// Drops the stand-ins for undecodable bytes (U+DC80..U+DCFF) so that a name
/// can always be shown.
[[nodiscard]] std::string withoutUndecodableBytes(std::string_view text);

} // namespace quib::detail
