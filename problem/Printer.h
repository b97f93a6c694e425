// The printer: declarations as a Document.
#pragma once

#include "problem/Decl.h"
#include "problem/Document.h"

#include <string_view>

namespace quib {

/// "(", the keyword, " ", the body, ")".
[[nodiscard]] Document prettyBlock(std::string_view keyword, Document body);
/// The block of one declaration; a reference's numbers are separated by soft line breaks.
[[nodiscard]] Document prettyDecl(const Decl &decl);
/// Each declaration followed by a line break. The Document refers to `decls`,
/// which must outlive it; the declarations' Documents are built one at a time
/// while rendering, so the whole list is never held twice.
[[nodiscard]] Document prettyDecls(const DeclList &decls);

} // namespace quib
