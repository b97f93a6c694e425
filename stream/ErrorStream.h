// Unbuffered text output to standard error.
#pragma once

#include "stream/Codec.h"

#include <memory>
#include <string_view>

namespace quib {

/// Every character is encoded and written at once, by one encoder for the
/// stream's life: a character that the converter holds back is written as soon
/// as it is released, by the next character or by `flush`. A failure, encoding
/// included, raises IoFailure with operation "hPutChar" and path "<stderr>";
/// what was written before the failing character stays written.
class ErrorStream {
public:
  ErrorStream(int fd, const Codec &codec);
  void write(std::string_view text);
  /// The end of the stream's text: writes what the converter holds back.
  void flush();

private:
  void writeBytes(const std::string &bytes) const;
  int fd_;
  std::unique_ptr<Encoder> encoder_;
};

} // namespace quib
