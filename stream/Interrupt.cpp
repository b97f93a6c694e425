// The recorded interrupt.
#include "stream/Interrupt.h"

#include <csignal>

namespace quib {

volatile std::sig_atomic_t detail::interruptFlag = 0;

using detail::interruptFlag;

namespace {
// Set once at the start of the process, before any interrupt can be taken.
InterruptEnding installedEnding = nullptr;
} // namespace

void setInterruptEnding(InterruptEnding ending) noexcept { installedEnding = ending; }

void detail::takeInterrupt() {
  interruptFlag = 2;
  if (installedEnding != nullptr)
    installedEnding();
  throw Interrupted{};
}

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
