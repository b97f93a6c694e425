// Buffered text output to a file descriptor.
#include "stream/OutputStream.h"

#include "stream/Interrupt.h"
#include "stream/Utf8.h"

#include <unistd.h>

namespace quib {

OutputStream::OutputStream(int fd, std::string name, FailedStream which, const Codec &codec)
    : fd_(fd), name_(std::move(name)), which_(which), encoder_(codec.newEncoder()),
      lineBuffered_(::isatty(fd) == 1) {
  buffer_.reserve(2 * kBlockSize);
}

OutputStream::OutputStream(FileDescriptor descriptor, std::string path, const Codec &codec,
                           OpenFileEntry entry)
    : OutputStream(descriptor.get(), std::move(path), FailedStream::File, codec) {
  entry_ = std::move(entry);
  descriptor_ = std::move(descriptor);
}

OutputStream::~OutputStream() = default;

void OutputStream::write(std::string_view text) { write(text, false); }

void OutputStream::writeDecoded(std::string_view text) { write(text, true); }

void OutputStream::write(std::string_view text, bool decoded) {
  while (!text.empty()) {
    // Whole blocks that the encoder would copy unchanged are written straight
    // from the text when nothing is buffered in front of them.
    if (!lineBuffered_ && buffer_.empty() && text.size() >= kBlockSize) {
      const std::size_t blocks = text.size() / kBlockSize * kBlockSize;
      const std::string_view whole = text.substr(0, blocks);
      const std::size_t verbatim =
          (decoded ? encoder_->verbatimPrefixOfDecoded(whole) : encoder_->verbatimPrefix(whole)) /
          kBlockSize * kBlockSize;
      // None of it is buffered: an interrupt that stops these writes leaves
      // nothing here that a flush would write again.
      for (std::size_t written = 0; written < verbatim;) {
        const int error = detail::writeAll(fd_, text.data(), written + kBlockSize, written);
        if (error != 0)
          throw IoFailure::fromErrorNumber(error, "commitBuffer", name_, which_);
      }
      text.remove_prefix(verbatim);
      if (text.empty())
        return;
    }
    // Encode a chunk that fills the buffer to about one block, cut at a
    // character boundary, so the buffer stays near its block size.
    std::size_t chunk = text.size();
    const std::size_t room = buffer_.size() < kBlockSize ? kBlockSize - buffer_.size() : 1;
    if (chunk > room) {
      chunk = room;
      while (chunk < text.size() && utf8::isContinuation(static_cast<unsigned char>(text[chunk])))
        ++chunk;
    }
    bool lineEnd = false;
    if (lineBuffered_) {
      const std::size_t feed = text.substr(0, chunk).find('\n');
      if (feed != std::string_view::npos) {
        chunk = feed + 1;
        lineEnd = true;
      }
    }
    const std::size_t done = decoded ? encoder_->encodeDecoded(text.substr(0, chunk), buffer_)
                                     : encoder_->encode(text.substr(0, chunk), buffer_);
    writeBuffered(lineEnd && done == chunk, "commitBuffer");
    if (done < chunk)
      throw IoFailure::invalidText("commitBuffer", "invalid character", name_, which_);
    text.remove_prefix(chunk);
  }
}

void OutputStream::writeBuffered(bool all, const char *operation) {
  std::size_t written = 0;
  int error = 0;
  try {
    for (std::size_t end = kBlockSize; error == 0 && end <= buffer_.size(); end += kBlockSize)
      error = detail::writeAll(fd_, buffer_.data(), end, written);
    if (error == 0 && all)
      error = detail::writeAll(fd_, buffer_.data(), buffer_.size(), written);
  } catch (const Interrupted &) {
    // What went out before the interrupt leaves the buffer; the rest stays
    // for the flush at the end of the process.
    buffer_.erase(0, written);
    throw;
  }
  // A block whose write failed is dropped, never tried again.
  buffer_.erase(0, error == 0 ? written : buffer_.size());
  if (error != 0)
    throw IoFailure::fromErrorNumber(error, operation, name_, which_);
}

void OutputStream::flush() {
  if (closed_)
    return;
  encoder_->finish(buffer_);
  writeBuffered(true, "commitBuffer");
}

void OutputStream::close() {
  if (closed_)
    return;
  closed_ = true;
  // Taken out first, so that the file is closed and leaves the table even
  // when the last write fails (the descriptor goes before the entry).
  OpenFileEntry entry = std::move(entry_);
  FileDescriptor descriptor = std::move(descriptor_);
  encoder_->finish(buffer_);
  writeBuffered(true, "hClose");
  if (const int error = descriptor.close(); error != 0)
    throw IoFailure::fromErrorNumber(error, "hClose", name_, which_);
}

std::unique_ptr<OutputStream> openFileForWriting(const std::string &path, const Codec &codec,
                                                 OpenFiles &openFiles) {
  OpenedFile file = openChecked(path, OpenFiles::Mode::Write, openFiles);
  return std::make_unique<OutputStream>(std::move(file.descriptor), path, codec,
                                        std::move(file.entry));
}

} // namespace quib
