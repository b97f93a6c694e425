// The process entry and its top-level failure rule.
#include "inliner/ProcessEntry.h"

#include "inliner/RunEnding.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <gmp.h>
#include <new>
#include <unistd.h>

namespace quib {
namespace {

constexpr std::string_view kFallbackReport =
    "encountered an exception while trying to report an exception.\n"
    "One possible reason for this is that we failed while trying to encode an error message. "
    "Check that your locale is configured properly.\n";

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked system call returns EINTR, so the run can stop.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

extern "C" void onInterrupt(int) {
  const int saved = errno;
  recordInterrupt();
  // A second interrupt ends the process at once.
  setHandler(SIGINT, SIG_DFL);
  errno = saved;
}

// A write to a pipe without a reader then fails with EPIPE instead.
extern "C" void onBrokenPipe(int) {}

extern "C" void onQuit(int) {
  const int saved = errno;
  static constexpr char line[] = "This build does not support backtraces.\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, sizeof line - 1);
  errno = saved;
}

// GNU MP's own functions end the process with SIGABRT when memory runs out.
// These raise std::bad_alloc instead, so that the failure rule ends the run as
// for any other allocation. GNU MP is built with unwind tables, so the
// exception passes its frames; it may leave a number half-made, which nothing
// looks at again, since the run ends.
void *allocateNumber(std::size_t size) {
  void *memory = std::malloc(size);
  if (memory == nullptr)
    throw std::bad_alloc();
  return memory;
}
void *reallocateNumber(void *memory, std::size_t, std::size_t size) {
  void *grown = std::realloc(memory, size);
  if (grown == nullptr)
    throw std::bad_alloc();
  return grown;
}
void freeNumber(void *memory, std::size_t) { std::free(memory); }

/// Holds the standard descriptors that the process was started without, so that
/// no file the run opens takes one of them: a quit line or a report line meant
/// for a closed standard error must not land in the output file. Held read-only,
/// they keep failing writes as a closed descriptor does (EBADF).
void holdClosedStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

std::string programNameOf(int argc, char **argv) {
  if (argc == 0 || argv[0] == nullptr)
    return {};
  const std::string_view invoked(argv[0]);
  const std::size_t slash = invoked.rfind('/');
  return std::string(slash == std::string_view::npos ? invoked : invoked.substr(slash + 1));
}

void writeIgnoringFailures(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

/// Sends the interrupt signal to the process with its default action, so that
/// the process ends by it; 255 should it still be alive.
[[noreturn]] void dieByInterrupt() {
  setHandler(SIGINT, SIG_DFL);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  ::kill(::getpid(), SIGINT);
  ::_exit(255);
}

/// The catch list of the failure rule: the way of ending (RunEnding.h) of the
/// exception in flight. The failure message is built here; when that needs more
/// memory than there is, the run ends as out of memory.
RunEnding endingOfFailure(const Codec &codec) {
  try {
    try {
      throw;
    } catch (const Interrupted &) {
      return RunEnding::interrupted();
    } catch (const ExitRequest &request) {
      return RunEnding::exitRequested(request.status);
    } catch (const IoFailure &failure) {
      if (failure.kind == IoFailureKind::ResourceVanished && failure.errorNumber == EPIPE &&
          failure.stream == FailedStream::StandardOutput)
        return RunEnding::readerGone();
      return RunEnding::reported(failure.message(codec));
    } catch (const MessageFailure &failure) {
      return RunEnding::reported(failure.message);
    } catch (const std::bad_alloc &) {
      return RunEnding::outOfMemory();
    } catch (const std::exception &failure) {
      return RunEnding::reported(failure.what());
    } catch (...) {
      return RunEnding::reported("unknown failure");
    }
  } catch (const std::bad_alloc &) {
    return RunEnding::outOfMemory();
  }
}

/// The end of the process, the one way out once the process has started.
class ProcessEnd {
public:
  explicit ProcessEnd(std::string programName) : programName_(std::move(programName)) {}

  [[nodiscard]] const std::string &programName() const { return programName_; }

  /// From now on the end flushes these streams and encodes the report line in
  /// their character set. Before, there is nothing to flush, and a report line
  /// is the fixed one.
  void attach(const Streams &streams) { streams_ = &streams; }

  /// Ends the process the way `ending` says, each step once, in this order.
  [[noreturn]] void finish(RunEnding ending) const {
    flushStandardOutput();
    flushStandardError();
    if (interruptRecorded())
      ending = RunEnding::interrupted(); // the interrupt outranks what else ended the run
    writeReportLine(ending);
    // An interrupt that arrived meanwhile still ends the process by the signal.
    if (ending.way == RunEnding::Way::Interrupted || interruptRecorded())
      dieByInterrupt();
    ::_exit(ending.status);
  }

private:
  /// Writes what standard output holds, ignoring failures. A flush that the
  /// recorded interrupt stopped keeps only the text it had not written yet;
  /// the interrupt is thrown once only, so flushing once more writes the rest.
  void flushStandardOutput() const {
    if (streams_ == nullptr)
      return;
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        streams_->standardOutput.flush();
        return;
      } catch (const Interrupted &) {
      } catch (...) {
        return;
      }
    }
  }

