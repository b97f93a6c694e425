// Declaration lists: words in shared blocks, spans over them.
#include "problem/Decl.h"

#include <algorithm>
#include <deque>
#include <iterator>

namespace quib {

// --- DeclSequence ------------------------------------------------------------

/// Words, and the declarations of those words that do not pack into one. A
/// side word holds the address of its declaration (aligned, so its tag bits are 0).
struct DeclSequence::Block {
  std::unique_ptr<Word[]> words;
  /// Made for the first side word; a deque, so that its elements never move
  /// and lie together when read in order.
  std::unique_ptr<std::deque<Decl>> sides;
};

namespace {

constexpr std::size_t kFirstBlockWords = 64;
constexpr std::size_t kLargestBlockWords = std::size_t{1} << 16; // 512 KiB

/// Where a declaration's texts start: the base a new span takes for it.
const char *anchor(const Decl &decl) {
  if (const auto *other = std::get_if<Other>(&decl))
    return other->keyword().data();
  if (const auto *comment = std::get_if<Comment>(&decl))
    return comment->text.data();
  return nullptr;
}

} // namespace

DeclSequence::DeclSequence(const DeclSequence &other)
    : spans_(other.spans_.begin() + static_cast<std::ptrdiff_t>(other.first_), other.spans_.end()),
      size_(other.size_) {}

DeclSequence &DeclSequence::operator=(const DeclSequence &other) {
  if (this != &other)
    *this = DeclSequence(other);
  return *this;
}

DeclSequence::DeclSequence(DeclSequence &&other) noexcept
    : spans_(std::move(other.spans_)), first_(std::exchange(other.first_, 0)),
      size_(std::exchange(other.size_, 0)), fillBlock_(std::move(other.fillBlock_)),
      fill_(std::exchange(other.fill_, nullptr)), room_(std::exchange(other.room_, 0)) {
  other.spans_.clear();
}

DeclSequence &DeclSequence::operator=(DeclSequence &&other) noexcept {
  if (this != &other) {
    spans_ = std::move(other.spans_);
    other.spans_.clear();
    first_ = std::exchange(other.first_, 0);
    size_ = std::exchange(other.size_, 0);
    fillBlock_ = std::move(other.fillBlock_);
    fill_ = std::exchange(other.fill_, nullptr);
    room_ = std::exchange(other.room_, 0);
  }
  return *this;
}

void DeclSequence::appendWord(Word word, const char *base, bool newSpan) {
  if (room_ == 0) {
    const std::size_t words =
        fillBlock_ ? std::min(2 * static_cast<std::size_t>(fill_ - fillBlock_->words.get()),
                              kLargestBlockWords)
                   : kFirstBlockWords;
    fillBlock_ = std::make_shared<Block>();
    fillBlock_->words = std::make_unique_for_overwrite<Word[]>(words);
    fill_ = fillBlock_->words.get();
    room_ = words;
  }
  if (newSpan || !growable())
    spans_.push_back({fill_, 0, base, {}, fillBlock_});
  *fill_++ = word;
  --room_;
  ++spans_.back().count;
  ++size_;
}

void DeclSequence::pushElsewhere(Decl &&decl) {
  if (const char *base = anchor(decl)) {
    if (const Word word = pack(decl, base)) {
      appendWord(word, base, true);
      return;
    }
  }
  // A side word needs no base; it lies in the block that holds its declaration.
  appendWord(kSideTag, spans_.size() > first_ ? spans_.back().base : nullptr, false);
  if (!fillBlock_->sides)
    fillBlock_->sides = std::make_unique<std::deque<Decl>>();
  fillBlock_->sides->push_back(std::move(decl));
  fill_[-1] = reinterpret_cast<std::uintptr_t>(&fillBlock_->sides->back());
}

void DeclSequence::appendSpan(const Span &span, std::size_t count) {
  if (count == 0)
    return;
  if (count >= kFirstBlockWords) {
    spans_.push_back({span.words, count, span.base, span.source, span.block});
    size_ += count;
    return;
  }
  Decl scratch;
  for (std::size_t i = 0; i < count; ++i)
    push_back(decode(span, i, scratch));
  if (spans_.back().source.text.empty())
    spans_.back().source = span.source; // outlives the words as the span's own did
}

void DeclSequence::append(DeclSequence &&other) {
  for (std::size_t i = other.first_; i < other.spans_.size(); ++i)
    appendSpan(other.spans_[i], other.spans_[i].count);
  other = DeclSequence();
}

const Decl &DeclSequence::front() const { return decode(spans_[first_], 0, front_); }

void DeclSequence::pop_front() {
  Span &span = spans_[first_];
  ++span.words;
  --span.count;
  --size_;
  if (span.count == 0) {
    span.block.reset();
    ++first_;
  }
}

void DeclSequence::setSource(const SourceText &source) {
  if (source.text.empty())
    return;
  for (Span &span : spans_)
    if (span.source.text.empty())
      span.source = source;
}

// --- DeclList -----------------------------------------------------------------

void DeclList::append(DeclList &&other) {
  decls_.append(std::move(other.decls_));
  storage_.insert(storage_.end(), std::make_move_iterator(other.storage_.begin()),
                  std::make_move_iterator(other.storage_.end()));
  other.storage_.clear();
}

} // namespace quib
