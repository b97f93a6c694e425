// Shell completion for the described command line, printed by --help=bash and --help=zsh.
#pragma once

#include "cli/HelpText.h"

#include <vector>

namespace quib {

/// A bash script defining a completion function for the program: flag names
/// after "-", directories or files for flag values (as each field asks), files
/// for positional arguments. Load it with `source <(PROGRAM --help=bash)`.
[[nodiscard]] std::vector<HelpItem> bashCompletion(const CommandLineDescription &description);

/// One line for zsh (after compinit) that defines and registers the same completion.
[[nodiscard]] std::vector<HelpItem> zshCompletion(const CommandLineDescription &description);

} // namespace quib
