// Whole runs of the built executable: files in a fresh directory, a command line,
// and what the run leaves on its streams, in its status and in the files.
#include "ChildProcess.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

struct Case {
  std::string name = {};
  std::vector<std::pair<std::string, std::string>> files = {}; // path -> content
  std::vector<std::string> arguments = {};
  std::string expectedOutput = {};
  std::string expectedError = {};
  int status = 0;
  /// Files afterwards: content, or nullopt for a file that must not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> filesAfter = {};
  std::vector<std::string> fifos = {};
  Redirect standardOutput = Redirect::capture();
  std::string locale = "C.UTF-8";
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RunTest : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quib-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(RunTest, StreamsStatusAndFiles) {
  const Case &c = GetParam();
  for (const auto &[path, content] : c.files) {
    fs::create_directories((dir_ / path).parent_path());
    std::ofstream(dir_ / path, std::ios::binary) << content;
  }
  for (const auto &fifo : c.fifos)
    ASSERT_EQ(mkfifo((dir_ / fifo).c_str(), 0600), 0);

  ChildOptions options;
  options.program = QUIB_EXECUTABLE;
  options.argv0 = kProgram;
  options.arguments = c.arguments;
  options.workingDirectory = dir_.string();
  options.environment = {{"LC_ALL", c.locale}};
  options.standardOutput = c.standardOutput;
  const auto result = test::runChild(options);

  EXPECT_EQ(result.standardOutput, c.expectedOutput);
  EXPECT_EQ(result.standardError, c.expectedError);
  EXPECT_TRUE(result.exited());
  EXPECT_EQ(result.exitStatus(), c.status);
  for (const auto &[path, content] : c.filesAfter) {
    if (content)
      EXPECT_EQ(readFile(dir_ / path), *content) << path;
    else
      EXPECT_FALSE(fs::exists(dir_ / path)) << path;
  }
}

std::vector<Case> cases() {
  auto withFiles = [](std::vector<std::pair<std::string, std::string>> extra) {
    auto files = kExample;
    files.insert(files.end(), extra.begin(), extra.end());
    return files;
  };
  const std::string oldOutput = "old content\n";
  const std::string big = commentOfOutputLength(20000);
  const std::string small = commentOfOutputLength(100);
  return {
      // The worked example, on standard output and into a file.
      {"ExampleToStandardOutput", kExample, {"in.trs"}, kExampleOutput, "", 0},
      {"ExampleToFile",
       kExample,
       {"in.trs", "-o", "out.trs"},
       "",
       "",
       0,
       {{"out.trs", kExampleOutput}}},
      // Where referenced files are looked for.
      {"DatabaseEmpty",
       {{"in.trs", "(QUIB 7)"}, {"7.trs", "(A here)"}},
       {"in.trs", "-d", ""},
       "(COMMENT QUIB 7)\n(A here)\n\n"},
      {"DatabaseWithTrailingSlash",
       {{"in.trs", "(QUIB 007)"}, {"probs/7.trs", "(A there)"}},
       {"in.trs", "--database=probs/"},
       "(COMMENT QUIB 7)\n(A there)\n\n"},
      {"DatabaseMissingFileNamesJoinedPath",
       {{"in.trs", "(QUIB 7)"}},
       {"in.trs", "-d", "probs//"},
       "",
       kProgram + ": probs//7.trs: openFile: does not exist (No such file or directory)\n",
       1},
      {"DefaultDatabaseMissingFile",
       {{"in.trs", "(QUIB 7)"}},
       {"in.trs"},
       "",
       kProgram + ": ./7.trs: openFile: does not exist (No such file or directory)\n",
       1},
      // What a reference brings in.
      {"RepeatedNumberReadTwice",
       {{"in.trs", "(QUIB 2 2)"}, {"2.trs", "(COMMENT two)(B b)"}},
       {"in.trs"},
       "(COMMENT QUIB 2 2)\n(B b)\n(B b)\n\n"},
      {"ReferencedFileOfCommentsOnly",
       {{"in.trs", "(QUIB 5)(Z z)"}, {"5.trs", "(COMMENT a)\n(COMMENT b)"}},
       {"in.trs"},
       "(COMMENT QUIB 5)\n(Z z)\n\n"},
      {"ReferencesInsideReferencedFilesKept",
       {{"in.trs", "(QUIB 4)"}, {"4.trs", "(QUIB 4 in.trs)(QUIB  04\n1)"}},
       {"in.trs"},
       "(COMMENT QUIB 4)\n(QUIB 4 in.trs)\n(QUIB 4 1)\n\n"},
      {"NoReferenceLayoutOnly", {{"in.trs", "(FOO   x)"}}, {"in.trs"}, "(FOO x)\n\n"},
      {"DashIsAFileName", {{"-", "(A a)"}}, {"-"}, "(A a)\n\n"},
      {"CarriageReturnsKeptInsideContentOnly",
       {{"in.trs", "(A a)\r\n(FOO a\r\nb)\r\n"}},
       {"in.trs"},
       "(A a)\n(FOO a\r\nb)\n\n"},
      {"HelpText",
       {},
       {"--help"},
       "Inlines QUIB problems\n\nquib-inline [OPTIONS] FILE\n\nCommon flags:\n"
       "  -d --database=DIR  Directory of QUIB problems (default = ./)\n"
       "  -o --output=FILE   Output file (default output to stdout)\n"
       "  -h --help          Display help message\n"},
      {"ArgumentFile",
       {{"opts", "-d\nprobs\n"}, {"in.trs", "(QUIB 1)"}, {"probs/1.trs", "(P p)"}},
       {"@opts", "in.trs"},
       "(COMMENT QUIB 1)\n(P p)\n\n"},
      {"MissingArgumentFile",
       {},
       {"@args", "in.trs"},
       "",
       kProgram + ": ./args: openFile: does not exist (No such file or directory)\n",
       1},
      {"EmptyInput",
       {{"in.trs", ""}},
       {"in.trs"},
       "",
       "following error occured:\n\"in.trs\" (line 1, column 1):\nunexpected end of input\n"
       "expecting white space or \"(\"\n",
       1},
      {"ByteOrderMarkUnderUtf8",
       {{"in.trs", "\xef\xbb\xbf(A a)"}},
       {"in.trs"},
       "",
       "following error occured:\n\"in.trs\" (line 1, column 1):\nunexpected \"\\65279\"\n"
       "expecting white space or \"(\"\n",
       1},
      {"ByteOrderMarkUnderAscii",
       {{"in.trs", "\xef\xbb\xbf(A a)"}},
       {"in.trs"},
       "",
       kProgram + ": in.trs: hGetContents: invalid argument (invalid byte sequence)\n",
       1,
       {},
       {},
       Redirect::capture(),
       "C"},
      {"UnencodableNameInReport",
       {{"b\xff.trs", "(FOO bar"}},
       {"b\xff.trs"},
       "",
       "following error occured:\n\"b" + kProgram +
           ": <stderr>: hPutChar: invalid argument (invalid character)\n",
       1},
      {"UnencodableNameInReportLine",
       {},
       {"n\xffo.trs"},
       "",
       kProgram + ": no.trs: openFile: does not exist (No such file or directory)\n",
       1},
      // Failures while reading stop the run before the output is touched.
      {"MissingInput",
       {{"out.trs", oldOutput}},
       {"in.trs", "-o", "out.trs"},
       "",
       kProgram + ": in.trs: openFile: does not exist (No such file or directory)\n",
       1,
       {{"out.trs", oldOutput}}},
      {"MalformedInput",
       {{"in.trs", "(FOO bar"}},
       {"in.trs", "-o", "out.trs"},
       "",
       "following error occured:\n\"in.trs\" (line 1, column 9):\nunexpected end of input\n"
       "expecting \"(\" or \")\"\n",
       1,
       {{"out.trs", std::nullopt}}},
      {"MalformedReferencedFileStopsLaterReads",
       {{"in.trs", "(QUIB 7 8)"}, {"7.trs", "(A a) x"}, {"out.trs", oldOutput}},
       {"in.trs", "-o", "out.trs"},
       "",
       "following error occured:\n\"./7.trs\" (line 1, column 7):\nunexpected 'x'\n"
       "expecting space, \"(\" or end of input\n",
       1,
       {{"out.trs", oldOutput}}},
      {"MissingReferencedFileLeavesOutputAlone",
       withFiles({{"out.trs", oldOutput}}),
       {"in.trs", "-o", "out.trs", "-d", "nowhere"},
       "",
       kProgram + ": nowhere/3.trs: openFile: does not exist (No such file or directory)\n",
       1,
       {{"out.trs", oldOutput}}},
      {"WrongCommandLineLeavesOutputAlone",
       {{"in.trs", "(A a)"}, {"out.trs", oldOutput}},
       {"in.trs", "-o", "out.trs", "extra"},
       "",
       "Unhandled argument, expected at most 1: extra\n",
       1,
       {{"out.trs", oldOutput}}},
      {"UndecodableInputUnderAscii",
       {{"in.trs", "(A \xc3\xa9)"}},
       {"in.trs"},
       "",
       kProgram + ": in.trs: hGetContents: invalid argument (invalid byte sequence)\n",
       1,
       {},
       {},
       Redirect::capture(),
       "C"},
      {"ReportBeforeUndecodableByteWins",
       {{"in.trs", "(A a) x \xff"}},
       {"in.trs"},
       "",
       "following error occured:\n\"in.trs\" (line 1, column 7):\nunexpected 'x'\n"
       "expecting space, \"(\" or end of input\n",
       1},
      // The output may name a file that the run reads.
      {"OutputOverwritesInput",
       kExample,
       {"in.trs", "-o", "in.trs"},
       "",
       "",
       0,
       {{"in.trs", kExampleOutput}}},
      {"OutputOverwritesReferencedFile",
       kExample,
       {"in.trs", "-o", "3.trs"},
       "",
       "",
       0,
       {{"3.trs", kExampleOutput}}},
      // Failures of the output.
      {"OutputInMissingDirectory",
       kExample,
       {"in.trs", "-o", "out/x.trs"},
       "",
       kProgram + ": out/x.trs: openFile: does not exist (No such file or directory)\n",
       1},
      {"OutputIsDirectory",
       withFiles({{"probs/9.trs", "(A a)"}}),
       {"in.trs", "-o", "probs"},
       "",
       kProgram + ": probs: openFile: inappropriate type (Is a directory)\n",
       1},
      {"OutputFifoWithoutReader",
       kExample,
       {"in.trs", "-o", "fifo"},
       "",
       kProgram + ": fifo: openFile: does not exist (No such device or address)\n",
       1,
       {},
       {"fifo"}},
      {"OutputOnFullDiskSmall",
       {{"in.trs", small}},
       {"in.trs", "-o", "/dev/full"},
       "",
       kProgram + ": /dev/full: hClose: resource exhausted (No space left on device)\n",
       1},
      {"OutputOnFullDiskLarge",
       {{"in.trs", big}},
       {"in.trs", "-o", "/dev/full"},
       "",
       kProgram + ": /dev/full: commitBuffer: resource exhausted (No space left on device)\n",
       1},
      {"StandardOutputOnFullDiskSmall",
       {{"in.trs", small}},
       {"in.trs"},
       "",
       "",
       0,
       {},
       {},
       Redirect::file("/dev/full")},
      {"StandardOutputOnFullDiskLarge",
       {{"in.trs", big}},
       {"in.trs"},
       "",
       kProgram + ": <stdout>: commitBuffer: resource exhausted (No space left on device)\n",
       1,
       {},
       {},
       Redirect::file("/dev/full")},
      {"StandardOutputClosedPipe",
       {{"in.trs", big}},
       {"in.trs"},
       "",
       "",
       0,
       {},
       {},
       Redirect::brokenPipe()},
      {"LargeOutputToFile",
       {{"in.trs", repeated("(QUIB 1)\n", 3000)}, {"1.trs", "(X " + std::string(50, 'x') + ")"}},
       {"in.trs", "-o", "out.trs"},
       "",
       "",
       0,
       {{"out.trs",
         repeated("(COMMENT QUIB 1)\n(X " + std::string(50, 'x') + ")\n", 3000) + "\n"}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTest, ::testing::ValuesIn(cases()),
                         [](const auto &param) { return param.param.name; });

} // namespace
} // namespace quib
