// Reading a whole text file by path.
#pragma once

#include "stream/Codec.h"
#include "stream/IoFailure.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

class OpenFiles;

/// The decoded text of a file, read in one go and already closed.
struct FileText {
  std::shared_ptr<const void> storage; ///< owns the bytes `text` points into
  std::string_view text;               ///< UTF-8
  /// Set when reading stopped early: an undecodable byte sequence ("invalid byte
  /// sequence") or a read error, met right behind `text`. Operation "hGetContents".
  /// The reader decides whether it raises it: only if it asks for a character
  /// behind `text`.
  std::optional<IoFailure> failure;
};

/// Opens `path` for reading (read only, no controlling terminal, non-blocking;
/// a directory fails with "is a directory"), reads it to its end, closes it and
/// decodes it. Opening failures are raised (operation "openFile").
[[nodiscard]] FileText readTextFile(const std::string &path, const Codec &codec,
                                    OpenFiles &openFiles);

} // namespace quib
