// Any argument list gives Settings, a help text or one message, and never crashes.
//
// Shared by the fuzz harness and the unit test that replays its findings.
#pragma once

#include "inliner/Settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fuzz {

/// The violated property, or nothing. The input is split at NUL bytes: the
/// first part is the program name, the others are the arguments.
inline std::optional<std::string> checkCommandLine(std::string_view input) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    parts.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  const std::string programName = parts.front();
  parts.erase(parts.begin());

  const SettingsOutcome outcome = parseSettings(programName, parts);
  if (const auto *help = std::get_if<HelpRequest>(&outcome)) {
    if (help->text.empty() || help->text.back() != '\n')
      return "a help text without its final line feed";
  } else if (const auto *error = std::get_if<CommandLineError>(&outcome)) {
    if (error->message.empty())
      return "an empty command-line message";
  }
  return std::nullopt;
}

} // namespace quib::fuzz
