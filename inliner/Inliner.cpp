// Expanding one declaration by one level.
#include "inliner/Inliner.h"

#include "inliner/ProblemPath.h"
#include "problem/Parse.h"

#include <memory>

namespace quib {

void inlineDecl(Streams &streams, const Settings &settings, const Decl &decl, DeclList &out) {
  const auto *reference = std::get_if<Quib>(&decl);
  if (reference == nullptr) {
    out.push_back(decl);
    return;
  }
  auto marker = std::make_shared<std::string>("QUIB");
  for (const ProblemNumber &number : reference->numbers) {
    *marker += ' ';
    number.appendDecimal(*marker);
  }
  out.push_back(Comment{*marker});
  out.keepAlive(std::move(marker));
  // One file at a time, in the order written; a repeated number is read again.
  for (const ProblemNumber &number : reference->numbers) {
    DeclList referenced = parseFileIO(streams, problemFilePath(settings.database, number));
    out.appendWithout<Comment>(std::move(referenced));
  }
}

} // namespace quib
