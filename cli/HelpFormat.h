// The help format: the value attached to the help flag (as in --help=html).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quib {

struct HelpFormat {
  /// All, One and Default show the same text for this tool.
  enum class Content { Default, All, One, Bash, Zsh };
  enum class Form { Text, Html };

  static constexpr std::int64_t kDefaultWidth = 80;
  static constexpr std::int64_t kScriptWidth = 1000000;

  Content content = Content::Default;
  Form form = Form::Text;
  std::int64_t width = kDefaultWidth; ///< for the plain-text form
};

/// Reads a help format: ":" and "," separate like blanks, letters are taken
/// case-insensitively, later words override earlier ones. Nullopt when a word
/// is none of all, one, def, html, text, bash, zsh or a run of ASCII digits.
/// A width too large for the integer saturates (it then wraps nothing).
[[nodiscard]] std::optional<HelpFormat> parseHelpFormat(std::string_view value);

} // namespace quib
