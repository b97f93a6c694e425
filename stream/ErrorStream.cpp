// Unbuffered text output to standard error.
#include "stream/ErrorStream.h"

#include "stream/Descriptor.h"
#include "stream/IoFailure.h"
#include "stream/Utf8.h"

#include <string>

namespace quib {

// Text goes out one character at a time: write cuts a character off, the encoder turns it into
// bytes, and writeBytes hands these to the descriptor before the next character is looked at. The
// encoder keeps its state between calls, so flush belongs after the last write.
ErrorStream::ErrorStream(int fd, const Codec &codec) : fd_(fd), encoder_(codec.newEncoder()) {}

void ErrorStream::write(std::string_view text) {
  std::string bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = utf8::decodeLenient(text, i, utf8::Surrogates::Allowed).length;
    bytes.clear();
    const bool encoded = encoder_->encode(text.substr(i, length), bytes) == length;
    // A character released in front of one that cannot be encoded is written.
    writeBytes(bytes);
    if (!encoded)
      throw IoFailure::invalidText("hPutChar", "invalid character", "<stderr>",
                                   FailedStream::StandardError);
    i += length;
  }
}

void ErrorStream::flush() {
  std::string bytes;
  encoder_->finish(bytes);
  writeBytes(bytes);
}

void ErrorStream::writeBytes(const std::string &bytes) const {
  // A character that the encoder holds back yields no bytes yet, and then no system call is made.
  if (bytes.empty())
    return;
  std::size_t written = 0;
  // The count in `written` is dropped: the failure does not tell how many bytes got out.
  if (const int error = detail::writeAll(fd_, bytes.data(), bytes.size(), written); error != 0)
    throw IoFailure::fromErrorNumber(error, "hPutChar", "<stderr>", FailedStream::StandardError);
}

} // namespace quib
