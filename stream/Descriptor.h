// File descriptors: one that closes itself, and system calls on a descriptor,
// repeated after signals and waits.
#pragma once

#include <cstddef>
#include <utility>

namespace quib {

/// Owns an open file descriptor and closes it when destroyed; move-only.
class FileDescriptor {
public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { (void)close(); }
  FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor &operator=(FileDescriptor &&other) noexcept {
    if (this != &other) {
      (void)close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;

  [[nodiscard]] int get() const { return fd_; }
  /// Closes the descriptor now (no-op when there is none); 0 or the error
  /// number of close(2). A close that a signal interrupts has still closed it.
  int close();

private:
  int fd_ = -1;
};

} // namespace quib

namespace quib::detail {

/// Writes the bytes of `data` from `written` up to `size`, repeating partial
/// writes; a recorded interrupt is thrown (throwIfInterrupted()) before each
/// call, a non-blocking descriptor that is full is waited for. `written` moves
/// past every byte as soon as it reaches the descriptor, so that it tells how
/// far the write got when the interrupt or a failure stops it. Returns 0, or
/// the error number of the failing call.
[[nodiscard]] int writeAll(int fd, const char *data, std::size_t size, std::size_t &written);

/// Reads up to `size` bytes like read(2), repeated and waited for as writeAll
/// does; returns the count read (0 at the end) or -1 with errno set.
[[nodiscard]] long readSome(int fd, char *data, std::size_t size);

/// Opens like open(2), repeated when a signal interrupts it; -1 with errno set.
[[nodiscard]] int openRetrying(const char *path, int flags, unsigned mode = 0);

} // namespace quib::detail
