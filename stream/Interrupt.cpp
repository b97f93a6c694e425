// The recorded interrupt.
#include "stream/Interrupt.h"

#include <csignal>

namespace quib {
namespace {

// Written by the signal handler, read by the main run: the one item of
// process-wide mutable state. 0: no interrupt; 1: recorded, not yet acted on;
// 2: Interrupted thrown, the run is ending by it.
volatile std::sig_atomic_t interruptFlag = 0;

} // namespace

void recordInterrupt() noexcept {
  if (interruptFlag == 0)
    interruptFlag = 1;
}

bool interruptRecorded() { return interruptFlag != 0; }

void throwIfInterrupted() {
  if (interruptFlag == 1) {
    // Once only: the flushes on the way out wait for their streams as usual.
    interruptFlag = 2;
    throw Interrupted{};
  }
}

} // namespace quib
