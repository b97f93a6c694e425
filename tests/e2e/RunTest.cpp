// Whole runs of the built executable: files in a fresh directory, a command line,
// and what the run leaves on its streams, in its status and in the files.
#include "ChildProcess.h"
#include "TempDir.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quib {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::kExample;
using test::kExampleOutput;
using test::kProgram;
using test::Redirect;

// Builds both the input and the expected output of the large file case from the same count, so the
// two stay in step. A count of zero gives an empty string.
std::string repeated(const std::string &text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

// A problem whose output is `length` bytes: one comment padded to size.
std::string commentOfOutputLength(std::size_t length) {
  // "(COMMENT " + text + ")\n" + "\n"
  return "(COMMENT " + std::string(length - 12, 'a') + ")";
}

// One run: what it is given and what it must leave. The defaults describe a silent success, so a
// row that omits `expectedOutput`, `expectedError` or `status` still asserts empty streams and
// status 0. The rows in `cases()` use designated initializers, which must follow the declaration
// order, so moving a field here breaks the rows that name it.
struct Case {
  // Becomes the last part of the GoogleTest name, so it must be unique in the table and consist of
  // ASCII letters, digits or underscores.
  std::string name;
  // What the run is given.
  std::vector<std::pair<std::string, std::string>> files = {}; // path -> content
  // Named pipes created before the run. The test opens neither end, so a run that opens one for
  // output finds no reader, which is the failure `OutputFifoWithoutReader` expects.
  std::vector<std::string> fifos = {};
  // Passed as `LC_ALL`, which decides how the run decodes its input. The same byte order mark
  // gives a parse error at column 1 under UTF-8 but an invalid byte sequence under "C".
  std::string locale = "C.UTF-8";
  // When a row redirects this to a device or a broken pipe, its `expectedOutput` stays empty,
  // since the output doesn't come back to the test.
  Redirect standardOutput = Redirect::capture();
  // The words after the program name; the name itself is set apart from them in the test body.
  std::vector<std::string> arguments = {};
  // What it leaves.
  std::string expectedOutput = {};
  // Compared as a whole, so an additional line on standard error fails the case even when the
  // status is right.
  std::string expectedError = {};
  int status = 0;
  /// Files afterwards: content, or nullopt for a file that must not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> filesAfter = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Case`. Without it a failure would show the parameter as raw bytes instead of the case name.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// GoogleTest builds a new fixture object for each parameter, so a case starts in its own directory
// and can't see files left by another.
class RunTest : public ::testing::TestWithParam<Case> {
protected:
  test::TempDir dir_;
};

// Carries out one `Case`: lay out the files and pipes, run the executable among them, then compare
// streams, status and files. The setup must be complete before the child starts, and the
// comparisons are non-fatal so that one failing case shows all its differences at once.
TEST_P(RunTest, StreamsStatusAndFiles) {
  const Case &c = GetParam();
  for (const auto &[path, content] : c.files)
    dir_.write(path, content);
  // Fatal, because without the pipe the run would create a regular file of that name and the case
  // would test something else.
  for (const auto &fifo : c.fifos)
    ASSERT_EQ(mkfifo(dir_.path(fifo).c_str(), 0600), 0);

  ChildOptions options;
  options.program = QUIB_EXECUTABLE;
  // The executable is started by its build path but told this name. The expected messages begin
  // with the same constant, so they don't depend on where the build lives.
  options.argv0 = kProgram;
  options.arguments = c.arguments;
  // Relative names in the arguments resolve here, and so do the default database paths, such as
  // `./7.trs` in the messages.
  options.workingDirectory = dir_.path("");
  options.environment = {{"LC_ALL", c.locale}};
  options.standardOutput = c.standardOutput;
  const auto result = test::runChild(options);

  EXPECT_EQ(result.standardOutput, c.expectedOutput);
  EXPECT_EQ(result.standardError, c.expectedError);
  // Separates a normal exit from death by signal. `StandardOutputClosedPipe` relies on this: its
  // 20000 bytes go to a pipe nobody reads, and the run must still exit with status 0 rather than
  // be ended by SIGPIPE.
  EXPECT_TRUE(result.exited());
  EXPECT_EQ(result.exitStatus(), c.status);
  // Checks just the paths the row lists; a file left behind under another name goes unnoticed
  // unless the row names it.
  for (const auto &[path, content] : c.filesAfter) {
    // An empty optional demands that the file is absent, which differs from an empty string, which
    // demands an existing file without content.
    if (content)
      EXPECT_EQ(dir_.read(path), *content) << path;
    else
      EXPECT_FALSE(fs::exists(dir_.path(path))) << path;
  }
}

// Builds the table that `RunTest` is instantiated with. The local values below are shared by
// several rows, so a change to one alters both what those runs are given and what they are
// expected to leave.
std::vector<Case> cases() {
  // Appends to a copy of the worked example, leaving the shared `kExample` as it is. The additions
  // are written after the example's own files.
  auto withFiles = [](std::vector<std::pair<std::string, std::string>> extra) {
    auto files = kExample;
    files.insert(files.end(), extra.begin(), extra.end());
    return files;
  };
  // Planted as `out.trs` ahead of runs that must fail early. Finding it unchanged afterwards shows
  // that the output was not opened for writing, since that would have truncated it.
  const std::string oldOutput = "old content\n";
  // More than two blocks of 8192 bytes, so on a full device the failure comes while output is
  // still being produced and is reported as `commitBuffer`.
  const std::string big = commentOfOutputLength(20000);
  // Fits within one block, so nothing is written until the end: a full device then shows up as
  // `hClose` for an output file and goes unreported on standard output, with status 0.
  const std::string small = commentOfOutputLength(100);
  // Sizes the result of `LargeOutputToFile`. A reference yields 17 bytes of comment line and 55
  // bytes for the `(X ...)` line, so 3000 of them and the final newline make 216001 bytes, well
  // over a single block.
  const std::string line = std::string(50, 'x');
  // Some expected texts follow from small rules. Numbers lose leading zeros, so `(QUIB 007)` reads
  // `7.trs`. Comments in a referenced file are dropped, so `2.trs` adds just `(B b)`, once per
  // mention. References inside a referenced file are laid out anew but not followed: `(QUIB
  // 04\n1)` becomes `(QUIB 4 1)`. A successful result ends with an extra newline. Error columns
  // count from 1, so the eight characters of `(FOO bar` put the end of input at column 9.
  return {
      // The worked example, on standard output and into a file.
      {.name = "ExampleToStandardOutput",
       .files = kExample,
       .arguments = {"in.trs"},
       .expectedOutput = kExampleOutput},
      {.name = "ExampleToFile",
       .files = kExample,
       .arguments = {"in.trs", "-o", "out.trs"},
       .filesAfter = {{"out.trs", kExampleOutput}}},
      // Where referenced files are looked for.
      {.name = "DatabaseEmpty",
       .files = {{"in.trs", "(QUIB 7)"}, {"7.trs", "(A here)"}},
       .arguments = {"in.trs", "-d", ""},
       .expectedOutput = "(COMMENT QUIB 7)\n(A here)\n\n"},
      {.name = "DatabaseWithTrailingSlash",
       .files = {{"in.trs", "(QUIB 007)"}, {"probs/7.trs", "(A there)"}},
       .arguments = {"in.trs", "--database=probs/"},
       .expectedOutput = "(COMMENT QUIB 7)\n(A there)\n\n"},
      {.name = "DatabaseMissingFileNamesJoinedPath",
       .files = {{"in.trs", "(QUIB 7)"}},
       .arguments = {"in.trs", "-d", "probs//"},
       .expectedError =
           kProgram + ": probs//7.trs: openFile: does not exist (No such file or directory)\n",
       .status = 1},
      {.name = "DefaultDatabaseMissingFile",
       .files = {{"in.trs", "(QUIB 7)"}},
       .arguments = {"in.trs"},
       .expectedError =
           kProgram + ": ./7.trs: openFile: does not exist (No such file or directory)\n",
       .status = 1},
      // What a reference brings in.
      {.name = "RepeatedNumberReadTwice",
       .files = {{"in.trs", "(QUIB 2 2)"}, {"2.trs", "(COMMENT two)(B b)"}},
       .arguments = {"in.trs"},
       .expectedOutput = "(COMMENT QUIB 2 2)\n(B b)\n(B b)\n\n"},
      {.name = "ReferencedFileOfCommentsOnly",
       .files = {{"in.trs", "(QUIB 5)(Z z)"}, {"5.trs", "(COMMENT a)\n(COMMENT b)"}},
       .arguments = {"in.trs"},
       .expectedOutput = "(COMMENT QUIB 5)\n(Z z)\n\n"},
      {.name = "ReferencesInsideReferencedFilesKept",
       .files = {{"in.trs", "(QUIB 4)"}, {"4.trs", "(QUIB 4 in.trs)(QUIB  04\n1)"}},
       .arguments = {"in.trs"},
       .expectedOutput = "(COMMENT QUIB 4)\n(QUIB 4 in.trs)\n(QUIB 4 1)\n\n"},
      {.name = "NoReferenceLayoutOnly",
       .files = {{"in.trs", "(FOO   x)"}},
       .arguments = {"in.trs"},
       .expectedOutput = "(FOO x)\n\n"},
      {.name = "DashIsAFileName",
       .files = {{"-", "(A a)"}},
       .arguments = {"-"},
       .expectedOutput = "(A a)\n\n"},
      {.name = "CarriageReturnsKeptInsideContentOnly",
       .files = {{"in.trs", "(A a)\r\n(FOO a\r\nb)\r\n"}},
       .arguments = {"in.trs"},
       .expectedOutput = "(A a)\n(FOO a\r\nb)\n\n"},
      {.name = "HelpText",
       .arguments = {"--help"},
       .expectedOutput = "Inlines QUIB problems\n\nquib-inline [OPTIONS] FILE\n\nCommon flags:\n"
                         "  -d --database=DIR  Directory of QUIB problems (default = ./)\n"
                         "  -o --output=FILE   Output file (default output to stdout)\n"
                         "  -h --help          Display help message\n"},
      {.name = "ArgumentFile",
       .files = {{"opts", "-d\nprobs\n"}, {"in.trs", "(QUIB 1)"}, {"probs/1.trs", "(P p)"}},
       .arguments = {"@opts", "in.trs"},
       .expectedOutput = "(COMMENT QUIB 1)\n(P p)\n\n"},
      {.name = "MissingArgumentFile",
       .arguments = {"@args", "in.trs"},
       .expectedError =
           kProgram + ": ./args: openFile: does not exist (No such file or directory)\n",
       .status = 1},
      {.name = "EmptyInput",
       .files = {{"in.trs", ""}},
       .arguments = {"in.trs"},
       .expectedError = "following error occured:\n\"in.trs\" (line 1, column 1):\n"
                        "unexpected end of input\nexpecting white space or \"(\"\n",
       .status = 1},
      {.name = "ByteOrderMarkUnderUtf8",
       .files = {{"in.trs", "\xef\xbb\xbf(A a)"}},
       .arguments = {"in.trs"},
       .expectedError = "following error occured:\n\"in.trs\" (line 1, column 1):\n"
                        "unexpected \"\\65279\"\nexpecting white space or \"(\"\n",
       .status = 1},
      {.name = "ByteOrderMarkUnderAscii",
       .files = {{"in.trs", "\xef\xbb\xbf(A a)"}},
       .locale = "C",
       .arguments = {"in.trs"},
       .expectedError =
           kProgram + ": in.trs: hGetContents: invalid argument (invalid byte sequence)\n",
       .status = 1},
      {.name = "UnencodableNameInReport",
       .files = {{"b\xff.trs", "(FOO bar"}},
       .arguments = {"b\xff.trs"},
       .expectedError = "following error occured:\n\"b" + kProgram +
                        ": <stderr>: hPutChar: invalid argument (invalid character)\n",
       .status = 1},
      {.name = "UnencodableNameInReportLine",
       .arguments = {"n\xffo.trs"},
       .expectedError =
           kProgram + ": no.trs: openFile: does not exist (No such file or directory)\n",
       .status = 1},
      // Failures while reading stop the run before the output is touched.
      {.name = "MissingInput",
       .files = {{"out.trs", oldOutput}},
       .arguments = {"in.trs", "-o", "out.trs"},
       .expectedError =
           kProgram + ": in.trs: openFile: does not exist (No such file or directory)\n",
       .status = 1,
       .filesAfter = {{"out.trs", oldOutput}}},
      {.name = "MalformedInput",
       .files = {{"in.trs", "(FOO bar"}},
       .arguments = {"in.trs", "-o", "out.trs"},
       .expectedError = "following error occured:\n\"in.trs\" (line 1, column 9):\n"
                        "unexpected end of input\nexpecting \"(\" or \")\"\n",
       .status = 1,
       .filesAfter = {{"out.trs", std::nullopt}}},
      {.name = "MalformedReferencedFileStopsLaterReads",
       .files = {{"in.trs", "(QUIB 7 8)"}, {"7.trs", "(A a) x"}, {"out.trs", oldOutput}},
       .arguments = {"in.trs", "-o", "out.trs"},
       .expectedError = "following error occured:\n\"./7.trs\" (line 1, column 7):\n"
                        "unexpected 'x'\nexpecting space, \"(\" or end of input\n",
       .status = 1,
       .filesAfter = {{"out.trs", oldOutput}}},
      {.name = "MissingReferencedFileLeavesOutputAlone",
       .files = withFiles({{"out.trs", oldOutput}}),
       .arguments = {"in.trs", "-o", "out.trs", "-d", "nowhere"},
       .expectedError =
           kProgram + ": nowhere/3.trs: openFile: does not exist (No such file or directory)\n",
       .status = 1,
       .filesAfter = {{"out.trs", oldOutput}}},
      {.name = "WrongCommandLineLeavesOutputAlone",
       .files = {{"in.trs", "(A a)"}, {"out.trs", oldOutput}},
       .arguments = {"in.trs", "-o", "out.trs", "extra"},
       .expectedError = "Unhandled argument, expected at most 1: extra\n",
       .status = 1,
       .filesAfter = {{"out.trs", oldOutput}}},
      {.name = "UndecodableInputUnderAscii",
       .files = {{"in.trs", "(A \xc3\xa9)"}},
       .locale = "C",
       .arguments = {"in.trs"},
       .expectedError =
           kProgram + ": in.trs: hGetContents: invalid argument (invalid byte sequence)\n",
       .status = 1},
      {.name = "ReportBeforeUndecodableByteWins",
       .files = {{"in.trs", "(A a) x \xff"}},
       .arguments = {"in.trs"},
       .expectedError = "following error occured:\n\"in.trs\" (line 1, column 7):\n"
                        "unexpected 'x'\nexpecting space, \"(\" or end of input\n",
       .status = 1},
      // The output may name a file that the run reads.
      {.name = "OutputOverwritesInput",
       .files = kExample,
       .arguments = {"in.trs", "-o", "in.trs"},
       .filesAfter = {{"in.trs", kExampleOutput}}},
      {.name = "OutputOverwritesReferencedFile",
       .files = kExample,
       .arguments = {"in.trs", "-o", "3.trs"},
       .filesAfter = {{"3.trs", kExampleOutput}}},
      // Failures of the output.
      {.name = "OutputInMissingDirectory",
       .files = kExample,
       .arguments = {"in.trs", "-o", "out/x.trs"},
       .expectedError =
           kProgram + ": out/x.trs: openFile: does not exist (No such file or directory)\n",
       .status = 1},
      {.name = "OutputIsDirectory",
       .files = withFiles({{"probs/9.trs", "(A a)"}}),
       .arguments = {"in.trs", "-o", "probs"},
       .expectedError = kProgram + ": probs: openFile: inappropriate type (Is a directory)\n",
       .status = 1},
      {.name = "OutputFifoWithoutReader",
       .files = kExample,
       .fifos = {"fifo"},
       .arguments = {"in.trs", "-o", "fifo"},
       .expectedError = kProgram + ": fifo: openFile: does not exist (No such device or address)\n",
       .status = 1},
      {.name = "OutputOnFullDiskSmall",
       .files = {{"in.trs", small}},
       .arguments = {"in.trs", "-o", "/dev/full"},
       .expectedError =
           kProgram + ": /dev/full: hClose: resource exhausted (No space left on device)\n",
       .status = 1},
      {.name = "OutputOnFullDiskLarge",
       .files = {{"in.trs", big}},
       .arguments = {"in.trs", "-o", "/dev/full"},
       .expectedError =
           kProgram + ": /dev/full: commitBuffer: resource exhausted (No space left on device)\n",
       .status = 1},
      {.name = "StandardOutputOnFullDiskSmall",
       .files = {{"in.trs", small}},
       .standardOutput = Redirect::file("/dev/full"),
       .arguments = {"in.trs"}},
      {.name = "StandardOutputOnFullDiskLarge",
       .files = {{"in.trs", big}},
       .standardOutput = Redirect::file("/dev/full"),
       .arguments = {"in.trs"},
       .expectedError =
           kProgram + ": <stdout>: commitBuffer: resource exhausted (No space left on device)\n",
       .status = 1},
      {.name = "StandardOutputClosedPipe",
       .files = {{"in.trs", big}},
       .standardOutput = Redirect::brokenPipe(),
       .arguments = {"in.trs"}},
      {.name = "LargeOutputToFile",
       .files = {{"in.trs", repeated("(QUIB 1)\n", 3000)}, {"1.trs", "(X " + line + ")"}},
       .arguments = {"in.trs", "-o", "out.trs"},
       .filesAfter = {{"out.trs", repeated("(COMMENT QUIB 1)\n(X " + line + ")\n", 3000) + "\n"}}},
  };
}

// The lambda names each instance after its row, so a single case can be picked with a filter such
// as `Runs/RunTest.StreamsStatusAndFiles/ExampleToFile` and adding a row doesn't rename the
// others, as numbering by position would.
INSTANTIATE_TEST_SUITE_P(Runs, RunTest, ::testing::ValuesIn(cases()),
                         [](const auto &param) { return param.param.name; });

} // namespace
} // namespace quib
