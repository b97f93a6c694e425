// Documents and their layout.
#include "problem/Document.h"

#include "stream/Utf8.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

namespace quib {

namespace detail {

using NodePtr = std::shared_ptr<const DocumentNode>;

struct BorrowedText {
  std::string_view text;
  std::size_t width;
};
struct OwnedText {
  std::string text;
  std::size_t width;
};
struct Concatenation {
  // Mutable only so that teardown can take the children apart (see ~DocumentNode).
  mutable NodePtr first;
  mutable NodePtr second;
};
struct LineBreak {};
struct SoftLineBreak {};
struct Generated {
  std::function<void(PieceWriter &)> write;
};

struct DocumentNode {
  template <class Piece> explicit DocumentNode(Piece kind) : piece(std::move(kind)) {}
  ~DocumentNode();

  std::variant<BorrowedText, OwnedText, Concatenation, LineBreak, SoftLineBreak, Generated> piece;
};

// A long chain of concatenations would otherwise be destroyed by one nested
// destructor call per link; children that nobody else holds are released from
// a local list instead.
DocumentNode::~DocumentNode() {
  const auto *concatenation = std::get_if<Concatenation>(&piece);
  if (concatenation == nullptr)
    return;
  std::vector<NodePtr> doomed;
  const auto takeApart = [&doomed](NodePtr &child) {
    if (child.use_count() == 1 && std::holds_alternative<Concatenation>(child->piece))
      doomed.push_back(std::move(child));
  };
  takeApart(concatenation->first);
  takeApart(concatenation->second);
  while (!doomed.empty()) {
    const NodePtr node = std::move(doomed.back());
    doomed.pop_back();
    const auto &inner = std::get<Concatenation>(node->piece);
    takeApart(inner.first);
    takeApart(inner.second);
  }
}

} // namespace detail

namespace {

using detail::DocumentNode;

std::shared_ptr<const DocumentNode> makeNode(auto piece) {
  return std::make_shared<const DocumentNode>(std::move(piece));
}

// The ribbon width r = max(0, min(W, round(W × F))), the product in single
// precision and rounded half to even.
std::int64_t ribbonWidth(int pageWidth, float ribbonFraction) {
  const float product = static_cast<float>(pageWidth) * ribbonFraction;
  const float rounded = std::nearbyint(product); // the default mode rounds half to even
  // Compared in double, where both are exact; a NaN product gives the page width.
  const double limited = rounded < static_cast<double>(pageWidth) ? static_cast<double>(rounded)
                                                                  : static_cast<double>(pageWidth);
  return limited > 0 ? static_cast<std::int64_t>(limited) : 0;
}

class StringSink final : public TextSink {
public:
  explicit StringSink(std::string &out) : out_(out) {}
  void write(std::string_view text) override { out_.append(text); }

private:
  std::string &out_;
};

} // namespace

namespace {
// Large enough that the sink can pass most of a chunk on without copying it.
constexpr std::size_t kChunkSize = 64 * 1024;
// A held text shorter than this is copied behind the buffer rather than
// handed to the sink on its own: a call costs more than copying it.
constexpr std::size_t kShortText = 256;
} // namespace

PieceWriter::PieceWriter(int pageWidth, float ribbonFraction, TextSink &sink)
    // The indentation is always 0, so min(W - k, r - k + n) = limit - k.
    : limit_(std::min<std::int64_t>(pageWidth, ribbonWidth(pageWidth, ribbonFraction))),
      sink_(sink), pending_(kNone) {
  buffer_.reserve(kChunkSize * 2);
}

void PieceWriter::text(std::string_view text, std::size_t width) {
  endHeld();
  column_ += static_cast<std::int64_t>(width);
  if (pending_ != kNone && column_ > limit_)
    breakPendingLine();
  if (pending_ == kNone && text.size() >= kChunkSize) {
    flush();
    sink_.write(text);
    return;
  }
  buffer_.append(text);
  flushIfFull();
}

void PieceWriter::lineBreak() {
  endHeld();
  pending_ = kNone; // the stretch ended within the limit: its blank stays
  buffer_.push_back('\n');
  column_ = 0;
  flushIfFull();
}

void PieceWriter::closedLine(std::span<const std::string_view> texts, std::string_view lineFeed,
                             bool decoded) {
  assert(lineFeed == "\n");
  if (pending_ != kNone) {
    for (const std::string_view text : texts)
      this->text(text, utf8::characterCount(text));
    lineBreak();
    return;
  }
  // Nothing on this line waits for a decision, so the widths cannot matter:
  // the texts go on without measuring them, and the column starts again.
  // Texts next to each other in memory join the held one, kept in locals.
  const char *start = heldStart_;
  std::size_t size = heldSize_;
  bool held = heldDecoded_;
  const auto hold = [&](std::string_view text) {
    if (text.empty())
      return;
    if (size != 0 && text.data() == start + size) {
      size += text.size();
      held = held && decoded;
      return;
    }
    heldStart_ = start;
    heldSize_ = size;
    heldDecoded_ = held;
    endHeld();
    start = text.data();
    size = text.size();
    held = decoded;
  };
  for (const std::string_view text : texts)
    hold(text);
  hold(lineFeed);
  heldStart_ = start;
  heldSize_ = size;
  heldDecoded_ = held;
  column_ = 0;
}

void PieceWriter::softLineBreak() {
  endHeld();
  pending_ = kNone; // an earlier blank stays: its stretch ended within the limit
  if (column_ + 1 > limit_) {
    buffer_.push_back('\n');
    column_ = 0;
  } else {
    pending_ = buffer_.size();
    pendingColumn_ = column_;
    buffer_.push_back(' ');
    column_ += 1;
  }
  flushIfFull();
}

void PieceWriter::passHeldOn() {
  const std::string_view held(heldStart_, heldSize_);
  heldSize_ = 0;
  if (held.size() < kShortText) {
    buffer_.append(held);
    flushIfFull();
    return;
  }
  flush();
  if (heldDecoded_)
    sink_.writeDecoded(held);
  else
    sink_.write(held);
}

void PieceWriter::breakPendingLine() {
  buffer_[pending_] = '\n';
  column_ -= pendingColumn_ + 1;
  pending_ = kNone;
}

void PieceWriter::flushIfFull() {
  if (pending_ == kNone && buffer_.size() >= kChunkSize)
    flush();
}

void PieceWriter::flush() {
  if (!buffer_.empty()) {
    sink_.write(buffer_);
    buffer_.clear();
  }
}

void PieceWriter::finish() {
  pending_ = kNone;
  endHeld();
  flush();
}

Document Document::character(char32_t character) {
  assert(character != U'\n' && character <= 0x10FFFF);
  std::string text;
  utf8::append(text, character);
  return Document(makeNode(detail::OwnedText{std::move(text), 1}));
}

Document Document::text(std::string text) {
  if (text.empty())
    return {};
  const std::size_t width = utf8::characterCount(text);
  return Document(makeNode(detail::OwnedText{std::move(text), width}));
}

Document Document::textView(std::string_view text) {
  if (text.empty())
    return {};
  return Document(makeNode(detail::BorrowedText{text, utf8::characterCount(text)}));
}

Document Document::lineBreak() { return Document(makeNode(detail::LineBreak{})); }

Document Document::softLineBreak() { return Document(makeNode(detail::SoftLineBreak{})); }

Document Document::generated(std::function<void(PieceWriter &)> write) {
  return Document(makeNode(detail::Generated{std::move(write)}));
}

Document operator+(Document first, Document second) {
  if (!first.node_)
    return second;
  if (!second.node_)
    return first;
  return Document(makeNode(detail::Concatenation{std::move(first.node_), std::move(second.node_)}));
}

void renderDocument(const Document &document, int pageWidth, float ribbonFraction, TextSink &sink) {
  PieceWriter layout(pageWidth, ribbonFraction, sink);
  // Pieces still to write, the next on top; a concatenation is replaced by its
  // two sides, so nesting costs stack entries, not calls.
  std::vector<const DocumentNode *> todo;
  if (document.node_)
    todo.push_back(document.node_.get());
  while (!todo.empty()) {
    const DocumentNode *node = todo.back();
    todo.pop_back();
    std::visit(
        [&](const auto &piece) {
          using Piece = std::decay_t<decltype(piece)>;
          if constexpr (std::is_same_v<Piece, detail::Concatenation>) {
            todo.push_back(piece.second.get());
            todo.push_back(piece.first.get());
          } else if constexpr (std::is_same_v<Piece, detail::BorrowedText> ||
                               std::is_same_v<Piece, detail::OwnedText>) {
            layout.text(piece.text, piece.width);
          } else if constexpr (std::is_same_v<Piece, detail::LineBreak>) {
            layout.lineBreak();
          } else if constexpr (std::is_same_v<Piece, detail::SoftLineBreak>) {
            layout.softLineBreak();
          } else {
            piece.write(layout);
          }
        },
        node->piece);
  }
  layout.finish();
}

std::string renderDocument(const Document &document, int pageWidth, float ribbonFraction) {
  std::string out;
  StringSink sink(out);
  renderDocument(document, pageWidth, ribbonFraction, sink);
  return out;
}

} // namespace quib
