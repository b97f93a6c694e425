// One top-level declaration of a problem file, and the list of a file's declarations.
#pragma once

#include "problem/ProblemNumber.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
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
class Other {
public:
  Other(std::string_view keyword, std::string_view content)
      : keyword_(keyword.data()), content_(content.data()), keywordSize_(keyword.size()),
        contentSize_(content.size()) {}

  [[nodiscard]] std::string_view keyword() const { return {keyword_, keywordSize_}; }
  [[nodiscard]] std::string_view content() const { return {content_, contentSize_}; }

private:
  // Four words, trivially copied: a Decl is built and moved for every
  // declaration read, while lists hold them in a packed form of their own.
  const char *keyword_;
  const char *content_;
  std::size_t keywordSize_;
  std::size_t contentSize_;
};

/// Texts are views: they point into storage that the enclosing DeclList keeps
/// alive, so a file's text is never copied per declaration.
using Decl = std::variant<Quib, Comment, Other>;

/// What the printer may know of the text that declarations were read from.
struct SourceText {
  /// The text their views point into, or may; empty when not known.
  std::string_view text;
  /// True when `text` was delivered by a Decoder, as a file's text is: it
  /// holds no surrogate (see TextSink::writeDecoded).
  bool decoded = false;
};

/// The declarations of a list, in order, held compactly. A comment or other
/// declaration whose texts are near one another takes one 64-bit word: where its
/// texts start relative to a base pointer, and their sizes. Anything else (a
/// reference, a text too long for the word) is kept as a Decl beside the words.
/// Words go into blocks that never move, so growing copies nothing, and a
/// stretch of declarations moves to another sequence as a view of its words
/// (the blocks are shared), not one declaration at a time.
///
/// Iterating yields `const Decl &` that stays valid until the iterator moves.
class DeclSequence {
  using Word = std::uint64_t;
  struct Block;
  /// Consecutive words of one block, relative to one base pointer.
  struct Span {
    const Word *words;
    std::size_t count;
    const char *base;
    SourceText source; // what the texts point into, when known
    std::shared_ptr<Block> block;
  };

public:
  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Decl;
    using difference_type = std::ptrdiff_t;
    using pointer = const Decl *;
    using reference = const Decl &;

    const_iterator() = default;
    [[nodiscard]] const Decl &operator*() const { return decode(*span_, index_, current_); }
    [[nodiscard]] const Decl *operator->() const { return &**this; }
    const_iterator &operator++() {
      ++index_;
      skipEmpty();
      return *this;
    }
    void operator++(int) { ++*this; }
    [[nodiscard]] bool operator==(const const_iterator &other) const {
      return span_ == other.span_ && index_ == other.index_;
    }
    /// The text that the declaration's views point into, when the list knows
    /// it (see DeclList's constructor); empty otherwise.
    [[nodiscard]] const SourceText &source() const { return span_->source; }

  private:
    friend class DeclSequence;
    const_iterator(const Span *span, const Span *end) : span_(span), end_(end) { skipEmpty(); }
    void skipEmpty() {
      while (span_ != end_ && index_ == span_->count) {
        ++span_;
        index_ = 0;
      }
    }
    const Span *span_ = nullptr;
    const Span *end_ = nullptr;
    std::size_t index_ = 0;
    mutable Decl current_;
  };

  DeclSequence() = default;
  /// Copies share the words written so far; each goes on in blocks of its own.
  DeclSequence(const DeclSequence &other);
  DeclSequence &operator=(const DeclSequence &other);
  DeclSequence(DeclSequence &&other) noexcept;
  DeclSequence &operator=(DeclSequence &&other) noexcept;
  ~DeclSequence() = default;

  void push_back(const Decl &decl) {
    if (!packBehind(decl))
      pushElsewhere(Decl(decl));
  }
  void push_back(Decl &&decl) {
    if (!packBehind(decl))
      pushElsewhere(std::move(decl));
  }
  /// As push_back of a Decl holding `other` (or `comment`), without making one
  /// where it packs into the word behind the last.
  void push_back(const Other &other) {
    if (!packBehind(other))
      pushElsewhere(Decl(other));
  }
  void push_back(const Comment &comment) {
    if (!packBehind(comment))
      pushElsewhere(Decl(comment));
  }
  /// Moves the declarations of `other` behind these.
  void append(DeclSequence &&other);
  /// Moves the declarations at the front of `from` behind these, up to the
  /// first that holds a T (or all).
  template <class T> void appendUntil(DeclSequence &from);
  /// The first declaration, valid until the sequence changes. Precondition: !empty().
  [[nodiscard]] const Decl &front() const;
  /// Removes the first declaration. Precondition: !empty().
  void pop_front();
  /// Declares that the views of the declarations held so far may point into
  /// `source.text`, which lives as long as the words do, and where their texts
  /// come from (for the printer; see const_iterator::source).
  void setSource(const SourceText &source);

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const_iterator begin() const {
    return {spans_.data() + first_, spans_.data() + spans_.size()};
  }
  [[nodiscard]] const_iterator end() const {
    const Span *last = spans_.data() + spans_.size();
    return {last, last};
  }
  /// Calls `visit(declaration, source)` for each declaration in order, with an
  /// Other or a Comment made from its word, or with the alternative that a Decl
  /// kept beside the words holds; `source` is as const_iterator::source tells.
  /// No Decl is made for a packed declaration, as iterating makes one.
  template <class Visitor> void forEach(Visitor &&visit) const;

