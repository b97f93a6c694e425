// The per-process table of open regular files, and the one step that opens a
// file, checks it and enters it there.
#pragma once

#include "stream/Descriptor.h"

#include <cstdint>
#include <map>
#include <string>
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

/// One file's place in the table, removed when the entry is destroyed; move-only.
/// An empty entry (a file that is not regular) removes nothing.
class OpenFileEntry {
public:
  OpenFileEntry() = default;
  OpenFileEntry(OpenFiles &table, std::uint64_t device, std::uint64_t inode)
      : table_(&table), device_(device), inode_(inode) {}
  ~OpenFileEntry() { reset(); }
  OpenFileEntry(OpenFileEntry &&other) noexcept
      : table_(std::exchange(other.table_, nullptr)), device_(other.device_), inode_(other.inode_) {
  }
  OpenFileEntry &operator=(OpenFileEntry &&other) noexcept {
    if (this != &other) {
      reset();
      table_ = std::exchange(other.table_, nullptr);
      device_ = other.device_;
      inode_ = other.inode_;
    }
    return *this;
  }
  OpenFileEntry(const OpenFileEntry &) = delete;
  OpenFileEntry &operator=(const OpenFileEntry &) = delete;

  /// Removes the entry now (no-op when empty).
  void reset() {
    if (table_ != nullptr)
      std::exchange(table_, nullptr)->remove(device_, inode_);
  }

private:
  OpenFiles *table_ = nullptr;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

/// A file opened by openChecked: its descriptor, what its status said, and
/// its entry in the table.
struct OpenedFile {
  FileDescriptor descriptor;
  std::uint64_t size = 0; ///< as its status says; 0 for a file that is not regular
  OpenFileEntry entry;    ///< empty unless the file is regular
};

/// Opens `path` without becoming its controlling terminal, non-blocking,
/// repeated when a signal interrupts it. For reading: read only, and a
/// directory fails with "is a directory". For writing: write only, created
/// with mode 0666 (before the umask) when missing, and a regular file is
/// truncated to length 0. A regular file is entered in `openFiles` ("file is
/// locked" when that breaks the rule). Every failure raises IoFailure with
/// operation "openFile"; nothing stays open then.
[[nodiscard]] OpenedFile openChecked(const std::string &path, OpenFiles::Mode mode,
                                     OpenFiles &openFiles);

} // namespace quib
