// The per-process table of open regular files.
#include "stream/OpenFiles.h"

namespace quib {

bool OpenFiles::tryAdd(std::uint64_t device, std::uint64_t inode, Mode mode) {
  auto [entry, inserted] = entries_.try_emplace({device, inode}, 0);
  int &count = entry->second;
  if (mode == Mode::Write) {
    if (count != 0)
      return false;
    count = -1;
    return true;
  }
  if (count < 0)
    return false;
  ++count;
  return true;
}

void OpenFiles::remove(std::uint64_t device, std::uint64_t inode) {
  const auto entry = entries_.find({device, inode});
  if (entry == entries_.end())
    return;
  if (entry->second > 1)
    --entry->second;
  else
    entries_.erase(entry);
}

} // namespace quib
