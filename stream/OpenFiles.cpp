// The per-process table of open regular files, and opening a file into it.
#include "stream/OpenFiles.h"

#include "stream/IoFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {

bool OpenFiles::tryAdd(std::uint64_t device, std::uint64_t inode, Mode mode) {
  // A new key starts at 0 and an existing count is left as it is, so 0 here means nobody holds the
  // file. A refusal needs a nonzero count, so it never leaves a stray 0 entry behind.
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
  // Two readers go from 2 to 1 to erased. A writer's -1 is not above 1, so it is erased at once.
  if (entry->second > 1)
    --entry->second;
  else
    entries_.erase(entry);
}

OpenedFile openChecked(const std::string &path, OpenFiles::Mode mode, OpenFiles &openFiles) {
  const auto systemFailure = [&path] {
    // Reads errno when called, so nothing that may change it can come between the failing call and
    // this one.
    return IoFailure::fromErrorNumber(errno, "openFile", path, FailedStream::None);
  };
  const auto failure = [&path](IoFailureKind kind, const char *description) {
    return IoFailure{FailedStream::None, kind, "openFile", description, std::nullopt, path};
  };
  const bool reading = mode == OpenFiles::Mode::Read;
  // O_TRUNC is left out on purpose: truncation has to wait until the table admits the writer.
  const int flags = reading ? O_RDONLY : O_WRONLY | O_CREAT;
  OpenedFile file;
  file.descriptor = FileDescriptor(
      detail::openRetrying(path.c_str(), flags | O_NOCTTY | O_NONBLOCK, reading ? 0 : 0666));
  if (file.descriptor.get() < 0)
    throw systemFailure();
  struct stat status {};
  if (::fstat(file.descriptor.get(), &status) != 0)
    throw systemFailure();
  // Opening a directory for writing fails in the system already (EISDIR).
  if (S_ISDIR(status.st_mode))
    throw failure(IoFailureKind::InappropriateType, "is a directory");
  // A device or a pipe is neither entered nor truncated: it keeps what it has.
  if (!S_ISREG(status.st_mode))
    return file;
  // On refusal file.entry is still empty, so unwinding does not remove the entry of whoever holds
  // the file.
  if (!openFiles.tryAdd(status.st_dev, status.st_ino, mode))
    throw failure(IoFailureKind::ResourceBusy, "file is locked");
  file.entry = OpenFileEntry(openFiles, status.st_dev, status.st_ino);
  // Only an admitted writer gets here, so a refused open leaves the contents intact for current
  // readers.
  if (!reading && ::ftruncate(file.descriptor.get(), 0) != 0)
    throw systemFailure();
  // For a writer st_size dates from before the truncation, hence 0.
  file.size = reading ? static_cast<std::uint64_t>(status.st_size) : 0;
  return file;
}

} // namespace quib
