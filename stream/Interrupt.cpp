// The recorded interrupt.
#include "stream/Interrupt.h"

#include <csignal>

namespace quib {
namespace {

// Written by the signal handler, read by the main run: the one item of
// process-wide mutable state.
volatile std::sig_atomic_t interruptFlag = 0;

} // namespace

void recordInterrupt() noexcept { interruptFlag = 1; }

bool interruptRecorded() { return interruptFlag != 0; }

void throwIfInterrupted() {
  if (interruptFlag != 0)
    throw Interrupted{};
}

} // namespace quib