  /// Standard error is unbuffered: only a character that its converter holds
  /// back (it may combine with a next one) waits there. Failures are ignored.
  void flushStandardError() const {
    if (streams_ == nullptr)
      return;
    try {
      streams_->standardError.flush();
    } catch (...) {
    }
  }

  /// Writes "program: " and the line of `ending`, if it has one, straight to
  /// descriptor 2, past the standard error stream; failures are ignored.
  void writeReportLine(const RunEnding &ending) const {
    if (ending.way == RunEnding::Way::Reported) {
      try {
        writeIgnoringFailures(programName_ + reportText(ending.message));
        return;
      } catch (const std::bad_alloc &) {
        // Reported as what it has become.
      }
    } else if (ending.way != RunEnding::Way::OutOfMemory) {
      return;
    }
    // Built from what exists: asking for more memory would fail again.
    writeIgnoringFailures(programName_);
    writeIgnoringFailures(": out of memory\n");
  }

  /// ": ", `message` and a line feed in the locale's character set, leaving out
  /// what it cannot encode; the fixed text when it cannot be encoded at all.
  [[nodiscard]] std::string reportText(const std::string &message) const {
    if (streams_ != nullptr) {
      try {
        return streams_->codec.encodeDroppingUnencodable(": " + message + "\n");
      } catch (const IoFailure &) {
      }
    }
    return std::string(": ") + std::string(kFallbackReport);
  }

  std::string programName_;
  const Streams *streams_ = nullptr;
};

// The end of the process in progress, for the interrupt ending; set once,
// before the job starts.
const ProcessEnd *runningEnd = nullptr;

} // namespace

void runTopLevel(int argc, char **argv, Job job) {
  holdClosedStandardDescriptors();
  std::setlocale(LC_CTYPE, "");
  ProcessEnd end(programNameOf(argc, argv));
  setHandler(SIGINT, onInterrupt);
  setHandler(SIGPIPE, onBrokenPipe);
  setHandler(SIGQUIT, onQuit);
  mp_set_memory_functions(allocateNumber, reallocateNumber, freeNumber);

  std::unique_ptr<Codec> codec;
  try {
    codec = Codec::forCurrentLocale();
  } catch (const IoFailure &) {
    // Without the locale's character set no text can be written, not even a
    // report line: the run ends before the job with the fixed line.
    end.finish(RunEnding::reported({}));
  }
  OpenFiles openFiles;
  OutputStream standardOutput(STDOUT_FILENO, "<stdout>", FailedStream::StandardOutput, *codec);
  ErrorStream standardError(STDERR_FILENO, *codec);
  Streams streams{*codec, standardOutput, standardError, openFiles};
  end.attach(streams);
  // A recorded interrupt taken between units of work ends the run from there,
  // as the failure rule would, without first taking the run's data apart.
  runningEnd = &end;
  setInterruptEnding([] { runningEnd->finish(RunEnding::interrupted()); });
  RunEnding ending;
  try {
    Process process{end.programName(),
                    std::vector<std::string>(argv + std::min(argc, 1), argv + argc), streams};
    job(process);
  } catch (...) {
    ending = endingOfFailure(*codec);
  }
  end.finish(std::move(ending));
}

} // namespace quib
