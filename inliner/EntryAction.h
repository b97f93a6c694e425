// The entry action: one job from the command line to the written output.
#pragma once

#include "inliner/Process.h"

namespace quib {

/// Settings, input, inlining, then (only then) the output destination and the
/// rendered text followed by one more line feed.
void runMain(Process &process);

} // namespace quib
