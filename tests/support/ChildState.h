// What a running child process (or a thread) is doing, read from /proc, how
// far it has got through a pipe, and a wait for it: tests wait for the state
// they need instead of sleeping for a guessed time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <thread>

namespace quib::test {

/// Polls `done` until it holds; false after a generous deadline.
template <class Condition> bool eventually(Condition done) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

/// True while `signal` is pending for `pid`, not yet taken by the process. A
/// process that ended keeps what was pending: see ended().
inline bool pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ULL << (signal - 1);
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if (std::stoull(line.substr(7), nullptr, 16) & bit)
        return true;
  return false;
}

/// The state letter of `pid` (a process, or a thread by its id): 'R' running,
/// 'S' asleep in a system call, 'Z' ended and not yet collected, ...; '\0'
/// when there is no such process.
inline char state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

/// True while `pid` sleeps in a system call (a wait on a pipe, for one).
inline bool sleeping(pid_t pid) { return state(pid) == 'S'; }

/// True once `pid` has ended, whether or not it has been collected.
inline bool ended(pid_t pid) {
  const char now = state(pid);
  return now == 'Z' || now == '\0';
}

/// The name in /proc/PID/fd of the descriptor that `pid` has open on `path`.
inline std::optional<std::string> descriptorOn(pid_t pid, const std::filesystem::path &path) {
  std::error_code error;
  for (const auto &entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (std::filesystem::read_symlink(entry.path(), error) == path)
      return entry.path().filename().string();
  return std::nullopt;
}

/// Whether `pid` has a descriptor open on `path`.
inline bool hasOpen(pid_t pid, const std::filesystem::path &path) {
  return descriptorOn(pid, path).has_value();
}

/// The value of `field` in a /proc file of `pid` ("rchar: 123", "pos:\t45").
inline std::optional<std::uint64_t> procField(pid_t pid, const std::string &file,
                                              const std::string &field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field + ":"))
      return std::stoull(line.substr(field.size() + 1));
  return std::nullopt;
}

/// The read position of `pid` in the file `path`, while it has it open.
inline std::optional<std::uint64_t> readPosition(pid_t pid, const std::filesystem::path &path) {
  const std::optional<std::string> fd = descriptorOn(pid, path);
  return fd ? procField(pid, "fdinfo/" + *fd, "pos") : std::nullopt;
}

/// The bytes waiting in the pipe of `fd` (either end): how far its writer is
/// ahead of its reader. -1 when it cannot be told.
inline int bytesWaiting(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

} // namespace quib::test
