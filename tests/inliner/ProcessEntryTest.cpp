// The process entry: report lines, exit statuses and signals, seen from outside
// through the stream_probe fixture program.
#include "ChildProcess.h"
#include "ChildState.h"
#include "TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {
namespace {

using test::ChildOptions;
using test::Redirect;

// Rows that set no `argv0` expect their reports to start with the last component of this path,
// "stream_probe".
const std::string kProbe = std::string(QUIB_FIXTURE_DIR) + "/stream_probe";

// One run of the probe and what it must produce. The table names the members in designated
// initializers, which must follow the order of declaration, and the permission test fills the
// first four by position, so moving a member breaks both.
struct ProbeRun {
  std::string name;
  std::vector<std::string> arguments;
  // A row that leaves this out demands an empty standard error, since the text is always compared.
  std::string expectedStderr = {};
  int expectedStatus;
  std::string locale = "C.UTF-8";
  Redirect standardOutput = Redirect::capture();
  // Without a value, standard output is not compared at all; an empty string instead demands that
  // nothing was written.
  std::optional<std::string> expectedStdout = std::nullopt;
  std::optional<std::string> argv0 = std::nullopt;
  bool runAsUnprivileged = false;
};

class TopLevelTest : public testing::Test {
protected:
  // Turns the inputs of a row into a child run; the expectations are left to the caller. The child
  // works in the temporary directory, so a row can say "in.trs" and find the same short name in
  // the report line.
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
  // The byte E9 followed by ")" is neither ASCII nor valid UTF-8. The row that reads this file
  // under C expects "(A caf" on standard output: the text before the bad byte is still delivered.
  dir.write("latin.trs", "(A caf\xE9)");
  // Nothing ever opens this pipe for reading, so an open for writing that does not wait fails with
  // "No such device or address", the text its row expects.
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0666), 0);
  // The size at which the rows see a write happen before the end. On /dev/full, where every write
  // fails, 8192 characters fail in commitBuffer, but 100 fail only in hClose. On standard output
  // 8191 characters are lost with status 0, while 8192 give a report and status 1.
  const std::string big = std::to_string(8192);
  // Under the C locale the rows tell two cases apart. A report line drops what it cannot show, so
  // "caf\xC3\xA9!" comes out as "caf!". The probe's own output stops with a failure at such a
  // character and keeps what came before, which is why one expected text begins "astream_probe".
  // The last rows take the program name from after the last slash of `argv0`, so "bin/" leaves it
  // empty.
  const ProbeRun table[] = {
      {.name = "normal end",
       .arguments = {"print", "(A a)\n"},
       .expectedStatus = 0,
       .expectedStdout = "(A a)\n"},
      {.name = "missing file",
       .arguments = {"read", "in.trs"},
       .expectedStderr =
           "stream_probe: in.trs: openFile: does not exist (No such file or directory)\n",
       .expectedStatus = 1,
       .expectedStdout = ""},
      {.name = "directory read",
       .arguments = {"read", "."},
       .expectedStderr = "stream_probe: .: openFile: inappropriate type (is a directory)\n",
       .expectedStatus = 1},
      {.name = "directory written",
       .arguments = {"write", ".", "1"},
       .expectedStderr = "stream_probe: .: openFile: inappropriate type (Is a directory)\n",
       .expectedStatus = 1},
      {.name = "named pipe without reader",
       .arguments = {"write", "fifo", "1"},
       .expectedStderr =
           "stream_probe: fifo: openFile: does not exist (No such device or address)\n",
       .expectedStatus = 1},
      {.name = "full disk at a block",
       .arguments = {"write", "/dev/full", big},
       .expectedStderr =
           "stream_probe: /dev/full: commitBuffer: resource exhausted (No space left on device)\n",
       .expectedStatus = 1},
      {.name = "full disk at close",
       .arguments = {"write", "/dev/full", "100"},
       .expectedStderr =
           "stream_probe: /dev/full: hClose: resource exhausted (No space left on device)\n",
       .expectedStatus = 1},
      {.name = "stdout full below a block",
       .arguments = {"stdout", "8191"},
       .expectedStatus = 0,
       .standardOutput = Redirect::file("/dev/full")},
      {.name = "stdout full at a block",
       .arguments = {"stdout", big},
       .expectedStderr =
           "stream_probe: <stdout>: commitBuffer: resource exhausted (No space left on device)\n",
       .expectedStatus = 1,
       .standardOutput = Redirect::file("/dev/full")},
      {.name = "stdout reader gone",
       .arguments = {"stdout", "100000"},
       .expectedStatus = 0,
       .standardOutput = Redirect::brokenPipe()},
      {.name = "stdout reader gone at the end",
       .arguments = {"stdout", "10"},
       .expectedStatus = 0,
       .standardOutput = Redirect::brokenPipe()},
      {.name = "exit request",
       .arguments = {"stderr", "own message\n", "exit", "3"},
       .expectedStderr = "own message\n",
       .expectedStatus = 3},
      {.name = "several lines",
       .arguments = {"message", "first\n  second"},
       .expectedStderr = "stream_probe: first\n  second\n",
       .expectedStatus = 1},
      {.name = "empty description and operation",
       .arguments = {"fail", "", ""},
       .expectedStderr = "stream_probe: p: failed\n",
       .expectedStatus = 1},
      {.name = "with description",
       .arguments = {"fail", "hClose", "why"},
       .expectedStderr = "stream_probe: p: hClose: failed (why)\n",
       .expectedStatus = 1},
      {.name = "out of memory",
       .arguments = {"oom"},
       .expectedStderr = "stream_probe: out of memory\n",
       .expectedStatus = 1},
      {.name = "undecodable under C",
       .arguments = {"read", "latin.trs"},
       .expectedStderr =
           "stream_probe: latin.trs: hGetContents: invalid argument (invalid byte sequence)\n",
       .expectedStatus = 1,
       .locale = "C",
       .expectedStdout = "(A caf"},
      {.name = "undecodable name under C",
       .arguments = {"read", "in\xE9.trs"},
       .expectedStderr =
           "stream_probe: in.trs: openFile: does not exist (No such file or directory)\n",
       .expectedStatus = 1,
       .locale = "C"},
      {.name = "unencodable message under C",
       .arguments = {"message", "caf\xC3\xA9!"},
       .expectedStderr = "stream_probe: caf!\n",
       .expectedStatus = 1,
       .locale = "C"},
      {.name = "unencodable on stderr",
       .arguments = {"stderr", "a\xC3\xA9"},
       .expectedStderr =
           "astream_probe: <stderr>: hPutChar: invalid argument (invalid character)\n",
       .expectedStatus = 1,
       .locale = "C"},
      {.name = "unencodable on stdout",
       .arguments = {"print", "a\xC3\xA9"},
       .expectedStderr =
           "stream_probe: <stdout>: commitBuffer: invalid argument (invalid character)\n",
       .expectedStatus = 1,
       .locale = "C",
       .expectedStdout = "a"},
      {.name = "unknown locale falls back to C",
       .arguments = {"message", "\xC3\xA9"},
       .expectedStderr = "stream_probe: \n",
       .expectedStatus = 1,
       .locale = "xx_YY.nope"},
      {.name = "path invocation",
       .arguments = {"message", "m"},
       .expectedStderr = "x: m\n",
       .expectedStatus = 1,
       .argv0 = "/usr/local/bin/x"},
      {.name = "relative invocation",
       .arguments = {"message", "m"},
       .expectedStderr = "x: m\n",
       .expectedStatus = 1,
       .argv0 = "./x"},
      {.name = "invocation ending in a slash",
       .arguments = {"message", "m"},
       .expectedStderr = ": m\n",
       .expectedStatus = 1,
       .argv0 = "bin/"},
  };
  // The checks do not stop the test, so one failing row does not hide the rows after it; the row's
  // name tells them apart.
  for (const ProbeRun &row : table) {
    const test::ChildResult result = run(row);
    EXPECT_EQ(result.standardError, row.expectedStderr) << row.name;
    EXPECT_EQ(result.exitStatus(), row.expectedStatus) << row.name;
    if (row.expectedStdout) {
      EXPECT_EQ(result.standardOutput, *row.expectedStdout) << row.name;
    }
  }
}

