// Where rendered text goes.
#pragma once

#include <string_view>

namespace quib {

/// Receives UTF-8 text in parts.
class TextSink {
public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
};

} // namespace quib
