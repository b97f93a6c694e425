// The process entry and its top-level failure rule.
#include "inliner/TopLevel.h"

#include "inliner/MessageFailure.h"
#include "stream/ExitRequest.h"
#include "stream/Interrupt.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <exception>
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

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked system call returns EINTR, so the run can stop.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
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

/// Everything the failure rule needs once the job has ended.
class Ending {
public:
  Ending(std::string programName, const Codec *codec, OutputStream *out, ErrorStream *err)
      : programName_(std::move(programName)), codec_(codec), out_(out), err_(err) {}

  void flushBoth() const {
    if (out_ != nullptr)
      ignoringFailures([this] { out_->flush(); });
    // Standard error is unbuffered: nothing waits there.
    (void)err_;
  }

  [[noreturn]] void exitWith(int status) const {
    flushBoth();
    if (interruptRecorded())
      dieByInterrupt();
    ::_exit(status);
  }

  [[noreturn]] void dieByInterrupt() const {
    flushBoth();
    flushBoth();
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

  /// Writes "program: message" and a line feed straight to descriptor 2, then ends with 1.
  [[noreturn]] void report(std::string_view message) const {
    flushBoth();
    std::string line = programName_;
    try {
      if (codec_ == nullptr)
        throw IoFailure{};
      std::string text = ": ";
      text += message;
      text += '\n';
      line += codec_->encodeDroppingUnencodable(text);
    } catch (const IoFailure &) {
      line.resize(programName_.size());
      line += ": ";
      line += kFallbackReport;
    }
    writeIgnoringFailures(line);
    exitWith(1);
  }

  [[noreturn]] void reportFailure(const IoFailure &failure) const {
    std::string message;
    try {
      if (codec_ == nullptr)
        throw IoFailure{};
      message = failure.message(*codec_);
    } catch (const IoFailure &) {
      reportFallback();
    }
    report(message);
  }

  [[noreturn]] void reportFallback() const {
    flushBoth();
    std::string line = programName_;
    line += ": ";
    line += kFallbackReport;
    writeIgnoringFailures(line);
    exitWith(1);
  }

  /// Decides what the end of the job means, from the exception in flight.
  [[noreturn]] void onFailure() const {
    flushBoth();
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
        exitWith(0);
      reportFailure(failure);
    } catch (const MessageFailure &failure) {
      report(failure.message);
    } catch (const std::bad_alloc &) {
      // Nothing more may be obtained: the line is built from what exists.
      writeIgnoringFailures(programName_);
      writeIgnoringFailures(": out of memory\n");
      exitWith(1);
    } catch (const std::exception &failure) {
      report(failure.what());
    } catch (...) {
      report("unknown failure");
    }
  }

private:
  template <class F> static void ignoringFailures(F action) {
    try {
      action();
    } catch (...) {
    }
  }

  std::string programName_;
  const Codec *codec_;
  OutputStream *out_;
  ErrorStream *err_;
};

} // namespace

void runTopLevel(int argc, char **argv, Job job) {
  std::setlocale(LC_CTYPE, "");
  std::string programName = programNameOf(argc, argv);
  setHandler(SIGINT, onInterrupt);
  setHandler(SIGPIPE, onBrokenPipe);
  setHandler(SIGQUIT, onQuit);

  std::unique_ptr<Codec> codec;
  try {
    codec = Codec::forCurrentLocale();
  } catch (const IoFailure &) {
    // Without the locale's character set no text can be written, not even
    // the report: the run ends at once with the fixed line.
    Ending(programName, nullptr, nullptr, nullptr).reportFallback();
  }
  OpenFiles openFiles;
  OutputStream standardOutput(STDOUT_FILENO, "<stdout>", FailedStream::StandardOutput, *codec);
  ErrorStream standardError(STDERR_FILENO, *codec);
  Streams streams{*codec, standardOutput, standardError, openFiles};
  const Ending ending(programName, codec.get(), &standardOutput, &standardError);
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
