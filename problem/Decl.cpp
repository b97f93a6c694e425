// Declaration lists.
#include "problem/Decl.h"

#include <algorithm>
#include <iterator>

namespace quib {

Other::Other(std::string_view keyword, std::string_view content)
    : start_(keyword.data()), keywordSize_(0), gap_(0), contentSize_(content.size()) {
  // Compared as addresses: the two views may point into different storage.
  const auto keywordStart = reinterpret_cast<std::uintptr_t>(keyword.data());
  const auto contentStart = reinterpret_cast<std::uintptr_t>(content.data());
  const std::uintptr_t keywordEnd = keywordStart + keyword.size();
  if (keyword.size() < kSeparate && contentStart >= keywordEnd &&
      contentStart - keywordEnd < kSeparate) {
    keywordSize_ = static_cast<std::uint32_t>(keyword.size());
    gap_ = static_cast<std::uint32_t>(contentStart - keywordEnd);
    return;
  }
  start_ = new Separate{keyword, content};
  keywordSize_ = gap_ = kSeparate;
}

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
