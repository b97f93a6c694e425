// One top-level declaration of a problem file, and the list of a file's declarations.
#pragma once

#include "problem/ProblemNumber.h"

#include <cstdint>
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
///
/// Kept to three words, since a list may hold millions of them: as parsed, the
/// content follows the keyword after a little white space, so one pointer, two
/// 32-bit sizes and the content size say it all. Texts that are not laid out
/// like that, or too long for 32 bits, are kept in a separate record.
class Other {
public:
  Other(std::string_view keyword, std::string_view content);
  Other(const Other &other) : Other(other.keyword(), other.content()) {}
  Other(Other &&other) noexcept
      : start_(other.start_), keywordSize_(other.keywordSize_), gap_(other.gap_),
        contentSize_(other.contentSize_) {
    other.start_ = nullptr;
    other.keywordSize_ = other.gap_ = 0;
    other.contentSize_ = 0;
  }
  Other &operator=(Other other) noexcept {
    std::swap(start_, other.start_);
    std::swap(keywordSize_, other.keywordSize_);
    std::swap(gap_, other.gap_);
    std::swap(contentSize_, other.contentSize_);
    return *this;
  }
  ~Other() {
    if (separate())
      delete static_cast<const Separate *>(start_);
  }

  [[nodiscard]] std::string_view keyword() const {
    return separate() ? static_cast<const Separate *>(start_)->keyword
                      : std::string_view(static_cast<const char *>(start_), keywordSize_);
  }
  [[nodiscard]] std::string_view content() const {
    return separate() ? static_cast<const Separate *>(start_)->content
                      : std::string_view(static_cast<const char *>(start_) + keywordSize_ + gap_,
                                         contentSize_);
  }

private:
  struct Separate {
    std::string_view keyword;
    std::string_view content;
  };
  static constexpr std::uint32_t kSeparate = UINT32_MAX; // in both sizes
  [[nodiscard]] bool separate() const { return keywordSize_ == kSeparate && gap_ == kSeparate; }

  const void *start_; // the keyword's first byte, or the Separate record
  std::uint32_t keywordSize_;
  std::uint32_t gap_; // bytes between the keyword and the content
  std::size_t contentSize_;
};

/// Texts are views: they point into storage that the enclosing DeclList keeps
/// alive, so a file's text is never copied per declaration.
using Decl = std::variant<Quib, Comment, Other>;
static_assert(sizeof(void *) != 8 || sizeof(Decl) == 32, "a declaration takes four words");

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
