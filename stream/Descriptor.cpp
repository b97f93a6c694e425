// File descriptors: owned ones, and system calls repeated after signals and waits.
#include "stream/Descriptor.h"

#include "stream/Interrupt.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quib {

int FileDescriptor::close() {
  if (fd_ < 0)
    return 0;
  const int result = ::close(std::exchange(fd_, -1));
  return result != 0 && errno != EINTR ? errno : 0;
}

} // namespace quib

namespace quib::detail {
namespace {

/// Waits until `fd` is ready for `events`; false with errno set on failure.
/// The interrupt stays blocked from the check of its flag until ppoll waits, so
/// one that arrived after the last read or write ends the wait, not only one
/// that arrives during it.
bool waitFor(int fd, short events) {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pollfd entry{fd, events, 0};
  while (true) {
    sigprocmask(SIG_BLOCK, &interrupt, &previous);
    try {
      throwIfInterrupted();
    } catch (const Interrupted &) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      throw;
    }
    const int ready = ::ppoll(&entry, 1, nullptr, &previous);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready >= 0)
      return true;
    if (error != EINTR) {
      errno = error;
      return false;
    }
  }
}

} // namespace

int writeAll(int fd, const char *data, std::size_t size, std::size_t &written) {
  while (written < size) {
    // Between writes, and after one that a signal cut short (it returns what
    // it got through), a recorded interrupt stops the output.
    throwIfInterrupted();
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