private:
  // The low two bits of a word tell its kind. Other: the keyword's offset from
  // the base, its size, the bytes between it and the content, the content's
  // size. Comment: the text's offset and size. Side: the address of the Decl.
  static constexpr Word kSideTag = 0;
  static constexpr Word kOtherTag = 1;
  static constexpr Word kCommentTag = 2;
  static constexpr Word kTagMask = 3;
  static constexpr unsigned kOffsetShift = 2;
  static constexpr Word kOffsetLimit = Word{1} << 32;
  static constexpr unsigned kKeywordShift = 34;
  static constexpr Word kKeywordLimit = Word{1} << 8;
  static constexpr unsigned kGapShift = 42;
  static constexpr Word kGapLimit = Word{1} << 6;
  static constexpr unsigned kContentShift = 48;
  static constexpr Word kContentLimit = Word{1} << 16;
  static constexpr unsigned kCommentShift = 34;
  static constexpr Word kCommentLimit = Word{1} << 30;

  /// The offset of `text` from `base`, or kOffsetLimit when it lies in front of
  /// it or too far behind.
  [[nodiscard]] static Word offsetFrom(const char *base, std::string_view text) {
    const auto from = reinterpret_cast<std::uintptr_t>(base);
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    return at >= from && at - from < kOffsetLimit ? at - from : kOffsetLimit;
  }
  /// The word of a comment or other declaration relative to `base`, or 0 when
  /// it does not fit in one.
  [[nodiscard]] static Word pack(const Other &other, const char *base) {
    const std::string_view keyword = other.keyword();
    const std::string_view content = other.content();
    const Word offset = offsetFrom(base, keyword);
    const Word contentOffset = offsetFrom(base, content);
    if (offset == kOffsetLimit || contentOffset == kOffsetLimit ||
        keyword.size() >= kKeywordLimit || content.size() >= kContentLimit ||
        contentOffset < offset + keyword.size() ||
        contentOffset - offset - keyword.size() >= kGapLimit)
      return 0;
    const Word gap = contentOffset - offset - keyword.size();
    return kOtherTag | offset << kOffsetShift | Word{keyword.size()} << kKeywordShift |
           gap << kGapShift | Word{content.size()} << kContentShift;
  }
  [[nodiscard]] static Word pack(const Comment &comment, const char *base) {
    const Word offset = offsetFrom(base, comment.text);
    if (offset == kOffsetLimit || comment.text.size() >= kCommentLimit)
      return 0;
    return kCommentTag | offset << kOffsetShift | Word{comment.text.size()} << kCommentShift;
  }
  [[nodiscard]] static Word pack(const Decl &decl, const char *base) {
    if (const auto *other = std::get_if<Other>(&decl))
      return pack(*other, base);
    if (const auto *comment = std::get_if<Comment>(&decl))
      return pack(*comment, base);
    return 0;
  }
  /// The declaration of a packed word relative to `base`.
  [[nodiscard]] static Comment comment(Word word, const char *base) {
    return {std::string_view(base + ((word >> kOffsetShift) & (kOffsetLimit - 1)),
                             word >> kCommentShift)};
  }
  [[nodiscard]] static Other other(Word word, const char *base) {
    const char *start = base + ((word >> kOffsetShift) & (kOffsetLimit - 1));
    const std::size_t keywordSize = (word >> kKeywordShift) & (kKeywordLimit - 1);
    const std::size_t gap = (word >> kGapShift) & (kGapLimit - 1);
    return {std::string_view(start, keywordSize),
            std::string_view(start + keywordSize + gap, word >> kContentShift)};
  }
  [[nodiscard]] static const Decl &side(Word word) {
    return *reinterpret_cast<const Decl *>(static_cast<std::uintptr_t>(word));
  }
  /// The declaration of word `i` of `span`: its side Decl, or `scratch` set to it.
  [[nodiscard]] static const Decl &decode(const Span &span, std::size_t i, Decl &scratch) {
    const Word word = span.words[i];
    const Word tag = word & kTagMask;
    if (tag == kSideTag)
      return side(word);
    if (tag == kCommentTag)
      scratch = comment(word, span.base);
    else
      scratch = other(word, span.base);
    return scratch;
  }
  /// True for the declarations whose words are not side words, and for side
  /// words whose Decl holds a T.
  template <class T> [[nodiscard]] static bool holds(const Span &span, std::size_t i) {
    const Word tag = span.words[i] & kTagMask;
    if (tag == kSideTag)
      return std::holds_alternative<T>(side(span.words[i]));
    if constexpr (std::is_same_v<T, Other>)
      return tag == kOtherTag;
    else if constexpr (std::is_same_v<T, Comment>)
      return tag == kCommentTag;
    else
      return false;
  }
  [[nodiscard]] bool growable() const {
    return room_ > 0 && spans_.size() > first_ && spans_.back().block == fillBlock_ &&
           spans_.back().words + spans_.back().count == fill_;
  }
  /// Appends `decl` to the last span if it can grow and the word fits.
  template <class T> bool packBehind(const T &decl) {
    if (!growable())
      return false;
    const Word word = pack(decl, spans_.back().base);
    if (word == 0)
      return false;
    *fill_++ = word;
    --room_;
    ++spans_.back().count;
    ++size_;
    return true;
  }
  void pushElsewhere(Decl &&decl);
  /// Appends the first `count` words of `span`: a view of them, or, for a few,
  /// copies in blocks of this sequence, so that a small list appended to a
  /// large one does not keep its mostly empty block.
  void appendSpan(const Span &span, std::size_t count);
  /// Appends a word, in a new span from `base` when `newSpan` or when the last
  /// span cannot grow.
  void appendWord(Word word, const char *base, bool newSpan);

  std::vector<Span> spans_;
  std::size_t first_ = 0; // spans in front of it have been removed
  std::size_t size_ = 0;
  std::shared_ptr<Block> fillBlock_; // the block being written, if any
  Word *fill_ = nullptr;
  std::size_t room_ = 0;
  mutable Decl front_;
};

