// The interrupt signal, recorded by its handler and acted on at safe points.
#pragma once

namespace quib {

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

} // namespace quib
