// The process entry: report lines, exit statuses and signals, seen from outside
// through the stream_probe fixture program.
#include "ChildProcess.h"
#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quib {
namespace {

using test::ChildOptions;
using test::Redirect;

const std::string kProbe = std::string(QUIB_FIXTURE_DIR) + "/stream_probe";

struct ProbeRun {
  std::string name;
  std::vector<std::string> arguments;
  std::string expectedStderr;
  int expectedStatus;
  std::string locale = "C.UTF-8";
  Redirect standardOutput = Redirect::capture();
  std::optional<std::string> expectedStdout = std::nullopt;
  std::optional<std::string> argv0 = std::nullopt;
  bool runAsUnprivileged = false;
};

class TopLevelTest : public testing::Test {
protected:
  test::ChildResult run(const ProbeRun &row) {
    ChildOptions options;
    options.program = kProbe;
    options.arguments = row.arguments;
    options.argv0 = row.argv0;
    options.environment = {{"LC_ALL", row.locale}};
    options.workingDirectory = dir.path("");
    options.standardOutput = row.standardOutput;
    options.runAsUnprivileged = row.runAsUnprivileged;
    return test::runChild(options);
  }

  test::TempDir dir;
};

TEST_F(TopLevelTest, FailuresEndWithOneReportLineAndTheirStatus) {
  dir.write("latin.trs", "(A caf\xE9)");
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0666), 0);
  const std::string big = std::to_string(8192);
  const ProbeRun table[] = {
      {"normal end", {"print", "(A a)\n"}, "", 0, "C.UTF-8", Redirect::capture(), "(A a)\n"},
      {"missing file",
       {"read", "in.trs"},
       "stream_probe: in.trs: openFile: does not exist (No such file or directory)\n",
       1,
       "C.UTF-8",
       Redirect::capture(),
       ""},
      {"directory read",
       {"read", "."},
       "stream_probe: .: openFile: inappropriate type (is a directory)\n",
       1},
      {"directory written",
       {"write", ".", "1"},
       "stream_probe: .: openFile: inappropriate type (Is a directory)\n",
       1},
      {"named pipe without reader",
       {"write", "fifo", "1"},
       "stream_probe: fifo: openFile: does not exist (No such device or address)\n",
       1},
      {"full disk at a block",
       {"write", "/dev/full", big},
       "stream_probe: /dev/full: commitBuffer: resource exhausted (No space left on device)\n",
       1},
      {"full disk at close",
       {"write", "/dev/full", "100"},
       "stream_probe: /dev/full: hClose: resource exhausted (No space left on device)\n",
       1},
      {"stdout full below a block",
       {"stdout", "8191"},
       "",
       0,
       "C.UTF-8",
       Redirect::file("/dev/full")},
      {"stdout full at a block",
       {"stdout", big},
       "stream_probe: <stdout>: commitBuffer: resource exhausted (No space left on device)\n",
       1,
       "C.UTF-8",
       Redirect::file("/dev/full")},
      {"stdout reader gone", {"stdout", "100000"}, "", 0, "C.UTF-8", Redirect::brokenPipe()},
      {"stdout reader gone at the end", {"stdout", "10"}, "", 0, "C.UTF-8", Redirect::brokenPipe()},
      {"exit request", {"stderr", "own message\n", "exit", "3"}, "own message\n", 3},
      {"several lines", {"message", "first\n  second"}, "stream_probe: first\n  second\n", 1},
      {"empty description and operation", {"fail", "", ""}, "stream_probe: p: failed\n", 1},
      {"with description", {"fail", "hClose", "why"}, "stream_probe: p: hClose: failed (why)\n", 1},
      {"out of memory", {"oom"}, "stream_probe: out of memory\n", 1},
      {"undecodable under C",
       {"read", "latin.trs"},
       "stream_probe: latin.trs: hGetContents: invalid argument (invalid byte sequence)\n",
       1,
       "C",
       Redirect::capture(),
       "(A caf"},
      {"undecodable name under C",
       {"read", "in\xE9.trs"},
       "stream_probe: in.trs: openFile: does not exist (No such file or directory)\n",
       1,
       "C"},
      {"unencodable message under C", {"message", "caf\xC3\xA9!"}, "stream_probe: caf!\n", 1, "C"},
      {"unencodable on stderr",
       {"stderr", "a\xC3\xA9"},
       "astream_probe: <stderr>: hPutChar: invalid argument (invalid character)\n",
       1,
       "C"},
      {"unencodable on stdout",
       {"print", "a\xC3\xA9"},
       "stream_probe: <stdout>: commitBuffer: invalid argument (invalid character)\n",
       1,
       "C",
       Redirect::capture(),
       "a"},
      {"unknown locale falls back to C",
       {"message", "\xC3\xA9"},
       "stream_probe: \n",
       1,
       "xx_YY.nope"},
      {"path invocation",
       {"message", "m"},
       "x: m\n",
       1,
       "C.UTF-8",
       Redirect::capture(),
       std::nullopt,
       "/usr/local/bin/x"},
      {"relative invocation",
       {"message", "m"},
       "x: m\n",
       1,
       "C.UTF-8",
       Redirect::capture(),
       std::nullopt,
       "./x"},
      {"invocation ending in a slash",
       {"message", "m"},
       ": m\n",
       1,
       "C.UTF-8",
       Redirect::capture(),
       std::nullopt,
       "bin/"},
  };
  for (const ProbeRun &row : table) {
    const test::ChildResult result = run(row);
    EXPECT_EQ(result.standardError, row.expectedStderr) << row.name;
    EXPECT_EQ(result.exitStatus(), row.expectedStatus) << row.name;
    if (row.expectedStdout) {
      EXPECT_EQ(result.standardOutput, *row.expectedStdout) << row.name;
    }
  }
}

