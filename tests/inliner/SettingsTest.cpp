// getSettings through the real streams and argument files on disk.
#include "inliner/Settings.h"

#include "TempDir.h"
#include "cli/MessageFailure.h"
#include "stream/ExitRequest.h"
#include "stream/FileInput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quib {
namespace {

/// One run of getSettings with standard output and standard error in files.
struct RunResult {
  // Set when getSettings returns; `exitStatus` is set instead when it asks for an exit. Any other
  // exception leaves run() and no RunResult comes back.
  std::optional<Settings> settings;
  std::optional<int> exitStatus;
  std::string standardOutput;
  std::string standardError;
};

class SettingsTest : public testing::Test {
protected:
  // Both files are truncated at the start, so a run never sees the output of the one before. After
  // an exception they stay on disk, where a test can still read them.
  RunResult run(std::string programName, std::vector<std::string> arguments) {
    const int out = ::open(dir.path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(dir.path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    RunResult result;
    {
      // The streams live in an inner block so that they are gone before their descriptors are
      // closed and the files are read.
      OutputStream standardOutput(out, "<stdout>", FailedStream::StandardOutput, *utf8);
      ErrorStream standardError(err, *utf8);
      Streams streams{*utf8, standardOutput, standardError, openFiles};
      Process process{std::move(programName), std::move(arguments), streams};
      try {
        result.settings = getSettings(process);
      } catch (const ExitRequest &request) {
        result.exitStatus = request.status;
      }
      // Also reached after an ExitRequest, the way --help ends, so that buffered help text is in
      // the file before it is read back.
      standardOutput.flush();
    }
    ::close(out);
    ::close(err);
    result.standardOutput = dir.read("stdout");
    result.standardError = dir.read("stderr");
    return result;
  }

  // Named outright, so the tests do not depend on the locale they run in. The streams of each run
  // refer to it, so it has to outlive them.
  std::unique_ptr<Codec> utf8 = Codec::forCodesetName("UTF-8");
  OpenFiles openFiles;
  test::TempDir dir;
};

TEST_F(SettingsTest, HelpErrorOrSettings) {
  const RunResult help = run("tool", {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.standardOutput.substr(0, 44), "Inlines QUIB problems\n\ntool [OPTIONS] FILE\n\n");
  // Lengths of the lines, each followed by 1 for its newline. The first six terms make the 44
  // characters compared above; lines of 13, 62, 59 and 41 characters bring the total to 223.
  EXPECT_EQ(help.standardOutput.size(),
            21 + 1 + 1 + 19 + 1 + 1 + 13 + 1 + 62 + 1 + 59 + 1 + 41 + 1);
  EXPECT_EQ(help.standardError, "");

  // The bad flag wins over the request for help, although -h comes first.
  const RunResult error = run("tool", {"-h", "-x"});
  EXPECT_EQ(error.exitStatus, 1);
  EXPECT_EQ(error.standardOutput, "");
  EXPECT_EQ(error.standardError, "Unknown flag: -x\n");

  const RunResult settings = run("tool", {"in.trs", "-o", "out.trs"});
  ASSERT_TRUE(settings.settings);
  EXPECT_EQ(settings.settings->input, "in.trs");
  // No -d was given, so this is the default.
  EXPECT_EQ(settings.settings->database, ".");
  EXPECT_EQ(settings.settings->output, "out.trs");
  EXPECT_EQ(settings.standardOutput + settings.standardError, "");
}

TEST_F(SettingsTest, UndecodableBytesLeaveTheNameButStopAMessage) {
  // The undecodable byte is dropped from the program name, so the usage line reads "tool" and the
  // same 44 characters match.
  const RunResult help = run("to\xFFol", {"-h"});
  EXPECT_EQ(help.standardOutput.substr(0, 44), "Inlines QUIB problems\n\ntool [OPTIONS] FILE\n\n");
  // A message shows the argument as typed: its write fails at the byte.
  try {
    (void)run("tool", {"a", "b\xFF.trs"});
    ADD_FAILURE() << "no failure raised";
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.message(*utf8), "<stderr>: hPutChar: invalid argument (invalid character)");
  }
  // What came before the byte was already written; ".trs" and the newline are missing. It is read
  // from disk because run() threw.
  EXPECT_EQ(dir.read("stderr"), "Unhandled argument, expected at most 1: b");
  // The value itself keeps its bytes.
  const RunResult settings = run("tool", {"-d\xFF", "in\xFE"});
  ASSERT_TRUE(settings.settings);
  EXPECT_EQ(settings.settings->database, "\xFF");
  EXPECT_EQ(settings.settings->input, "in\xFE");
}

TEST_F(SettingsTest, ArgumentFilesOnDisk) {
  std::filesystem::create_directory(dir.path("sub"));
  // A line is one argument, so "probs dir" keeps its space. "@sub/more" is looked up beside the
  // file that names it, not in the working directory. Only the newline ends a line, so the
  // carriage return stays behind -o and becomes its value.
  dir.write("args", "-d\nprobs dir\n@sub/more\n-o\r\n");
  dir.write("sub/more", "in\xC3\xA9.trs\n");
  const RunResult run1 = run("tool", {"@" + dir.path("args")});
  ASSERT_TRUE(run1.settings) << run1.standardError;
  EXPECT_EQ(run1.settings->database, "probs dir");
  EXPECT_EQ(run1.settings->input, "in\xC3\xA9.trs");
  EXPECT_EQ(run1.settings->output, "\r"); // -o with its tail
  // An empty line is a second positional argument.
  dir.write("empty-line", "a\n\n");
  const RunResult run2 = run("tool", {"@" + dir.path("empty-line")});
  EXPECT_EQ(run2.standardError, "Unhandled argument, expected at most 1: \n");

  // Under its absolute name first, then as "loop" from its own directory.
  dir.write("loop", "@loop\n");
  try {
    (void)run("tool", {"@" + dir.path("loop")});
    ADD_FAILURE();
  } catch (const MessageFailure &failure) {
    // The absolute name and "loop" count as different names, so the cycle is noticed only when
    // "loop" comes up a second time, and the chain shows three entries.
    EXPECT_EQ(failure.message, "Argument files refer to each other in a cycle:\n  " +
                                   dir.path("loop") + "\n  loop\n  loop");
  }
  try {
    (void)run("tool", {"@no-such-argument-file"});
    ADD_FAILURE();
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.message(*utf8),
              "./no-such-argument-file: openFile: does not exist (No such file or directory)");
  }
  // Unlike the command line, where "-d\xFF" keeps its raw byte, the text of an argument file must
  // decode.
  dir.write("bad", "a\xFF\n");
  try {
    (void)run("tool", {"@" + dir.path("bad")});
    ADD_FAILURE();
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.message(*utf8),
              dir.path("bad") + ": hGetContents: invalid argument (invalid byte sequence)");
  }
}

} // namespace
} // namespace quib
