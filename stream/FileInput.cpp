// Reading a whole text file by path.
#include "stream/FileInput.h"

#include "stream/Descriptor.h"
#include "stream/OpenFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {
namespace {

constexpr std::size_t kMinimumRead = 64 * 1024;

/// Reads `fd` to its end into `bytes`; returns 0 or the error number that
/// stopped it (the bytes before it are kept).
int readAll(int fd, std::size_t sizeHint, std::string &bytes) {
  // One byte beyond the hint lets the end show up without another resize.
  bytes.resize(std::max(sizeHint + 1, kMinimumRead));
  std::size_t used = 0;
  int error = 0;
  while (true) {
    if (used == bytes.size())
      bytes.resize(bytes.size() * 2);
    const long n = detail::readSome(fd, bytes.data() + used, bytes.size() - used);
    if (n == 0)
      break;
    if (n < 0) {
      error = errno;
      break;
    }
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return error;
}

} // namespace

FileText readTextFile(const std::string &path, const Codec &codec, OpenFiles &openFiles) {
  const auto openFailure = [&path](int error) {
    return IoFailure::fromErrorNumber(error, "openFile", path, FailedStream::None);
  };
  const int fd = detail::openRetrying(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    throw openFailure(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    throw openFailure(error);
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw IoFailure{FailedStream::None, IoFailureKind::InappropriateType,
                    "openFile",         "is a directory",
                    std::nullopt,       path};
  }
  const bool regular = S_ISREG(status.st_mode);
  if (regular && !openFiles.tryAdd(status.st_dev, status.st_ino, OpenFiles::Mode::Read)) {
    ::close(fd);
    throw IoFailure{FailedStream::None, IoFailureKind::ResourceBusy,
                    "openFile",         "file is locked",
                    std::nullopt,       path};
  }

  auto bytes = std::make_shared<std::string>();
  int readError;
  try {
    readError = readAll(fd, regular ? static_cast<std::size_t>(status.st_size) : 0, *bytes);
  } catch (...) {
    ::close(fd);
    if (regular)
      openFiles.remove(status.st_dev, status.st_ino);
    throw;
  }
  ::close(fd);
  if (regular)
    openFiles.remove(status.st_dev, status.st_ino);

  Decoded decoded = codec.decode(*bytes);
  FileText result;
  if (decoded.owned.empty()) {
    result.text = decoded.text; // decoded in place: points into `bytes`
    result.storage = std::move(bytes);
  } else {
    auto owned = std::make_shared<const std::string>(std::move(decoded.owned));
    result.text = *owned;
    result.storage = std::move(owned);
  }
  if (!decoded.complete)
    result.failure = IoFailure{FailedStream::File, IoFailureKind::InvalidArgument,
                               "hGetContents",     "invalid byte sequence",
                               std::nullopt,       path};
  else if (readError != 0)
    result.failure =
        IoFailure::fromErrorNumber(readError, "hGetContents", path, FailedStream::File);
  return result;
}

} // namespace quib
