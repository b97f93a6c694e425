// Runs of the built executable under faults from outside: a full device, closed
// standard streams, signals while a named pipe is read slowly, and files
// replaced under the run.
#include "ChildProcess.h"
#include "ChildState.h"
#include "TempDir.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quib {
namespace {

namespace fs = std::filesystem;
using test::bytesWaiting;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildResult;
using test::eventually;
using test::hasOpen;
using test::kExample;
using test::kExampleOutput;
using test::kProgram;
using test::pending;
using test::Redirect;
using namespace std::chrono_literals;

const std::string kQuitLine = "This build does not support backtraces.\n";
const std::string kOldOutput = "old content\n";

/// The output of commentOfOutputLength(n) is exactly n bytes.
std::string commentOfOutputLength(std::size_t length) {
  return "(COMMENT " + std::string(length - 12, 'a') + ")";
}

std::string outputOfComment(const std::string &comment) { return comment + "\n\n"; }

/// The writing side of a named pipe that the child reads as its input. It is
/// opened for reading and writing, so the child's non-blocking open finds a
/// writer and its reads wait until the pipe is closed here.
class SlowPipe {
public:
  explicit SlowPipe(const std::string &path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  ~SlowPipe() { close(); }
  SlowPipe(const SlowPipe &) = delete;
  SlowPipe &operator=(const SlowPipe &) = delete;

  /// Writes `chunk` and returns once the child has read all of it.
  void send(const std::string &chunk) {
    ASSERT_EQ(::write(fd_, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    ASSERT_TRUE(eventually([&] { return bytesWaiting(fd_) == 0; })) << "the chunk was not read";
  }
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
};

class FaultTest : public testing::Test {
protected:
  void SetUp() override {
    for (const auto &[path, content] : kExample)
      dir_.write(path, content);
  }

  ChildOptions options(std::vector<std::string> arguments) const {
    return test::toolRun(dir_.path(""), std::move(arguments));
  }

  bool exists(const std::string &name) const { return fs::exists(dir_.path(name)); }

  test::TempDir dir_;
};

/// Compares long texts without printing them whole.
testing::AssertionResult sameText(const std::string &actual, const std::string &expected) {
  if (actual == expected)
    return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    ++at;
  return testing::AssertionFailure()
         << actual.size() << " bytes instead of " << expected.size() << ", differing from byte "
         << at << ": \"" << actual.substr(at, 60) << "\"";
}

void expectExit(const ChildResult &result, int status) {
  EXPECT_TRUE(result.exited()) << "ended by signal " << result.signal();
  EXPECT_EQ(result.exitStatus(), status);
}

TEST_F(FaultTest, FullDeviceAroundOneBlock) {
  // A block of 8192 bytes is written once it is full; the rest only when the
  // output file is closed, or, on standard output, in the final flush.
  const std::string commitBuffer = kProgram + ": /dev/full: commitBuffer: resource exhausted (No "
                                              "space left on device)\n";
  const std::string hClose =
      kProgram + ": /dev/full: hClose: resource exhausted (No space left on device)\n";
  const std::string stdoutCommit =
      kProgram + ": <stdout>: commitBuffer: resource exhausted (No space left on device)\n";
  const struct {
    std::size_t size;
    std::string fileError;
    std::string stdoutError = {};
  } cases[] = {
      {.size = 8191, .fileError = hClose},
      {.size = 8192, .fileError = commitBuffer, .stdoutError = stdoutCommit},
      {.size = 8193, .fileError = commitBuffer, .stdoutError = stdoutCommit},
      {.size = 16384, .fileError = commitBuffer, .stdoutError = stdoutCommit},
      {.size = 16385, .fileError = commitBuffer, .stdoutError = stdoutCommit},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    dir_.write("big.trs", commentOfOutputLength(c.size));

    const ChildResult toFile = test::runChild(options({"big.trs", "-o", "/dev/full"}));
    EXPECT_EQ(toFile.standardOutput, "");
    EXPECT_EQ(toFile.standardError, c.fileError);
    expectExit(toFile, 1);

    ChildOptions toStdout = options({"big.trs"});
    toStdout.standardOutput = Redirect::file("/dev/full");
    const ChildResult onStdout = test::runChild(toStdout);
    EXPECT_EQ(onStdout.standardError, c.stdoutError);
    expectExit(onStdout, c.stdoutError.empty() ? 0 : 1);
  }
}

TEST_F(FaultTest, ClosedStandardStreams) {
  const std::string large = commentOfOutputLength(16385);
  dir_.write("large.trs", large);
  dir_.write("bad.trs", "(FOO bar");
  const std::string help = test::runChild(options({"-h"})).standardOutput;
  ASSERT_NE(help, "");
  enum class Closed { StandardOutput, StandardError };
  const struct {
    const char *name;
    Closed closed;
    std::vector<std::string> arguments;
    std::string expectedOutput = {}; // on the open one of the two streams
    int status = 0;
    std::optional<std::string> outputFile = std::nullopt; // out.trs afterwards; nullopt: untouched
  } cases[] = {
      // Standard output closed: writes fail as on a bad descriptor; below a
      // block only the final flush writes, and its failure is ignored.
      {.name = "small result", .closed = Closed::StandardOutput, .arguments = {"in.trs"}},
      {.name = "large result",
       .closed = Closed::StandardOutput,
       .arguments = {"large.trs"},
       .expectedOutput =
           kProgram + ": <stdout>: commitBuffer: invalid argument (Bad file descriptor)\n",
       .status = 1},
      {.name = "result in a file",
       .closed = Closed::StandardOutput,
       .arguments = {"large.trs", "-o", "out.trs"},
       .outputFile = outputOfComment(large)},
      {.name = "failure report",
       .closed = Closed::StandardOutput,
       .arguments = {"missing.trs"},
       .expectedOutput =
           kProgram + ": missing.trs: openFile: does not exist (No such file or directory)\n",
       .status = 1},
      // Standard error closed: every line for it is lost, the status stays.
      {.name = "success",
       .closed = Closed::StandardError,
       .arguments = {"in.trs"},
       .expectedOutput = kExampleOutput},
      {.name = "success into a file",
       .closed = Closed::StandardError,
       .arguments = {"in.trs", "-o", "out.trs"},
       .outputFile = kExampleOutput},
      {.name = "help",
       .closed = Closed::StandardError,
       .arguments = {"-h"},
       .expectedOutput = help},
      {.name = "missing input",
       .closed = Closed::StandardError,
       .arguments = {"missing.trs", "-o", "out.trs"},
       .status = 1},
      {.name = "malformed input",
       .closed = Closed::StandardError,
       .arguments = {"bad.trs", "-o", "out.trs"},
       .status = 1},
      {.name = "wrong command line",
       .closed = Closed::StandardError,
       .arguments = {"in.trs", "extra"},
       .status = 1},
      {.name = "unwritable output",
       .closed = Closed::StandardError,
       .arguments = {"in.trs", "-o", "/dev/full"},
       .status = 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("out.trs", kOldOutput);
    ChildOptions o = options(c.arguments);
    const bool stdoutClosed = c.closed == Closed::StandardOutput;
    (stdoutClosed ? o.standardOutput : o.standardError) = Redirect::closed();
    const ChildResult result = test::runChild(o);
    if (stdoutClosed) {
      EXPECT_EQ(result.standardError, c.expectedOutput);
    } else {
      EXPECT_EQ(result.standardOutput, c.expectedOutput);
    }
    expectExit(result, c.status);
    EXPECT_TRUE(sameText(dir_.read("out.trs"), c.outputFile.value_or(kOldOutput)));
  }
}

TEST_F(FaultTest, QuitWhileTheInputIsReadSlowly) {
  fs::remove(dir_.path("in.trs"));
  SlowPipe input(dir_.path("in.trs"));
  ChildProcess child(options({"in.trs"}));
  for (const std::string chunk : {"(COMMENT a)\n(QUIB 3", " 1)\n", "(FOO x)\n"}) {
    input.send(chunk);
    ASSERT_EQ(::kill(child.pid(), SIGQUIT), 0);
    // One at a time: two pending quit signals would count as one.
    ASSERT_TRUE(eventually([&] { return !pending(child.pid(), SIGQUIT); }));
  }
  input.close();
  const ChildResult result = child.wait();
  EXPECT_EQ(result.standardOutput, kExampleOutput);
  EXPECT_EQ(result.standardError, kQuitLine + kQuitLine + kQuitLine);
  expectExit(result, 0);
}

TEST_F(FaultTest, InterruptWhileTheInputIsReadSlowly) {
  const struct {
    const char *name;
    std::optional<std::string> oldOutput;
  } cases[] = {{.name = "no output file yet", .oldOutput = std::nullopt},
               {.name = "existing output file", .oldOutput = kOldOutput}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_.path("in.trs"));
    fs::remove(dir_.path("out.trs"));
    if (c.oldOutput)
      dir_.write("out.trs", *c.oldOutput);
    SlowPipe input(dir_.path("in.trs"));
    ChildProcess child(options({"in.trs", "-o", "out.trs"}));
    input.send("(COMMENT a)\n(QUIB");
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    // The pipe stays open: only the interrupt can end the run.
    const ChildResult result = child.wait();
    EXPECT_TRUE(result.signalled());
    EXPECT_EQ(result.signal(), SIGINT);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(exists("out.trs"), c.oldOutput.has_value());
    if (c.oldOutput) {
      EXPECT_EQ(dir_.read("out.trs"), *c.oldOutput);
    }
  }
}

TEST_F(FaultTest, InterruptWhileTheOutputWaitsForItsReader) {
  // The interrupt cuts a write short after part of a block went out. On
  // standard output the final flush writes what the stream still holds, and
  // only that; an output file keeps what had reached it. Either way the
  // reader gets the start of the output, no byte twice. Declarations printed
  // as they stand in the text reach the stream in long stretches; those that
  // the printer lays out anew, in the printer's chunks.
  std::string standing;
  std::string laidOut;
  for (int i = 0; i < 100000; ++i) {
    standing += "(A " + std::to_string(1000000 + i) + ")\n";
    laidOut += "(A  " + std::to_string(1000000 + i) + ")\n";
  }
  dir_.write("standing.trs", standing);
  dir_.write("laid-out.trs", laidOut);
  const std::string expected = test::runChild(options({"standing.trs"})).standardOutput;
  ASSERT_EQ(test::runChild(options({"laid-out.trs"})).standardOutput, expected);
  const struct {
    const char *name;
    std::string input;
    bool toFile;
    std::size_t taken; // read from the full pipe before the interrupt
  } cases[] = {
      {.name = "standard output, laid out, half a block taken",
       .input = "laid-out.trs",
       .toFile = false,
       .taken = 4096},
      {.name = "standard output, laid out, a block and a half taken",
       .input = "laid-out.trs",
       .toFile = false,
       .taken = 12288},
      {.name = "standard output, as it stands, half a block taken",
       .input = "standing.trs",
       .toFile = false,
       .taken = 4096},
      {.name = "output file, laid out, half a block taken",
       .input = "laid-out.trs",
       .toFile = true,
       .taken = 4096},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_.path("fifo"));
    ASSERT_EQ(::mkfifo(dir_.path("fifo").c_str(), 0600), 0);
    const int reader = ::open(dir_.path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ChildOptions o = options({c.input});
    if (c.toFile)
      o.arguments.insert(o.arguments.end(), {"-o", "fifo"});
    else
      o.standardOutput = Redirect::file(dir_.path("fifo"));
    ChildProcess child(o);
    const auto waitingForRoom = [&] {
      return bytesWaiting(reader) == capacity && test::sleeping(child.pid());
    };
    ASSERT_TRUE(eventually(waitingForRoom));
    std::string received(c.taken, '\0');
    ASSERT_EQ(::read(reader, received.data(), c.taken), static_cast<ssize_t>(c.taken));
    // The run fills the room made and waits again, in the middle of a block.
    ASSERT_TRUE(eventually(waitingForRoom));
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    // Taken while the pipe is still full, the signal cuts the write short;
    // room made sooner would let the write end first.
    ASSERT_TRUE(
        eventually([&] { return !pending(child.pid(), SIGINT) || test::ended(child.pid()); }));
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    char chunk[65536];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
    ::close(reader);

    const ChildResult result = child.wait();
    EXPECT_TRUE(result.signalled());
    EXPECT_EQ(result.signal(), SIGINT);
    EXPECT_EQ(result.standardError, "");
    EXPECT_GE(received.size(), static_cast<std::size_t>(capacity) + c.taken);
    EXPECT_LT(received.size(), expected.size());
    EXPECT_TRUE(sameText(received, expected.substr(0, received.size())));
  }
}

TEST_F(FaultTest, QuitWithStandardErrorClosedLeavesTheOutputFileAlone) {
  // The output file must not take the place of the closed standard error: the
  // quit line would be written into it.
  const std::string comment = commentOfOutputLength(300000);
  dir_.write("big.trs", comment);
  ASSERT_EQ(::mkfifo(dir_.path("fifo").c_str(), 0600), 0);
  const int reader = ::open(dir_.path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ChildOptions o = options({"big.trs", "-o", "fifo"});
  o.standardError = Redirect::closed();
  ChildProcess child(o);

  std::string received;
  char chunk[65536];
  auto drain = [&] {
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
  };
  // Stopped while it writes, with room made in the pipe, the run takes the
  // quit signal first when it goes on.
  ASSERT_TRUE(eventually([&] { return bytesWaiting(reader) > 0; }));
  ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid(), &status, WUNTRACED), child.pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  drain();
  ASSERT_EQ(::kill(child.pid(), SIGQUIT), 0);
  ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
  ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
  drain();
  ::close(reader);

  const ChildResult result = child.wait();
  EXPECT_EQ(result.standardOutput, "");
  expectExit(result, 0);
  EXPECT_TRUE(sameText(received, outputOfComment(comment)));
}

TEST_F(FaultTest, InputRenamedOverWhileItIsRead) {
  // The run reads the file it opened; a file renamed over the path meanwhile
  // is not seen. The run is stopped while it has the file open, if it is
  // caught at it; either way the result is the old file's.
  const std::string comment = commentOfOutputLength(16 << 20);
  const std::string replacement = "(FOO replaced)";
  for (int attempt = 0; attempt < 3; ++attempt) {
    dir_.write("big.trs", comment);
    dir_.write("new.trs", replacement);
    fs::remove(dir_.path("out.trs"));
    ChildProcess child(options({"big.trs", "-o", "out.trs"}));
    const fs::path input = dir_.path("big.trs");
    bool caught = false;
    bool renamed = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !renamed && std::chrono::steady_clock::now() < deadline && !exists("out.trs");) {
      if (!hasOpen(child.pid(), input))
        continue;
      ::kill(child.pid(), SIGSTOP);
      int status = 0;
      ::waitpid(child.pid(), &status, WUNTRACED);
      caught = hasOpen(child.pid(), input);
      fs::rename(dir_.path("new.trs"), input);
      renamed = true;
      ::kill(child.pid(), SIGCONT);
    }
    const ChildResult result = child.wait();
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    expectExit(result, 0);
    EXPECT_TRUE(sameText(dir_.read("out.trs"), outputOfComment(comment)));
    if (caught)
      break;
  }
}

TEST_F(FaultTest, ReferencedFileRenamedOverBetweenRuns) {
  const ChildResult first = test::runChild(options({"in.trs"}));
  EXPECT_EQ(first.standardOutput, kExampleOutput);
  dir_.write("new.trs", "(BAZ new)");
  fs::rename(dir_.path("new.trs"), dir_.path("3.trs"));
  const ChildResult second = test::runChild(options({"in.trs"}));
  EXPECT_EQ(second.standardOutput,
            "(COMMENT a)\n(COMMENT QUIB 3 1)\n(BAZ new)\n(QUIB 9)\n(FOO y)\n(FOO x)\n\n");
  for (const auto &result : {first, second}) {
    EXPECT_EQ(result.standardError, "");
    expectExit(result, 0);
  }
}

} // namespace
} // namespace quib
