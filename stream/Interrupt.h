// The interrupt signal, recorded by its handler and acted on at safe points.
#pragma once

#include <csignal>

namespace quib {

namespace detail {
/// 0: no interrupt; 1: recorded, not yet acted on; 2: taken, the run is ending
/// by it. Written by the signal handler, read by the main run.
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

/// Ends the process by the interrupt (the top-level rule's ending), from a
/// point where no stream is in the middle of an operation; never returns.
using InterruptEnding = void (*)();
/// Installs the ending that pollInterrupt() takes; until then it throws.
void setInterruptEnding(InterruptEnding ending) noexcept;

namespace detail {
[[noreturn]] void takeInterrupt();
} // namespace detail

/// Takes a recorded interrupt between units of work: between pieces of a text,
/// and between declarations as they are parsed, inlined and rendered. The flag
/// is tested inline, so it costs nothing in a loop. The process then ends at
/// once by the installed ending, skipping the unwinding of the run, which could
/// spend a long time taking apart millions of declarations that nobody needs
/// any more; without one, Interrupted is thrown. The ending flushes the
/// streams, so this is never called while one is in the middle of a write: the
/// streams take the interrupt only by throwIfInterrupted(), inside their writes,
/// after accounting for every byte written.
inline void pollInterrupt() {
  if (detail::interruptFlag == 1) [[unlikely]]
    detail::takeInterrupt();
}

} // namespace quib
