// Expanding one declaration by one level.
#pragma once

#include "inliner/Settings.h"
#include "problem/Decl.h"

namespace quib {

/// Appends to `out` the declarations that take the place of `decl`: a comment
/// or other declaration itself; for a reference, the marker comment
/// "QUIB n1 n2 ..." followed by the declarations (comments dropped) of each
/// referenced problem file, read from `settings.database` in order. `out` then
/// keeps the storage they need alive.
void inlineDecl(Streams &streams, const Settings &settings, const Decl &decl, DeclList &out);

} // namespace quib
