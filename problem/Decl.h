// One top-level declaration of a problem file, and the list of a file's declarations.
#pragma once

#include "problem/ProblemNumber.h"

#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quib {

/// A reference declaration: the problems it refers to, in the order written.
struct Quib {
  std::vector<ProblemNumber> numbers;
};

/// A comment declaration: its raw content.
struct Comment {
  std::string_view text;
};

/// Any other declaration: its keyword and its raw content.
struct Other {
  std::string_view keyword;
  std::string_view content;
};

/// Texts are views: they point into storage that the enclosing DeclList keeps
/// alive, so a file's text is never copied per declaration.
using Decl = std::variant<Quib, Comment, Other>;

/// The declarations of a list. A deque grows without moving what it holds, so a
/// list of millions of small declarations never exists twice during growth, and
/// a consumer can release it from the front while it goes.
using DeclSequence = std::deque<Decl>;

/// Declarations in file order, together with the storage their texts point into.
class DeclList {
public:
  DeclList() = default;
  DeclList(DeclSequence decls, std::shared_ptr<const void> storage) : decls_(std::move(decls)) {
    keepAlive(std::move(storage));
  }

  /// Keeps `storage` alive as long as this list (or a list it is appended to).
  void keepAlive(std::shared_ptr<const void> storage) {
    if (storage)
      storage_.push_back(std::move(storage));
  }
  void push_back(Decl decl) { decls_.push_back(std::move(decl)); }
  /// Moves the declarations of `other` behind these, with the storage they need.
  void append(DeclList &&other);
  /// As append, but only the declarations for which `keep` holds.
  template <class Keep> void appendIf(DeclList &&other, Keep keep) {
    for (Decl &decl : other.decls_)
      if (keep(std::as_const(decl)))
        decls_.push_back(std::move(decl));
    other.decls_.clear();
    for (auto &storage : other.storage_)
      keepAlive(std::move(storage));
    other.storage_.clear();
  }
  /// Removes and returns the first declaration; the storage stays.
  [[nodiscard]] Decl takeFront() {
    Decl first = std::move(decls_.front());
    decls_.pop_front();
    return first;
  }

  [[nodiscard]] std::size_t size() const { return decls_.size(); }
  [[nodiscard]] bool empty() const { return decls_.empty(); }
  [[nodiscard]] const Decl &operator[](std::size_t i) const { return decls_[i]; }
  [[nodiscard]] auto begin() const { return decls_.begin(); }
  [[nodiscard]] auto end() const { return decls_.end(); }

private:
  DeclSequence decls_;
  std::vector<std::shared_ptr<const void>> storage_;
};

} // namespace quib
