// Expanding one declaration by one level.
#pragma once

#include "inliner/Settings.h"
#include "problem/Decl.h"

namespace quib {

/// A comment or other declaration yields itself; a reference yields the marker
/// comment "QUIB n1 n2 ..." followed by the declarations (comments dropped) of
/// each referenced problem file, read from `settings.database` in order.
[[nodiscard]] DeclList inlineDecl(Streams &streams, const Settings &settings, const Decl &decl);

/// As inlineDecl, appending the declarations to `out` (which then keeps the
/// storage they need alive).
void inlineDeclInto(Streams &streams, const Settings &settings, const Decl &decl, DeclList &out);

} // namespace quib
