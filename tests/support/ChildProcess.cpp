// Runs a program as a child process and collects its output and status.
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with chosen streams, environment and account, then gathers what it writes and
// how it ends. The constructor prepares everything in the parent and forks; `wait` reads the
// captured pipes until they end or the deadline passes, then reaps the child. The process number,
// the pipe ends and `waited_` carry the state between them, and the destructor uses these to kill
// and reap a child that was not waited for. Call `wait` once per object, since a child can be
// reaped only once.
extern char **environ;

namespace quib::test {
namespace {

[[noreturn]] void fail(const std::string &what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

/// Prepares one standard stream of the child: returns the descriptor the child
/// gets and, for a capture, sets `parentEnd` to the end the parent reads.
int prepare(const Redirect &redirect, int &parentEnd) {
  switch (redirect.mode) {
  case Redirect::Mode::Inherit:
  case Redirect::Mode::Closed:
    // Both give -1; the constructor tells them apart by the mode and closes the child's descriptor
    // for `Closed`.
    return -1;
  case Redirect::Mode::File: {
    // The copy that dup2 makes does not inherit close-on-exec, so the program gets the standard
    // number but not this one.
    const int fd = ::open(redirect.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      fail("open " + redirect.path);
    return fd;
  }
  case Redirect::Mode::Capture:
  case Redirect::Mode::BrokenPipe: {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      fail("pipe");
    // With the reading end closed before the fork, the pipe has no reader, so the child's writes
    // raise SIGPIPE or fail with EPIPE.
    if (redirect.mode == Redirect::Mode::BrokenPipe)
      ::close(ends[0]);
    else
      parentEnd = ends[0];
    return ends[1];
  }
  }
  return -1;
}

} // namespace

bool ChildResult::exited() const { return WIFEXITED(waitStatus); }
// A child killed at the deadline gives -1 here and SIGKILL from `signal`.
int ChildResult::exitStatus() const { return exited() ? WEXITSTATUS(waitStatus) : -1; }
bool ChildResult::signalled() const { return WIFSIGNALED(waitStatus); }
int ChildResult::signal() const { return signalled() ? WTERMSIG(waitStatus) : 0; }

ChildProcess::ChildProcess(const ChildOptions &options) : timeout_(options.timeout) {
  const std::string inputPath = options.standardInput.value_or("/dev/null");
  const int inFd = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (inFd < 0)
    fail("open " + inputPath);
  const int outFd = prepare(options.standardOutput, outFd_);
  const int errFd = prepare(options.standardError, errFd_);

  std::vector<std::string> argvStrings{options.argv0.value_or(options.program)};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char *> argv;
  // These pointers lead into `argvStrings`, which must not change from here until the exec.
  for (auto &argument : argvStrings)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Everything the child needs is built here: between fork and exec it only
  // makes async-signal-safe calls.
  std::vector<std::string> environmentStrings;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    bool overridden = false;
    for (const auto &change : options.environment)
      overridden = overridden || change.first == name;
    if (!overridden)
      environmentStrings.emplace_back(variable);
  }
  // A name without a value is thereby removed: its inherited entry was skipped above and none is
  // added.
  for (const auto &[name, value] : options.environment)
    if (value)
      environmentStrings.push_back(name + "=" + *value);
  std::vector<char *> envp;
  for (auto &variable : environmentStrings)
    envp.push_back(variable.data());
  envp.push_back(nullptr);

  // Root drops to `nobody` in the child. The program is started from a
  // descriptor opened here, since the build tree may lie in a directory that
  // account cannot enter.
  int programFd = -1;
  uid_t uid = 0;
  gid_t gid = 0;
  if (options.runAsUnprivileged && ::geteuid() == 0) {
    const passwd *nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
      throw std::runtime_error("no account named nobody to run " + options.program + " as");
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    programFd = ::open(options.program.c_str(), O_RDONLY | O_CLOEXEC);
    if (programFd < 0)
      fail("open " + options.program);
  }

  pid_ = ::fork();
  if (pid_ < 0)
    fail("fork");
  if (pid_ == 0) {
    ::dup2(inFd, STDIN_FILENO);
    if (outFd >= 0)
      ::dup2(outFd, STDOUT_FILENO);
    if (errFd >= 0)
      ::dup2(errFd, STDERR_FILENO);
    if (options.standardOutput.mode == Redirect::Mode::Closed)
      ::close(STDOUT_FILENO);
    if (options.standardError.mode == Redirect::Mode::Closed)
      ::close(STDERR_FILENO);
    // execve looks up a relative program path from this new directory, while the input and output
    // files were opened from the parent's.
    if (options.workingDirectory && ::chdir(options.workingDirectory->c_str()) != 0)
      ::_exit(126);
    // Undo what a test runner may have set, so the child starts plain.
    struct sigaction action {};
    // An ignored signal stays ignored across exec, unlike a caught one, so it has to be reset
    // here.
    action.sa_handler = SIG_DFL;
    for (const int s : {SIGINT, SIGPIPE, SIGQUIT})
      ::sigaction(s, &action, nullptr);
    if (programFd >= 0) {
      // The user changes last, since after setuid the process may no longer change its groups.
      // Status 126 reports a failed preparation, 127 a failed exec.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        ::_exit(126);
      ::fexecve(programFd, argv.data(), envp.data());
    } else {
      ::execve(options.program.c_str(), argv.data(), envp.data());
    }
    ::_exit(127);
  }
  if (programFd >= 0)
    ::close(programFd);
  ::close(inFd);
  // If the parent kept this writing end, `wait` would not see the pipe end when the child exits.
  if (outFd >= 0)
    ::close(outFd);
  if (errFd >= 0)
    ::close(errFd);
}

ChildProcess::~ChildProcess() {
  if (!waited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0)
    ::close(outFd_);
  if (errFd_ >= 0)
    ::close(errFd_);
}

ChildResult ChildProcess::wait() {
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::string *targets[2] = {&result.standardOutput, &result.standardError};
  // These point at the members, so a descriptor closed in the loop becomes -1 there and the
  // destructor leaves it alone.
  int *fds[2] = {&outFd_, &errFd_};
  char chunk[65536];
  // Both pipes are watched together: reading one to its end first could hang while the child is
  // blocked on the other, full one.
  while (*fds[0] >= 0 || *fds[1] >= 0) {
    pollfd entries[2];
    for (int k = 0; k < 2; ++k)
      entries[k] = {*fds[k], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid_, SIGKILL);
      break;
    }
    if (::poll(entries, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
      fail("poll");
    for (int k = 0; k < 2; ++k) {
      if (*fds[k] < 0 || entries[k].revents == 0)
        continue;
      const ssize_t n = ::read(*fds[k], chunk, sizeof chunk);
      if (n > 0) {
        targets[k]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(*fds[k]);
        *fds[k] = -1;
      }
    }
  }
  while (::waitpid(pid_, &result.waitStatus, 0) < 0) {
    if (errno != EINTR)
      fail("waitpid");
  }
  // Once reaped, the process number may pass to another process, so the destructor must not signal
  // it.
  waited_ = true;
  return result;
}

ChildResult runChild(const ChildOptions &options) { return ChildProcess(options).wait(); }

} // namespace quib::test
