// The worked example that the end-to-end runs share: three problem files and
// the output of inlining the first.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quib::test {

/// The name the runs invoke the executable by, as it starts every report line.
inline const std::string kProgram = "quib-inline";

inline const std::vector<std::pair<std::string, std::string>> kExample = {
    {"in.trs", "(COMMENT a)\n(QUIB 3 1)\n(FOO x)\n"},
    {"3.trs", "(COMMENT c3)(BAR r3)"},
    {"1.trs", "(QUIB 9)(FOO y)"},
};

inline const std::string kExampleOutput =
    "(COMMENT a)\n(COMMENT QUIB 3 1)\n(BAR r3)\n(QUIB 9)\n(FOO y)\n(FOO x)\n\n";

} // namespace quib::test
