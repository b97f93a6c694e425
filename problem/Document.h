// A pretty-printer document: texts, characters, concatenation, line breaks and
// soft line breaks, laid out only when rendered for a page width.
#pragma once

#include "stream/TextSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quib {

namespace detail {
struct DocumentNode;
} // namespace detail

class Document;

/// Lays out the pieces of a Document in order, as they stream by, and hands
/// the text to a sink. A soft line break is written as a blank at once and
/// turned into a line feed (same length) when the text behind it outgrows the
/// line; until then the text is held back from the sink. Whether a later soft
/// line break becomes a blank or a line break, the earlier one fits exactly
/// when the column at the later one is within the limit, so no decision ever
/// looks past the next break.
class PieceWriter {
public:
  /// A text piece (or a character piece) `width` characters wide. `text` need
  /// only stay valid during the call.
  void text(std::string_view text, std::size_t width);
  void lineBreak();
  /// A blank, or a line break where what follows up to the next break does not fit.
  void softLineBreak();
  /// The text pieces `texts` and then a line break, with no soft line break
  /// between them: the same as a `text` call for each and a `lineBreak`.
  /// `lineFeed` is the line break's "\n", wherever it stands. The texts (and
  /// the line feed) must stay valid until rendering ends: pieces that lie next
  /// to each other in memory go to the sink as one text from where they stand,
  /// unless a soft line break still waits for its decision. `decoded` tells
  /// that the texts hold no surrogate (TextSink::writeDecoded).
  void closedLine(std::span<const std::string_view> texts, std::string_view lineFeed = "\n",
                  bool decoded = false);
  /// closedLine of one text that ends in its line feed: a line that stands in
  /// memory as it is printed, most often right behind the one before.
  void standingLine(std::string_view line, bool decoded) {
    if (pending_ == kNone && heldSize_ != 0 && line.data() == heldStart_ + heldSize_) {
      heldSize_ += line.size();
      heldDecoded_ = heldDecoded_ && decoded;
      column_ = 0;
      return;
    }
    const std::string_view text[] = {line.substr(0, line.size() - 1)};
    closedLine(text, line.substr(line.size() - 1), decoded);
  }

private:
  friend void renderDocument(const Document &document, int pageWidth, float ribbonFraction,
                             TextSink &sink);
  PieceWriter(int pageWidth, float ribbonFraction, TextSink &sink);
  /// Passes the held text on: behind the buffer, or to the sink when it is long.
  void endHeld() {
    if (heldSize_ != 0)
      passHeldOn();
  }
  void passHeldOn();
  void breakPendingLine();
  void flushIfFull();
  void flush();
  void finish();

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  const std::int64_t limit_; // no line grows past this column at a soft line break
  TextSink &sink_;
  std::string buffer_;
  /// Text that goes to the sink behind `buffer_`, from where it stands.
  const char *heldStart_ = nullptr;
  std::size_t heldSize_ = 0;
  bool heldDecoded_ = false;       // the held text holds no surrogate
  std::int64_t column_ = 0;        // as if the pending soft line break were a blank
  std::size_t pending_;            // buffer offset of the undecided blank, or kNone
  std::int64_t pendingColumn_ = 0; // column before that blank
};

/// An immutable document. Copies share their pieces, so copying is cheap and
/// concatenation never copies either side.
class Document {
public:
  /// The empty Document.
  Document() = default;

  /// One character, never a line feed.
  [[nodiscard]] static Document character(char32_t character);
  /// A text piece that owns its text; an empty text gives the empty Document.
  [[nodiscard]] static Document text(std::string text);
  /// A text piece that refers to `text`, which must outlive the Document.
  [[nodiscard]] static Document textView(std::string_view text);
  [[nodiscard]] static Document lineBreak();
  [[nodiscard]] static Document softLineBreak();
  /// A Document whose pieces `write` produces each time it is rendered, so that
  /// they never need to exist all at once. `write` must produce the same pieces
  /// every time.
  [[nodiscard]] static Document generated(std::function<void(PieceWriter &)> write);

  /// The first, then the second.
  friend Document operator+(Document first, Document second);

  friend void renderDocument(const Document &document, int pageWidth, float ribbonFraction,
                             TextSink &sink);

private:
  explicit Document(std::shared_ptr<const detail::DocumentNode> node) : node_(std::move(node)) {}
  std::shared_ptr<const detail::DocumentNode> node_; // null for the empty Document
};

/// Writes the Document laid out for `pageWidth` columns and a ribbon of
/// `pageWidth` × `ribbonFraction` (single precision, rounded half to even,
/// kept within 0..pageWidth). A soft line break becomes a blank when the blank
/// and what follows it up to the next line break fit in what is left of the
/// ribbon, else a line break. Time is linear in the output; the sink gets
/// pieces of about 64 KiB.
void renderDocument(const Document &document, int pageWidth, float ribbonFraction, TextSink &sink);
/// The same, as a string.
[[nodiscard]] std::string renderDocument(const Document &document, int pageWidth,
                                         float ribbonFraction);

} // namespace quib
