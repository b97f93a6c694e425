// The per-process table of open regular files.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace quib {

/// Any number of readers or one writer per file (by device and inode).
class OpenFiles {
public:
  enum class Mode { Read, Write };
  /// False when the open would break the rule ("file is locked").
  [[nodiscard]] bool tryAdd(std::uint64_t device, std::uint64_t inode, Mode mode);
  void remove(std::uint64_t device, std::uint64_t inode);

private:
  // Readers count up from 1; a writer is -1.
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> entries_;
};

} // namespace quib
