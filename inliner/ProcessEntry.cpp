// The process entry and its top-level failure rule.
#include "inliner/ProcessEntry.h"

#include "cli/MessageFailure.h"
#include "stream/ExitRequest.h"
#include "stream/Interrupt.h"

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

extern "C" void onInterrupt(int) {
  const int saved = errno;
  recordInterrupt();
  // A second interrupt ends the process at once.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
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

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked system call returns EINTR, so the run can stop.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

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

/// Writes "program: " and `text` (already encoded, line feed included)
/// straight to descriptor 2, past the standard error stream.
void writeReportLine(const std::string &programName, std::string_view text) {
  std::string line = programName;
  line += text;
  writeIgnoringFailures(line);
}

/// What the failure rule needs once the job has ended.
class Ending {
public:
  Ending(std::string programName, const Codec &codec, OutputStream &out)
      : programName_(std::move(programName)), codec_(codec), out_(out) {}

  /// Flushes standard output, ignoring failures; standard error is unbuffered,
  /// so nothing ever waits there.
  void flushStreams() const {
    try {
      out_.flush();
    } catch (...) {
    }
  }

  [[noreturn]] void exitWith(int status) const {
    flushStreams();
    if (interruptRecorded())
      dieByInterrupt();
    ::_exit(status);
  }

  /// Decides what the end of the job means from the exception in flight.
  [[noreturn]] void onFailure() const {
    flushStreams();
    if (interruptRecorded())
      dieByInterrupt();
    try {
      throw;
    } catch (const Interrupted &) {
      dieByInterrupt();
    } catch (const ExitRequest &request) {
      exitWith(request.status);
    } catch (const IoFailure &failure) {
      if (failure.kind == IoFailureKind::ResourceVanished && failure.errorNumber == EPIPE &&
          failure.stream == FailedStream::StandardOutput)
        exitWith(0); // the reader of standard output has gone away
      report([&] { return failure.message(codec_); });
    } catch (const MessageFailure &failure) {
      report([&] { return failure.message; });
    } catch (const std::bad_alloc &) {
      outOfMemory();
    } catch (const std::exception &failure) {
      report([&] { return std::string(failure.what()); });
    } catch (...) {
      report([] { return std::string("unknown failure"); });
    }
  }

  [[noreturn]] void dieByInterrupt() const {
    flushStreams();
    flushStreams();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
    ::kill(::getpid(), SIGINT);
    ::_exit(255);
  }

private:
  /// Writes the report line of the message that `prepare` builds, then ends with 1.
  template <class Prepare> [[noreturn]] void report(Prepare prepare) const {
    flushStreams();
    std::string text;
    try {
      text = codec_.encodeDroppingUnencodable(": " + prepare() + "\n");
    } catch (const IoFailure &) {
      text = std::string(": ") + std::string(kFallbackReport);
    } catch (const std::bad_alloc &) {
      outOfMemory();
    }
    writeReportLine(programName_, text);
    exitWith(1);
  }

  [[noreturn]] void outOfMemory() const {
    // Built from what exists: asking for more memory would fail again.
    writeIgnoringFailures(programName_);
    writeIgnoringFailures(": out of memory\n");
    exitWith(1);
  }

  std::string programName_;
  const Codec &codec_;
  OutputStream &out_;
};

// The ending of the run in progress, for interrupts taken between units of
// work; set once, before the job starts.
const Ending *runEnding = nullptr;

} // namespace

void runTopLevel(int argc, char **argv, Job job) {
  holdClosedStandardDescriptors();
  std::setlocale(LC_CTYPE, "");
  std::string programName = programNameOf(argc, argv);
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
    writeReportLine(programName, std::string(": ") + std::string(kFallbackReport));
    ::_exit(1);
  }
  OpenFiles openFiles;
  OutputStream standardOutput(STDOUT_FILENO, "<stdout>", FailedStream::StandardOutput, *codec);
  ErrorStream standardError(STDERR_FILENO, *codec);
  Streams streams{*codec, standardOutput, standardError, openFiles};
  const Ending ending(programName, *codec, standardOutput);
  // As the failure rule does for an interrupt that reaches it, without first
  // taking the run's data apart on the way there.
  runEnding = &ending;
  setInterruptEnding([] {
    runEnding->flushStreams();
    runEnding->dieByInterrupt();
  });
  try {
    Process process{std::move(programName),
                    std::vector<std::string>(argv + std::min(argc, 1), argv + argc), streams};
    job(process);
  } catch (...) {
    ending.onFailure();
  }
  ending.exitWith(0);
}

} // namespace quib
