// A failure that is reported by its text alone (possibly of several lines).
#pragma once

#include <string>

namespace quib {

/// Reported by the top-level rule as "program: message" and a line feed.
struct MessageFailure {
  std::string message;
};

} // namespace quib
