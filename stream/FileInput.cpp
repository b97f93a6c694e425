// Reading a whole text file by path.
#include "stream/FileInput.h"

#include "stream/Descriptor.h"
#include "stream/OpenFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {
namespace {

constexpr std::size_t kMinimumRead = 64 * 1024;

/// The bytes of a file. Not a std::string: filling hundreds of megabytes with
/// zeros before reading over them would cost more than the read itself.
class ByteBuffer {
public:
  ByteBuffer() = default;
  ~ByteBuffer() { std::free(data_); }
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;

  /// Reads `fd` to its end; returns 0 or the error number that stopped it
  /// (the bytes before it are kept).
  int readAll(int fd, std::size_t sizeHint) {
    // One byte beyond the hint lets the end show up without another resize.
    std::size_t capacity = std::max(sizeHint + 1, kMinimumRead);
    grow(capacity);
    while (true) {
      if (size_ == capacity)
        grow(capacity *= 2);
      const long n = detail::readSome(fd, data_ + size_, capacity - size_);
      if (n == 0)
        return 0;
      if (n < 0)
        return errno;
      size_ += static_cast<std::size_t>(n);
    }
  }

  [[nodiscard]] std::string_view view() const { return {data_, size_}; }

private:
  void grow(std::size_t capacity) {
    auto *grown = static_cast<char *>(std::realloc(data_, capacity));
    if (grown == nullptr)
      throw std::bad_alloc();
    data_ = grown;
  }

  char *data_ = nullptr;
  std::size_t size_ = 0;
};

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

  auto bytes = std::make_shared<ByteBuffer>();
  int readError;
  try {
    readError = bytes->readAll(fd, regular ? static_cast<std::size_t>(status.st_size) : 0);
  } catch (...) {
    ::close(fd);
    if (regular)
      openFiles.remove(status.st_dev, status.st_ino);
    throw;
  }
  ::close(fd);
  if (regular)
    openFiles.remove(status.st_dev, status.st_ino);

  Decoded decoded = codec.decode(bytes->view());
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
