// The command-line settings of one run.
#pragma once

#include "inliner/Process.h"

#include <optional>
#include <string>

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

} // namespace quib
