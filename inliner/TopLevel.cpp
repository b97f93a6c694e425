// The process entry (placeholder until the failure rule is built).
#include "inliner/TopLevel.h"

#include <cstdlib>

namespace quib {

void runTopLevel(int, char **, Job) { std::_Exit(1); }

} // namespace quib
