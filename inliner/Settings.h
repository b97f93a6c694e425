// The command-line settings of one run: the record, its command-line
// description, and reading the command line into it.
#pragma once

#include "cli/CommandLine.h"
#include "inliner/Process.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quib {

struct Settings {
  std::string input;                 ///< path of the problem file (required)
  std::string database = ".";        ///< directory of the referenced problem files
  std::optional<std::string> output; ///< output file; absent means standard output
};

/// Reads the command line (expanding argument files) into Settings. Ends the
/// run instead of returning on a help request (help text on standard output,
/// ExitRequest 0) or a wrong command line (one message line on standard error,
/// ExitRequest 1).
[[nodiscard]] Settings getSettings(Process &process);

/// The description of Settings shown with `programName` in the usage line.
[[nodiscard]] CommandLineDescription settingsDescription(std::string programName);

using SettingsOutcome = std::variant<Settings, HelpRequest, CommandLineError>;

/// Reads already expanded arguments into Settings, a help request or an error.
[[nodiscard]] SettingsOutcome parseSettings(std::string programName,
                                            const std::vector<std::string> &arguments,
                                            const ArgumentText &toText = {});

} // namespace quib