// File modes do not hold back root, so the probe runs as an unprivileged user; otherwise the
// result would depend on who runs the tests.
TEST_F(TopLevelTest, PermissionDeniedIsReported) {
  // The unprivileged child must get into the directory, so that the refusal comes from the file's
  // own mode and not from the path to it.
  dir.openToEveryone();
  dir.write("in.trs", "(A a)");
  ::chmod(dir.path("in.trs").c_str(), 0);
  // Only the inputs matter here: run() does not look at the expected text and status, and the real
  // expectation stands below.
  ProbeRun row{"", {"read", "in.trs"}, "", 1};
  row.runAsUnprivileged = true;
  EXPECT_EQ(run(row).standardError,
            "stream_probe: in.trs: openFile: permission denied (Permission denied)\n");
}

/// Starts the probe, which touches "ready" before it goes on with `rest`.
class SignalTest : public TopLevelTest {
protected:
  // Returns once "ready" exists. The steps in `before` come first: start({"spin"}, {"print",
  // "partial"}) runs the probe with `print partial touch ready spin`, so the print is done by the
  // time the caller gets the child. A "ready" left over from an earlier start would end the wait
  // at once.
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
    // This check does not abort, so the caller gets the child even if the wait ran out.
    EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(dir.path("ready")); }))
        << "the probe did not start";
    return child;
  }
};

