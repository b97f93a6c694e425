// Unbuffered text output to standard error.
#include "stream/ErrorStream.h"

#include "stream/Descriptor.h"
#include "stream/IoFailure.h"

#include <algorithm>
#include <string>

namespace quib {
namespace {

std::size_t codePointLength(unsigned char lead) {
  if (lead < 0xC0)
    return 1;
  if (lead < 0xE0)
    return 2;
  return lead < 0xF0 ? 3 : 4;
}

} // namespace

ErrorStream::ErrorStream(int fd, const Codec &codec) : fd_(fd), encoder_(codec.newEncoder()) {}

void ErrorStream::write(std::string_view text) {
  std::string bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length =
        std::min(codePointLength(static_cast<unsigned char>(text[i])), text.size() - i);
    bytes.clear();
    if (encoder_->encode(text.substr(i, length), bytes) != length)
      throw IoFailure{FailedStream::StandardError,
                      IoFailureKind::InvalidArgument,
                      "hPutChar",
                      "invalid character",
                      std::nullopt,
                      "<stderr>"};
    if (const int error = detail::writeAll(fd_, bytes.data(), bytes.size()); error != 0)
      throw IoFailure::fromErrorNumber(error, "hPutChar", "<stderr>", FailedStream::StandardError);
    i += length;
  }
}

} // namespace quib
