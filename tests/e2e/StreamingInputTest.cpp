// Runs of the built executable on inputs that are read only as far as the parse
// needs: endless devices and pipes, a huge file wrong at its start, argument
// files taken line by line; and runs that end by an interrupt during the parse
// or by memory running out inside GNU MP.
#include "ChildProcess.h"
#include "ChildState.h"
#include "TempDir.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quib {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildResult;
using test::kProgram;
using test::procField;
using test::readPosition;
using namespace std::chrono_literals;

const std::string kNotice = "following error occured:\n";

/// Runs the child to its end; `bytesRead` gets what it read in all (its
/// rchar), taken after it has ended and before it is collected.
ChildResult runCountingReads(const ChildOptions &options, std::uint64_t &bytesRead) {
  ChildProcess child(options);
  siginfo_t info{};
  EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
  bytesRead = procField(child.pid(), "io", "rchar").value_or(~std::uint64_t{0});
  return child.wait();
}

void expectExit(const ChildResult &result, int status) {
  EXPECT_TRUE(result.exited()) << "ended by signal " << result.signal();
  EXPECT_EQ(result.exitStatus(), status);
}

/// Writes "(A a)\n" and then "?" for ever into a named pipe, until told to stop.
class EndlessWriter {
public:
  explicit EndlessWriter(const std::string &path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Reading and writing, non-blocking: the child's open finds a writer, and
    // the writer never blocks, so it sees the request to stop.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
    thread_ = std::thread([this] {
      EXPECT_EQ(::write(fd_, "(A a)\n", 6), 6);
      const std::string chunk(4096, '?');
      while (!stop_)
        if (::write(fd_, chunk.data(), chunk.size()) < 0)
          std::this_thread::sleep_for(1ms); // full: the reader has not taken it yet
    });
  }
  ~EndlessWriter() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  EndlessWriter(const EndlessWriter &) = delete;
  EndlessWriter &operator=(const EndlessWriter &) = delete;

private:
  int fd_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

class StreamingInputTest : public testing::Test {
protected:
  ChildOptions options(std::vector<std::string> arguments) const {
    ChildOptions o = test::toolRun(dir_.path(""), std::move(arguments));
    o.timeout = 20s; // an input read to its end would never end the run
    return o;
  }

  test::TempDir dir_;
};

TEST_F(StreamingInputTest, EndlessAndHugeInputsEndAtTheirFirstMalformedDeclaration) {
  // Each is wrong within its first bytes: the report comes at once, after
  // reading a few pieces at most.
  ASSERT_EQ(::symlink("/dev/full", dir_.path("full").c_str()), 0);
  // A sparse file of 4 GiB: "x" and then nothing but zeros.
  {
    std::ofstream huge(dir_.path("huge.trs"), std::ios::binary);
    huge << "x";
  }
  fs::resize_file(dir_.path("huge.trs"), std::uintmax_t{4} << 30);
  const EndlessWriter writer(dir_.path("fifo"));

  const std::string startOfText = " (line 1, column 1):\nunexpected \"\\NUL\"\n"
                                  "expecting white space or \"(\"\n";
  const struct {
    std::string input;
    std::string report;
  } cases[] = {
      {"/dev/zero", "\"/dev/zero\"" + startOfText},
      {"full", "\"full\"" + startOfText},
      {"huge.trs", "\"huge.trs\" (line 1, column 1):\nunexpected \"x\"\n"
                   "expecting white space or \"(\"\n"},
      {"fifo", "\"fifo\" (line 2, column 1):\nunexpected '?'\n"
               "expecting space, \"(\" or end of input\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    std::uint64_t bytesRead = 0;
    const ChildResult result = runCountingReads(options({c.input}), bytesRead);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, kNotice + c.report);
    expectExit(result, 1);
    EXPECT_LT(bytesRead, std::uint64_t{4} << 20) << "the program, its libraries and one piece";
  }
}

TEST_F(StreamingInputTest, ArgumentFilesAreTakenLineByLine) {
  // A line is expanded, with its own checks and failures, before the next
  // line is decoded; a line that does not decode is never taken.
  const std::string badByte = "./args: hGetContents: invalid argument (invalid byte sequence)";
  const struct {
    const char *name;
    std::string args;
    std::string failure;
  } cases[] = {
      {"a reference to the directory, then a bad byte", "@\n\xFF\n",
       ".: openFile: inappropriate type (is a directory)"},
      {"a name ending in a carriage return, then bad bytes", "@args.txt\r\n\xFF\xFE\n",
       "./args.txt\r: openFile: does not exist (No such file or directory)"},
      {"a bad byte on the line after an argument", "in.trs\n\xFF\n", badByte},
      {"a bad byte inside a reference", "@a\xFF\n", badByte},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("args", c.args);
    const ChildResult result = test::runChild(options({"@args"}));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, kProgram + ": " + c.failure + "\n");
    expectExit(result, 1);
  }
}

TEST_F(StreamingInputTest, AnInterruptEndsTheRunDuringTheParse) {
  // Caught while its text is still arriving, the parse must take the
  // interrupt, well before its end.
  std::string text;
  while (text.size() < (32u << 20))
    text += "(A a)\n(B b)\n(COMMENT c)\n";
  dir_.write("large.trs", text);
  const fs::path input = dir_.path("large.trs");
  for (int attempt = 0; attempt < 3; ++attempt) {
    ChildProcess child(options({"large.trs", "-o", "out.trs"}));
    std::optional<std::uint64_t> position;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline && position.value_or(0) == 0;)
      position = readPosition(child.pid(), input);
    ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid(), &status, WUNTRACED), child.pid());
    position = readPosition(child.pid(), input);
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
    const ChildResult result = child.wait();
    if (!position || *position == text.size())
      continue; // not caught in the parse: try again
    EXPECT_TRUE(result.signalled());
    EXPECT_EQ(result.signal(), SIGINT);
    EXPECT_EQ(result.standardOutput + result.standardError, "");
    EXPECT_FALSE(fs::exists(dir_.path("out.trs")));
    return;
  }
  ADD_FAILURE() << "the parse was never caught while it read";
}

TEST_F(StreamingInputTest, MemoryRunningOutInsideGnuMpEndsTheRunWithItsLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot start within a small address space";
#endif
  // A number of a million digits is converted by GNU MP, which cannot get the
  // memory under a small limit of the address space.
  dir_.write("big.trs", "(QUIB 1" + std::string(1'000'000, '7') + ")");
  ChildOptions o = options({});
  o.program = "/bin/sh";
  o.argv0 = std::nullopt;
  o.arguments = {"-c", "ulimit -v 12000 && exec \"$0\" big.trs", QUIB_EXECUTABLE};
  const ChildResult result = test::runChild(o);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, kProgram + ": out of memory\n");
  expectExit(result, 1);
}

} // namespace
} // namespace quib
