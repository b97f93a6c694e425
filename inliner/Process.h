// What one run of the process is given: its name, its arguments and its streams.
#pragma once

#include "stream/Streams.h"

#include <string>
#include <vector>

namespace quib {

struct Process {
  std::string programName;            ///< raw bytes after the last "/" of argv[0]
  std::vector<std::string> arguments; ///< raw bytes, without argv[0]
  Streams &streams;
};

} // namespace quib
