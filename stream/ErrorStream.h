// Unbuffered text output to standard error.
#pragma once

#include "stream/Codec.h"

#include <memory>
#include <string_view>

namespace quib {

/// Every character is encoded and written at once. A failure, encoding included,
/// raises IoFailure with operation "hPutChar" and path "<stderr>"; what was
/// written before the failing character stays written.
class ErrorStream {
public:
  ErrorStream(int fd, const Codec &codec);
  void write(std::string_view text);

private:
  int fd_;
  std::unique_ptr<Encoder> encoder_;
};

} // namespace quib
