// Where rendered text goes.
#pragma once

#include <string_view>

namespace quib {

/// Receives UTF-8 text in parts.
class TextSink {
public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
  /// The same as write, for text that holds no surrogate code point, as the
  /// text that a Decoder delivers: only the stand-ins for a file name's bytes
  /// that did not decode are surrogates (see Codec.h). A sink may rely on it.
  virtual void writeDecoded(std::string_view text) { write(text); }
};

} // namespace quib
