// The recorded interrupt.
#include "stream/Interrupt.h"

#include <csignal>

namespace quib {

volatile std::sig_atomic_t detail::interruptFlag = 0;

using detail::interruptFlag;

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
