// Runs a program as a child process with chosen arguments, environment and
// standard streams, and collects what it wrote and how it ended.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quib::test {

/// Where a standard stream of the child goes.
struct Redirect {
  enum class Mode { Capture, File, BrokenPipe, Inherit, Closed };
  Mode mode = Mode::Capture;
  std::string path; ///< for File: opened for writing (stdout/stderr) or reading (stdin)

  static Redirect capture() { return {}; }
  static Redirect file(std::string path) { return {Mode::File, std::move(path)}; }
  /// A pipe whose reading end is closed before the child starts.
  static Redirect brokenPipe() { return {Mode::BrokenPipe, {}}; }
  /// No descriptor at all: the child starts with this stream closed.
  static Redirect closed() { return {Mode::Closed, {}}; }
};

struct ChildOptions {
  std::string program;                ///< path of the executable
  std::vector<std::string> arguments; ///< without argv[0]
  std::optional<std::string> argv0;   ///< the invocation name; `program` when absent
  /// Variables set (value) or removed (nullopt) on top of this process's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::optional<std::string> workingDirectory;
  std::optional<std::string> standardInput; ///< a file to read; /dev/null when absent
  Redirect standardOutput;
  Redirect standardError;
  std::chrono::seconds timeout{60}; ///< the child is killed after this
  /// When this process runs as root, the child runs as the `nobody` account, so
  /// that file permissions apply to it; otherwise this option changes nothing.
  /// The child's working directory and the files it uses must be open to that account.
  bool runAsUnprivileged = false;
};

struct ChildResult {
  std::string standardOutput; ///< captured text (empty unless captured)
  std::string standardError;
  int waitStatus = 0;

  [[nodiscard]] bool exited() const;
  [[nodiscard]] int exitStatus() const; ///< -1 unless exited()
  [[nodiscard]] bool signalled() const;
  [[nodiscard]] int signal() const; ///< 0 unless signalled()
};

/// A started child; wait() collects it. Destroying an unwaited child kills it.
class ChildProcess {
public:
  explicit ChildProcess(const ChildOptions &options);
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  /// Reads the captured streams to their end and waits for the child to end.
  ChildResult wait();

private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::chrono::seconds timeout_;
  bool waited_ = false;
};

/// Starts the child and waits for it.
ChildResult runChild(const ChildOptions &options);

} // namespace quib::test
