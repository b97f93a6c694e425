// System calls on a file descriptor, repeated after signals and waits.
#pragma once

#include <cstddef>

namespace quib::detail {

/// Writes all `size` bytes, repeating partial writes; a recorded interrupt is
/// thrown (throwIfInterrupted()) before each call, a non-blocking descriptor
/// that is full is waited for. Returns 0, or the error number of the failing call.
[[nodiscard]] int writeAll(int fd, const char *data, std::size_t size);

/// Reads up to `size` bytes like read(2), repeated and waited for as writeAll
/// does; returns the count read (0 at the end) or -1 with errno set.
[[nodiscard]] long readSome(int fd, char *data, std::size_t size);

/// Opens like open(2), repeated when a signal interrupts it; -1 with errno set.
[[nodiscard]] int openRetrying(const char *path, int flags, unsigned mode = 0);

} // namespace quib::detail
