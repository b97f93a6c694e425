// Buffered text output to a file descriptor: standard output and the output file.
#pragma once

#include "stream/Codec.h"
#include "stream/Descriptor.h"
#include "stream/IoFailure.h"
#include "stream/OpenFiles.h"
#include "stream/TextSink.h"

#include <memory>
#include <string>

namespace quib {

/// Encodes text in the locale's character set into a buffer of 8192 bytes and
/// writes the buffer whenever it is full (line-buffered on a terminal: every
/// line feed also writes what is buffered). One encoder serves the stream's
/// whole text, across blocks and writes; flushing or closing ends that text,
/// releasing what the converter holds back. Write failures raise IoFailure
/// with operation "commitBuffer"; closing raises "hClose". The buffer keeps
/// exactly what has not reached the descriptor, also when an interrupt stops a
/// write, so that a flush after it writes each byte once.
class OutputStream final : public TextSink {
public:
  static constexpr std::size_t kBlockSize = 8192;

  /// A stream on `fd`, which it never closes: standard output. `name` is the
  /// path shown in failures ("<stdout>").
  OutputStream(int fd, std::string name, FailedStream which, const Codec &codec);
  /// A stream of a file, which owns `descriptor` and the file's `entry` in the
  /// table of open files: both go when the stream is closed or destroyed.
  /// `path` is shown in failures.
  OutputStream(FileDescriptor descriptor, std::string path, const Codec &codec,
               OpenFileEntry entry = {});
  /// Does not flush: the buffered text of an unclosed file is lost.
  ~OutputStream() override;
  OutputStream(const OutputStream &) = delete;
  OutputStream &operator=(const OutputStream &) = delete;

  void write(std::string_view text) override;
  /// As write; whole blocks go straight from the text without a look at it
  /// where the encoder copies text without surrogates unchanged.
  void writeDecoded(std::string_view text) override;
  /// Ends the text and writes what is buffered ("commitBuffer" on failure).
  void flush();
  /// Writes what is buffered and closes the descriptor it owns; the descriptor
  /// is closed even when the write fails, which raises "hClose".
  void close();

private:
  void write(std::string_view text, bool decoded);
  /// Writes every full block, or everything when `all`; failures name `operation`.
  void writeBuffered(bool all, const char *operation);
  int fd_;
  std::string name_;
  FailedStream which_;
  std::unique_ptr<Encoder> encoder_;
  bool lineBuffered_;
  bool closed_ = false;
  std::string buffer_;
  // Destroyed in the reverse order: the file is closed before its entry goes.
  OpenFileEntry entry_;
  FileDescriptor descriptor_; ///< holds fd_ when the stream owns it
};

/// Opens `path` for writing: created with mode 0666 (before the umask) when
/// missing, truncated when it is a regular file, never appended to. Raises
/// IoFailure with operation "openFile".
[[nodiscard]] std::unique_ptr<OutputStream>
openFileForWriting(const std::string &path, const Codec &codec, OpenFiles &openFiles);

} // namespace quib
