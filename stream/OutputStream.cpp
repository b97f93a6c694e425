// Buffered text output to a file descriptor.
#include "stream/OutputStream.h"

#include "stream/Descriptor.h"
#include "stream/OpenFiles.h"
#include "stream/Utf8.h"

#include <cerrno>
#include <unistd.h>

namespace quib {

OutputStream::OutputStream(int fd, std::string name, FailedStream which, const Codec &codec,
                           OpenFiles *registry, std::uint64_t device, std::uint64_t inode)
    : fd_(fd), name_(std::move(name)), which_(which), encoder_(codec.newEncoder()),
      lineBuffered_(::isatty(fd) == 1), registry_(registry), device_(device), inode_(inode) {
  buffer_.reserve(2 * kBlockSize);
}

OutputStream::~OutputStream() {
  if (!closed_ && which_ == FailedStream::File) {
    ::close(fd_);
    release();
  }
}

void OutputStream::release() {
  if (registry_ != nullptr)
    registry_->remove(device_, inode_);
  registry_ = nullptr;
}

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
      for (std::size_t done = 0; done < verbatim; done += kBlockSize) {
        const int error = detail::writeAll(fd_, text.data() + done, kBlockSize);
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
      throw IoFailure{which_,         IoFailureKind::InvalidArgument,
                      "commitBuffer", "invalid character",
                      std::nullopt,   name_};
    text.remove_prefix(chunk);
  }
}

void OutputStream::writeBuffered(bool all, const char *operation) {
  std::size_t start = 0;
  int error = 0;
  while (error == 0 && buffer_.size() - start >= kBlockSize) {
    error = detail::writeAll(fd_, buffer_.data() + start, kBlockSize);
    start += kBlockSize;
  }
  if (error == 0 && all && start < buffer_.size()) {
    error = detail::writeAll(fd_, buffer_.data() + start, buffer_.size() - start);
    start = buffer_.size();
  }
  // A block whose write failed is dropped, never tried again.
  buffer_.erase(0, error == 0 ? start : buffer_.size());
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
  int error = 0;
  try {
    encoder_->finish(buffer_);
    writeBuffered(true, "hClose");
  } catch (...) {
    ::close(fd_);
    release();
    throw;
  }
  if (::close(fd_) != 0 && errno != EINTR)
    error = errno;
  release();
  if (error != 0)
    throw IoFailure::fromErrorNumber(error, "hClose", name_, which_);
}

std::unique_ptr<OutputStream> openFileForWriting(const std::string &path, const Codec &codec,
                                                 OpenFiles &openFiles) {
  OpenedFile file = openChecked(path, OpenFiles::Mode::Write, openFiles);
  // A device or a pipe keeps what it has; only a regular file starts empty.
  if (file.regular && ::ftruncate(file.descriptor.get(), 0) != 0)
    throw IoFailure::fromErrorNumber(errno, "openFile", path, FailedStream::None);
  // The stream takes over the descriptor and the file's entry in the table.
  return std::make_unique<OutputStream>(file.descriptor.release(), path, FailedStream::File, codec,
                                        file.entry.release(), file.device, file.inode);
}

} // namespace quib
