// The printer: declarations as a Document.
#pragma once

#include "problem/Decl.h"
#include "problem/Document.h"

#include <string_view>

namespace quib {

/// "(", the keyword, " ", the body, ")". The Document refers to `keyword`,
/// which must outlive it.
[[nodiscard]] Document prettyBlock(std::string_view keyword, Document body);
/// The block of one declaration; a reference's numbers are separated by soft line breaks.
/// The Document owns the numbers' decimal texts and refers to the declaration's
/// texts, whose storage must outlive it.
[[nodiscard]] Document prettyDecl(const Decl &decl);
/// Each declaration followed by a line break. The Document refers to `decls`,
/// which must outlive it; each declaration's pieces are made while rendering,
/// one declaration at a time, so the list is never held twice.
[[nodiscard]] Document prettyDecls(const DeclList &decls);

} // namespace quib
