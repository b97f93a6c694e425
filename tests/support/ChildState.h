// What a running child process is doing, read from /proc, and a wait for it:
// tests wait for the state they need instead of sleeping for a guessed time.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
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

/// True while `signal` is pending for `pid`, not yet taken by the process.
inline bool pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ULL << (signal - 1);
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if (std::stoull(line.substr(7), nullptr, 16) & bit)
        return true;
  return false;
}

/// Whether `pid` has a descriptor open on `path`.
inline bool hasOpen(pid_t pid, const std::filesystem::path &path) {
  std::error_code error;
  for (const auto &entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (std::filesystem::read_symlink(entry.path(), error) == path)
      return true;
  return false;
}

/// True while `pid` sleeps in a system call (a wait on a pipe, for one).
inline bool sleeping(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

} // namespace quib::test