TEST_F(SignalTest, InterruptEndsTheRunByTheSignalAfterFlushing) {
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // A writer that never writes keeps the read of the pipe waiting.
  const int writer = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const struct {
    std::vector<std::string> step;
    // "ready" only tells that the probe is about to enter the step. Spinning is recognised by the
    // process not sleeping, the blocked read by the pipe being open and the process asleep; an
    // interrupt sent earlier might miss the step under test.
    std::function<bool(pid_t)> reached; // the probe is in the step
  } steps[] = {
      {.step = {"spin"}, .reached = [](pid_t pid) { return !test::sleeping(pid); }},
      {.step = {"read", "fifo"},
       .reached = [&](pid_t pid) { return test::hasOpen(pid, fifo) && test::sleeping(pid); }},
  };
  for (const auto &[step, reached] : steps) {
    SCOPED_TRACE(step[0]);
    // Both passes share one directory, so the file of the first must go before the second start
    // waits for it. On the first pass there is nothing to remove, which is no error.
    std::filesystem::remove(dir.path("ready"));
    auto child = start(step, {"print", "partial"});
    ASSERT_TRUE(test::eventually([&] { return reached(child->pid()); }));
    ::kill(child->pid(), SIGINT);
    const test::ChildResult result = child->wait();
    // The run must die by the signal itself and not exit with a status, so that a calling shell
    // can see that it was interrupted.
    EXPECT_TRUE(result.signalled());
    EXPECT_EQ(result.signal(), SIGINT);
    // Seven characters are far below the 8192 at which the table above sees a block written, so
    // their arrival is what tests the flush.
    EXPECT_EQ(result.standardOutput, "partial");
    EXPECT_EQ(result.standardError, "");
  }
  ::close(writer);
}

// SIGQUIT, which by default would kill the process, must only cost a line here. The probe spins on
// until the interrupt, so the final signal shows which of the two ended it.
TEST_F(SignalTest, QuitWritesOneLineAndTheRunGoesOn) {
  auto child = start({"spin"});
  ::kill(child->pid(), SIGQUIT);
  // Taken, so its line is written before the run goes on to the interrupt.
  ASSERT_TRUE(test::eventually([&] { return !test::pending(child->pid(), SIGQUIT); }));
  ::kill(child->pid(), SIGINT);
  const test::ChildResult result = child->wait();
  // The whole of standard error is compared, so the quit writes its line once and the interrupt
  // adds nothing.
  EXPECT_EQ(result.standardError, "This build does not support backtraces.\n");
  EXPECT_EQ(result.signal(), SIGINT);
}

} // namespace
} // namespace quib
