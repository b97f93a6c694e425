// One top-level declaration of a problem file, and the list of a file's declarations.
#pragma once

#include "problem/ProblemNumber.h"

#include <memory>
#include <string_view>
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

/// Declarations in file order, together with the storage their texts point into.
class DeclList {
public:
  DeclList() = default;
  DeclList(std::vector<Decl> decls, std::shared_ptr<const void> storage)
      : decls_(std::move(decls)) {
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
  void reserve(std::size_t count) { decls_.reserve(count); }

  [[nodiscard]] std::size_t size() const { return decls_.size(); }
  [[nodiscard]] bool empty() const { return decls_.empty(); }
  [[nodiscard]] const Decl &operator[](std::size_t i) const { return decls_[i]; }
  [[nodiscard]] auto begin() const { return decls_.begin(); }
  [[nodiscard]] auto end() const { return decls_.end(); }

private:
  std::vector<Decl> decls_;
  std::vector<std::shared_ptr<const void>> storage_;
};

} // namespace quib
