// Reading a whole text file by path.
#include "stream/FileInput.h"

#include "stream/Descriptor.h"
#include "stream/OpenFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {
namespace {

constexpr std::size_t kMinimumRead = 64 * 1024;

/// The bytes of a file. Not a std::string: filling hundreds of megabytes with
/// zeros before reading over them would cost more than the read itself. A
/// large file goes into its own mapping of anonymous memory, its pages all set
/// up in one call; a small one into ordinary heap memory, which is cheaper to get
/// for the thousands of small files of a large collection. (Huge pages were
/// tried: when memory is fragmented, getting them costs more than they save.)
class ByteBuffer {
public:
  ByteBuffer() = default;
  ~ByteBuffer() {
    if (mapped_)
      ::munmap(data_, capacity_);
    else
      std::free(data_);
  }
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;

  /// Reads `fd` to its end; returns 0 or the error number that stopped it
  /// (the bytes before it are kept).
  /// A regular file with a size (`sized`) that delivers less than asked once
  /// its size is in has ended: no further read is needed to see its end. (One
  /// read delivers at most 2 GiB less a page, so a larger file comes in parts.)
  /// Files that show size 0, such as those of /proc, may deliver their text in
  /// parts, so they are read until a read returns nothing.
  int readAll(int fd, std::size_t sizeHint, bool sized) {
    // One byte beyond the size lets the end show up without another resize.
    grow(sizeHint != 0 ? sizeHint + 1 : kMinimumRead);
    while (true) {
      if (size_ == capacity_)
        grow(capacity_ * 2);
      const long n = detail::readSome(fd, data_ + size_, capacity_ - size_);
      if (n == 0) {
        shrinkToFit();
        return 0;
      }
      if (n < 0)
        return errno;
      const bool shortRead = static_cast<std::size_t>(n) < capacity_ - size_;
      size_ += static_cast<std::size_t>(n);
      if (sized && shortRead && size_ >= sizeHint) {
        shrinkToFit();
        return 0;
      }
    }
  }

  [[nodiscard]] std::string_view view() const { return {data_, size_}; }

private:
  // A text of unknown size may leave most of its heap block unused; every
  // text stays until the end of the run, so the rest goes back.
  void shrinkToFit() {
    if (mapped_ || capacity_ - size_ < kMinimumRead / 2)
      return;
    if (auto *shrunk = static_cast<char *>(std::realloc(data_, std::max<std::size_t>(size_, 1)))) {
      data_ = shrunk;
      capacity_ = std::max<std::size_t>(size_, 1);
    }
  }

  static constexpr std::size_t kMapThreshold = 1 << 20;
  static constexpr std::size_t kPage = 4096;

  void grow(std::size_t capacity) {
    if (capacity >= kMapThreshold) {
      capacity = (capacity + kPage - 1) / kPage * kPage;
      if (mapped_) {
        void *grown = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
          throw std::bad_alloc();
        data_ = static_cast<char *>(grown);
        capacity_ = capacity;
        return;
      }
      // All pages at once, before the read: cheaper than a fault for each.
      void *grown = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (grown != MAP_FAILED) {
        if (size_ != 0)
          std::memcpy(grown, data_, size_);
        std::free(data_);
        data_ = static_cast<char *>(grown);
        capacity_ = capacity;
        mapped_ = true;
        return;
      }
      // Out of mappings (there is a limit per process): the heap will do.
    }
    auto *grown = static_cast<char *>(std::realloc(data_, capacity));
    if (grown == nullptr)
      throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }

  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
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
    readError = bytes->readAll(fd, regular ? static_cast<std::size_t>(status.st_size) : 0,
                               regular && status.st_size > 0);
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
