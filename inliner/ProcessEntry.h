// The process entry and its failure rule.
#pragma once

#include "inliner/Process.h"

namespace quib {

using Job = void (*)(Process &);

/// Takes the locale and the program name, sets the signal dispositions, runs
/// `job` under the top-level failure rule and ends the process; never returns.
[[noreturn]] void runTopLevel(int argc, char **argv, Job job);

} // namespace quib
