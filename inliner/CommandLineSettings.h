// This tool's command line: the description of Settings and reading it.
#pragma once

#include "inliner/CommandLine.h"
#include "inliner/Settings.h"

#include <string>
#include <variant>
#include <vector>

namespace quib {

/// The description of Settings shown with `programName` in the usage line.
[[nodiscard]] CommandLineDescription settingsDescription(std::string programName);

using SettingsOutcome = std::variant<Settings, HelpRequest, CommandLineError>;

/// Reads already expanded arguments into Settings, a help request or an error.
[[nodiscard]] SettingsOutcome parseSettings(std::string programName,
                                            const std::vector<std::string> &arguments,
                                            const ArgumentText &toText = {});

} // namespace quib
