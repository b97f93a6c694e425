// The entry action.
#include "inliner/Main.h"

#include "inliner/MessageFailure.h"

namespace quib {

void runMain(Process &) { throw MessageFailure{"inlining is not built yet"}; }

} // namespace quib
