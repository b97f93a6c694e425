// Reading an argument list against a command-line description.
#pragma once

#include "cli/Description.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quib {

/// The value of each field of the description, by index; arguments' bytes as given.
struct FieldValues {
  std::vector<std::optional<std::string>> values;
};

/// The help flag was given: the rendered help text, printed as it stands.
struct HelpRequest {
  std::string text;
};

/// The command line is wrong: one message line (no line feed).
struct CommandLineError {
  std::string message;
};

using CommandLineOutcome = std::variant<FieldValues, HelpRequest, CommandLineError>;

/// Turns argument bytes into text where they are shown or read as words (a
/// message, a help format). The default takes them as UTF-8.
using ArgumentText = std::function<std::string(std::string_view)>;

/// Reads `arguments` (argument files already expanded) strictly left to
/// right; the first error stops reading and wins. A help request wins over a
/// missing positional argument only. The last help flag picks the format.
[[nodiscard]] CommandLineOutcome parseCommandLine(const CommandLineDescription &description,
                                                  const std::vector<std::string> &arguments,
                                                  const ArgumentText &toText = {});

} // namespace quib
