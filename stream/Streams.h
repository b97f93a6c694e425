// The process's standard streams, character set and table of open files.
#pragma once

#include "stream/Codec.h"
#include "stream/ErrorStream.h"
#include "stream/OpenFiles.h"
#include "stream/OutputStream.h"

namespace quib {

/// Everything a component needs to read files and write to the standard
/// streams. Owned by the process entry and passed down by reference.
struct Streams {
  const Codec &codec;
  OutputStream &standardOutput;
  ErrorStream &standardError;
  OpenFiles &openFiles;
};

} // namespace quib
