// The worked example that the end-to-end runs share: three problem files and
// the output of inlining the first; and how the runs start the executable.
#pragma once

#include "ChildProcess.h"

#include <string>
#include <utility>
#include <vector>

namespace quib::test {

/// The name the runs invoke the executable by, as it starts every report line.
inline const std::string kProgram = "quib-inline";

/// A run of the built executable under its name, in `directory`, under C.UTF-8.
inline ChildOptions toolRun(std::string directory, std::vector<std::string> arguments) {
  ChildOptions o;
  o.program = QUIB_EXECUTABLE;
  o.argv0 = kProgram;
  o.arguments = std::move(arguments);
  o.workingDirectory = std::move(directory);
  o.environment = {{"LC_ALL", "C.UTF-8"}};
  return o;
}

inline const std::vector<std::pair<std::string, std::string>> kExample = {
    {"in.trs", "(COMMENT a)\n(QUIB 3 1)\n(FOO x)\n"},
    {"3.trs", "(COMMENT c3)(BAR r3)"},
    {"1.trs", "(QUIB 9)(FOO y)"},
};

inline const std::string kExampleOutput =
    "(COMMENT a)\n(COMMENT QUIB 3 1)\n(BAR r3)\n(QUIB 9)\n(FOO y)\n(FOO x)\n\n";

} // namespace quib::test
