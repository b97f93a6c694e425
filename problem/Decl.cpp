// Declaration lists.
#include "problem/Decl.h"

#include <iterator>

namespace quib {

void DeclList::append(DeclList &&other) {
  if (decls_.empty()) {
    decls_ = std::move(other.decls_);
  } else {
    decls_.insert(decls_.end(), std::make_move_iterator(other.decls_.begin()),
                  std::make_move_iterator(other.decls_.end()));
  }
  storage_.insert(storage_.end(), std::make_move_iterator(other.storage_.begin()),
                  std::make_move_iterator(other.storage_.end()));
  other.decls_.clear();
  other.storage_.clear();
}

} // namespace quib
