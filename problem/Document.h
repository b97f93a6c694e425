// A pretty-printer document: texts, characters, concatenation, line breaks and
// soft line breaks, laid out only when rendered for a page width.
#pragma once

#include "stream/TextSink.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quib {

namespace detail {
struct DocumentNode;
} // namespace detail

/// Receives the pieces of a Document in order. A text passed to `text` need
/// only stay valid during the call.
class PieceWriter {
public:
  virtual ~PieceWriter() = default;
  /// A text piece (or a character piece) `width` characters wide.
  virtual void text(std::string_view text, std::size_t width) = 0;
  virtual void lineBreak() = 0;
  /// A blank, or a line break where what follows up to the next break does not fit.
  virtual void softLineBreak() = 0;
  /// The text pieces `texts` and then a line break, with no soft line break
  /// between them: the same as a `text` call for each and a `lineBreak`.
  virtual void closedLine(std::span<const std::string_view> texts);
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
