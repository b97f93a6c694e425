// Declaration lists.
#include "problem/Decl.h"

#include <algorithm>
#include <iterator>

namespace quib {

void DeclList::append(DeclList &&other) {
  if (decls_.empty())
    decls_ = std::move(other.decls_);
  else
    std::move(other.decls_.begin(), other.decls_.end(), std::back_inserter(decls_));
  storage_.insert(storage_.end(), std::make_move_iterator(other.storage_.begin()),
                  std::make_move_iterator(other.storage_.end()));
  other.decls_.clear();
  other.storage_.clear();
}

} // namespace quib
