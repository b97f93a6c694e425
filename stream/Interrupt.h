// The interrupt signal, recorded by its handler and acted on at safe points.
#pragma once

#include <csignal>

namespace quib {

namespace detail {
/// 0: no interrupt; 1: recorded, not yet acted on; 2: Interrupted thrown, the
/// run is ending by it. Written by the signal handler, read by the main run:
/// the one item of process-wide mutable state.
extern volatile std::sig_atomic_t interruptFlag;
} // namespace detail

/// Thrown at a safe point once an interrupt has been recorded; the top-level
/// rule ends the process by the signal.
struct Interrupted {};

/// Records an interrupt; safe to call from a signal handler.
void recordInterrupt() noexcept;
/// True once SIGINT has arrived.
[[nodiscard]] bool interruptRecorded();
/// Throws Interrupted when an interrupt has been recorded and not thrown yet.
/// Called by blocking system calls that a signal interrupted, before waiting on
/// a descriptor, and between units of work.
void throwIfInterrupted();
/// throwIfInterrupted() for loops over many small units of work (one
/// declaration each): the flag is tested inline, the call made only when set.
inline void pollInterrupt() {
  if (detail::interruptFlag == 1) [[unlikely]]
    throwIfInterrupted();
}

} // namespace quib