template <class Visitor> void DeclSequence::forEach(Visitor &&visit) const {
  for (std::size_t s = first_; s < spans_.size(); ++s) {
    const Span &span = spans_[s];
    for (std::size_t i = 0; i < span.count; ++i) {
      const Word word = span.words[i];
      const Word tag = word & kTagMask;
      if (tag == kOtherTag)
        visit(other(word, span.base), span.source);
      else if (tag == kCommentTag)
        visit(comment(word, span.base), span.source);
      else
        std::visit([&](const auto &decl) { visit(decl, span.source); }, side(word));
    }
  }
}

template <class T> void DeclSequence::appendUntil(DeclSequence &from) {
  while (!from.empty()) {
    Span &span = from.spans_[from.first_];
    std::size_t moved = 0;
    while (moved < span.count && !holds<T>(span, moved))
      ++moved;
    if (moved > 0) {
      appendSpan(span, moved);
      from.size_ -= moved;
      span.words += moved;
      span.count -= moved;
    }
    if (span.count > 0)
      return;
    span.block.reset();
    ++from.first_;
  }
}

/// Declarations in file order, together with the storage their texts point into.
class DeclList {
public:
  DeclList() = default;
  /// `source.text`, when given, is what `storage` holds and the declarations'
  /// views point into: the printer may then pass lines on from where they
  /// stand in it.
  DeclList(DeclSequence decls, std::shared_ptr<const void> storage, const SourceText &source = {})
      : decls_(std::move(decls)) {
    decls_.setSource(source);
    keepAlive(std::move(storage));
  }

  /// Keeps `storage` alive as long as this list (or a list it is appended to).
  void keepAlive(std::shared_ptr<const void> storage) {
    if (storage)
      storage_.push_back(std::move(storage));
  }
  void push_back(const Decl &decl) { decls_.push_back(decl); }
  void push_back(Decl &&decl) { decls_.push_back(std::move(decl)); }
  /// Moves the declarations of `other` behind these, with the storage they need.
  void append(DeclList &&other);
  /// Moves the declarations at the front of `from` behind these, up to the
  /// first that holds a T (or all). `from` keeps its storage: append the rest
  /// of it, even when empty, before it goes.
  template <class T> void appendUntil(DeclList &from) { decls_.appendUntil<T>(from.decls_); }
  /// As append, but without the declarations that hold a T.
  template <class T> void appendWithout(DeclList &&other) {
    for (appendUntil<T>(other); !other.empty(); appendUntil<T>(other))
      other.pop_front();
    append(std::move(other));
  }
  /// The first declaration, valid until the list changes. Precondition: !empty().
  [[nodiscard]] const Decl &front() const { return decls_.front(); }
  /// Removes the first declaration; the storage stays. Precondition: !empty().
  void pop_front() { decls_.pop_front(); }

  [[nodiscard]] std::size_t size() const { return decls_.size(); }
  [[nodiscard]] bool empty() const { return decls_.empty(); }
  [[nodiscard]] DeclSequence::const_iterator begin() const { return decls_.begin(); }
  [[nodiscard]] DeclSequence::const_iterator end() const { return decls_.end(); }
  /// See DeclSequence::forEach.
  template <class Visitor> void forEach(Visitor &&visit) const {
    decls_.forEach(std::forward<Visitor>(visit));
  }

private:
  DeclSequence decls_;
  std::vector<std::shared_ptr<const void>> storage_;
};

} // namespace quib
