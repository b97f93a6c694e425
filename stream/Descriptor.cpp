// System calls on a file descriptor, repeated after signals and waits.
#include "stream/Descriptor.h"

#include "stream/Interrupt.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quib::detail {
namespace {

/// Waits until `fd` is ready for `events`; false with errno set on failure.
bool waitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR)
      return false;
    throwIfInterrupted();
  }
  return true;
}

} // namespace

int writeAll(int fd, const char *data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n >= 0) {
      written += static_cast<std::size_t>(n);
    } else if (errno == EINTR) {
      throwIfInterrupted();
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(fd, POLLOUT))
        return errno;
    } else {
      return errno;
    }
  }
  return 0;
}

long readSome(int fd, char *data, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0)
      return n;
    if (errno == EINTR) {
      throwIfInterrupted();
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(fd, POLLIN))
        return -1;
    } else {
      return -1;
    }
  }
}

int openRetrying(const char *path, int flags, unsigned mode) {
  while (true) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR)
      return fd;
    throwIfInterrupted();
  }
}

} // namespace quib::detail
