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
/// The Document holds a copy of the declaration (a reference's numbers) and
/// refers to its texts, whose storage must outlive it.
[[nodiscard]] Document prettyDecl(const Decl &decl);
/// Each declaration followed by a line break. The Document refers to `decls`,
/// which must outlive it; each declaration's pieces are made while rendering,
/// one declaration at a time, so the list is never held twice. Where the list
/// knows the text a line was read from and the line stands there as it is
/// printed, it goes to the sink from there, without being copied.
[[nodiscard]] Document prettyDecls(const DeclList &decls);

} // namespace quib
