// Reading a text piece by piece, as its reader asks for more: from a file by
// path, or from pieces held in memory.
#pragma once

#include "stream/Codec.h"
#include "stream/IoFailure.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

class OpenFiles;

/// Where the bytes of a text come from.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `data`: the count read, 0 at the end, or
  /// -1 with errno set.
  [[nodiscard]] virtual long read(char *data, std::size_t size) = 0;
  /// The count of bytes the source announces (a regular file's size), 0 when
  /// it announces none. The text read may still turn out shorter or longer.
  [[nodiscard]] virtual std::size_t sizeHint() const { return 0; }
};

/// Bytes held in memory, handed out at most one piece per read: a text read
/// the way a file is read, with the pieces cut where the caller chooses.
class PieceSource final : public ByteSource {
public:
  explicit PieceSource(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  long read(char *data, std::size_t size) override;

private:
  std::vector<std::string> pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0; ///< into pieces_[piece_]
};

/// The decoded text (UTF-8) of one source, read as far as its reader asks.
///
/// The text arrives into buffers. Text handed out stays where it is for the
/// life of the TextInput (or of the storage taken from it): only the part a
/// reader still works on when it asks for more may move to a new buffer. An
/// undecodable byte sequence or a read error ends the text; it is raised, as an
/// IoFailure with operation "hGetContents", only when the reader asks for text
/// beyond it. The source is closed as soon as reading reaches its end.
class TextInput {
public:
  /// `path` names the source in failures.
  TextInput(std::unique_ptr<ByteSource> source, const Codec &codec, std::string path);
  TextInput(TextInput &&) noexcept;
  TextInput &operator=(TextInput &&) noexcept;
  ~TextInput();

  /// The text of the current buffer that has arrived, whole characters only.
  [[nodiscard]] std::string_view text() const;
  /// The count of bytes of text in front of text(): where it starts in the whole text.
  [[nodiscard]] std::size_t base() const { return base_; }

  /// Reads until at least `atLeast` more bytes of text have arrived, or the text
  /// has ended. The text from the offset `keep` of text() on stays contiguous
  /// with what arrives, but it may move, so that text() starts there afterwards
  /// (base() tells); the text in front of `keep` stays where it is. Returns
  /// false when nothing more arrived because the text has ended, and raises the
  /// failure that ended it, if one did. A recorded interrupt is taken here.
  [[nodiscard]] bool readMore(std::size_t keep, std::size_t atLeast);

  /// The text in front of text(), in order: the parts that earlier buffers
  /// keep. Their sizes add up to base().
  [[nodiscard]] const std::vector<std::string_view> &earlierParts() const { return earlier_; }
  /// Owners of every buffer that holds text handed out, for as long as
  /// anything points into it.
  [[nodiscard]] std::vector<std::shared_ptr<const void>> storage() const;

private:
  class Buffer;

  void readPiece(std::size_t keep);
  /// Makes room for `needed` more bytes behind the buffer's bytes.
  void makeRoom(std::size_t keep, std::size_t needed);
  void appendDecoded(std::size_t keep);
  void end(std::optional<IoFailure> failure);
  [[nodiscard]] IoFailure readFailure(int errorNumber) const;
  [[nodiscard]] IoFailure decodingFailure() const;

  std::unique_ptr<ByteSource> source_; ///< null once reading has ended
  std::unique_ptr<Decoder> decoder_;
  std::string path_;
  std::shared_ptr<Buffer> buffer_;
  std::size_t textEnd_ = 0; ///< bytes of text in buffer_
  std::size_t rawEnd_ = 0;  ///< bytes in buffer_: the text, then a cut-off sequence
  std::size_t base_ = 0;
  std::size_t pieceSize_;
  std::vector<std::string_view> earlier_;
  std::vector<std::shared_ptr<const void>> earlierBuffers_;
  std::string piece_;   ///< raw bytes of a decoder that does not decode in place
  std::string decoded_; ///< its text, before it goes into buffer_
  std::optional<IoFailure> failure_;
};

/// Opens `path` for reading (openChecked: opening failures are raised with
/// operation "openFile") and returns its text, to be read piece by piece.
[[nodiscard]] TextInput openTextFile(const std::string &path, const Codec &codec,
                                     OpenFiles &openFiles);

/// The lines of a text, taken one at a time: every line feed ends a line, and
/// the text behind the last one is a line when it is not empty. Nothing is
/// trimmed: a carriage return in front of a line feed stays in the line.
class LineReader {
public:
  explicit LineReader(TextInput &input) : input_(input) {}
  /// The next line, valid until the next call; nullopt after the last. Reads
  /// no further than the line feed that ends the line (and what came with it).
  [[nodiscard]] std::optional<std::string_view> next();

private:
  TextInput &input_;
  std::size_t start_ = 0; ///< of the next line, in the input's whole text
};

} // namespace quib
