// The ways a run ends: what may end a job, and how the process ends for each.
#pragma once

#include "cli/MessageFailure.h"
#include "stream/ExitRequest.h"
#include "stream/Interrupt.h"
#include "stream/IoFailure.h"

#include <new>
#include <string>

namespace quib {

/// How the process ends once its job is over. A job returns, or it throws one
/// of the types below; the failure rule of runTopLevel catches them in this
/// order, one clause for each way.
struct RunEnding {
  enum class Way {
    Returned,      ///< the job returned: status 0
    Interrupted,   ///< `Interrupted`: ended by the interrupt signal, nothing written
    ExitRequested, ///< `ExitRequest`: its status; its thrower wrote its own messages
    ReaderGone,    ///< an `IoFailure` of EPIPE on standard output: status 0, nothing written
    Reported,      ///< any other `IoFailure`, a `MessageFailure`, any other exception:
                   ///< the report line of its message, status 1
    OutOfMemory,   ///< `std::bad_alloc`: the report line "out of memory", status 1
  };

  Way way = Way::Returned;
  int status = 0;      ///< the exit status, unless the signal ends the process
  std::string message; ///< Reported: the failure message, possibly of several lines

  static RunEnding interrupted() { return {Way::Interrupted, 0, {}}; }
  static RunEnding exitRequested(int status) { return {Way::ExitRequested, status, {}}; }
  static RunEnding readerGone() { return {Way::ReaderGone, 0, {}}; }
  static RunEnding reported(std::string message) { return {Way::Reported, 1, std::move(message)}; }
  static RunEnding outOfMemory() { return {Way::OutOfMemory, 1, {}}; }
};

} // namespace quib