TEST_F(TopLevelTest, PermissionDeniedIsReported) {
  dir.openToEveryone();
  dir.write("in.trs", "(A a)");
  ::chmod(dir.path("in.trs").c_str(), 0);
  ProbeRun row{"", {"read", "in.trs"}, "", 1};
  row.runAsUnprivileged = true;
  EXPECT_EQ(run(row).standardError,
            "stream_probe: in.trs: openFile: permission denied (Permission denied)\n");
}

/// Starts the probe, which touches "ready" before it goes on with `rest`.
class SignalTest : public TopLevelTest {
protected:
  std::unique_ptr<test::ChildProcess> start(std::vector<std::string> rest,
                                            std::vector<std::string> before = {}) {
    ChildOptions options;
    options.program = kProbe;
    options.arguments = std::move(before);
    options.arguments.insert(options.arguments.end(), {"touch", "ready"});
    options.arguments.insert(options.arguments.end(), rest.begin(), rest.end());
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    options.workingDirectory = dir.path("");
    auto child = std::make_unique<test::ChildProcess>(options);
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir.path("ready")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Give the probe time to get past the file into the blocking step.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return child;
  }
};

TEST_F(SignalTest, InterruptEndsTheRunByTheSignalAfterFlushing) {
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0666), 0);
  // A writer that never writes keeps the read of the pipe waiting.
  const int writer = ::open(dir.path("fifo").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const std::vector<std::string> waits[] = {{"spin"}, {"read", "fifo"}};
  for (const auto &wait : waits) {
    std::filesystem::remove(dir.path("ready"));
    auto child = start(wait, {"print", "partial"});
    ::kill(child->pid(), SIGINT);
    const test::ChildResult result = child->wait();
    EXPECT_TRUE(result.signalled()) << wait[0];
    EXPECT_EQ(result.signal(), SIGINT) << wait[0];
    EXPECT_EQ(result.standardOutput, "partial") << wait[0];
    EXPECT_EQ(result.standardError, "") << wait[0];
  }
  ::close(writer);
}

TEST_F(SignalTest, QuitWritesOneLineAndTheRunGoesOn) {
  auto child = start({"spin"});
  ::kill(child->pid(), SIGQUIT);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(child->pid(), SIGINT);
  const test::ChildResult result = child->wait();
  EXPECT_EQ(result.standardError, "This build does not support backtraces.\n");
  EXPECT_EQ(result.signal(), SIGINT);
}

} // namespace
} // namespace quib
