// An orderly end of the process with a status and no message.
#pragma once

namespace quib {

/// Thrown after a component has written its own messages (help text, a
/// command-line error, a parse error report); the top-level rule exits with
/// `status` and writes nothing.
struct ExitRequest {
  int status;
};

} // namespace quib
