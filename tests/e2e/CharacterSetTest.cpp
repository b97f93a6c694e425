// Whole runs under the locale's character set: command-line messages show an
// argument as typed, and no character is lost or refused where a conversion
// of a character set that holds characters back (BIG5-HKSCS, CP1258) ends.
#include "ChildProcess.h"
#include "TempDir.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quib {
namespace {

using test::kProgram;

using Files = std::vector<std::pair<std::string, std::string>>;

struct Ran {
  std::string standardOutput;
  std::string standardError;
  int status = -1;
};

/// Runs `program` in `dir` under `locale`, with the files written there first.
Ran run(const test::TempDir &dir, const std::string &locale, const Files &files,
        std::vector<std::string> arguments, const std::string &program = QUIB_EXECUTABLE) {
  for (const auto &[path, content] : files)
    dir.write(path, content);
  test::ChildOptions options;
  options.program = program;
  options.argv0 = kProgram;
  options.arguments = std::move(arguments);
  options.workingDirectory = dir.path("");
  options.environment = {{"LC_ALL", locale}};
  const test::ChildResult result = test::runChild(options);
  return {result.standardOutput, result.standardError, result.exitStatus()};
}

bool localeInstalled(const std::string &name) {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, name.c_str(), locale_t{});
  if (locale == locale_t{})
    return false;
  ::freelocale(locale);
  return true;
}

// ---- Command-line messages ----

const std::string kUnencodable =
    kProgram + ": <stderr>: hPutChar: invalid argument (invalid character)\n";

struct MessageRun {
  std::string name;
  std::vector<std::string> arguments;
  /// Standard error byte for byte; the status is 1 and standard output empty.
  std::string expectedError;
  Files files = {};
  std::vector<std::string> locales = {"C.UTF-8", "C"};
};

TEST(CharacterSet, CommandLineMessagesShowArgumentsAsTyped) {
  // The byte E9 decodes neither as UTF-8 nor as ASCII: the message is written
  // up to it, and its failure to be encoded is what the run reports.
  const std::string bad = "\xE9";
  const std::string eAcute = "\xC3\xA9";
  const MessageRun runs[] = {
      {.name = "UnknownLongFlag",
       .arguments = {"--bogus" + bad},
       .expectedError = "Unknown flag: --bogus" + kUnencodable},
      {.name = "UnknownLongFlagStopsInsideTheName",
       .arguments = {"--bo" + bad + "gus=" + bad},
       .expectedError = "Unknown flag: --bo" + kUnencodable},
      {.name = "UnknownLongFlagValueIsNotShown",
       .arguments = {"--verbose=" + bad},
       .expectedError = "Unknown flag: --verbose\n"},
      {.name = "UnknownShortFlag",
       .arguments = {"-" + bad},
       .expectedError = "Unknown flag: -" + kUnencodable},
      {.name = "UnknownShortFlagAfterHelp",
       .arguments = {"-h" + bad},
       .expectedError = "Unknown flag: -" + kUnencodable},
      {.name = "AmbiguousFlag",
       .arguments = {"--=" + bad},
       .expectedError = "Ambiguous flag '--', could be any of: database output help\n"},
      {.name = "LongFlagRequiresArgument",
       .arguments = {"in" + bad + ".trs", "--out"},
       .expectedError = "Flag requires argument: --out\n"},
      {.name = "ShortFlagRequiresArgument",
       .arguments = {"in" + bad + ".trs", "-d"},
       .expectedError = "Flag requires argument: -d\n"},
      {.name = "UnhandledArgument",
       .arguments = {"a", "b" + bad + ".trs"},
       .expectedError = "Unhandled argument, expected at most 1: b" + kUnencodable},
      {.name = "UnhandledArgumentAfterAnArgumentFile",
       .arguments = {"@args", "b" + bad},
       .expectedError = "Unhandled argument, expected at most 1: b" + kUnencodable,
       .files = {{"args", "a\n"}}},
      {.name = "UnhandledArgumentFromAnArgumentFile",
       .arguments = {"@args"},
       .expectedError = "Unhandled argument, expected at most 1: b\n",
       .files = {{"args", "a\nb\n"}}},
      {.name = "ArgumentFileLineShownAsWritten",
       .arguments = {"@args"},
       .expectedError = "Unknown flag: --bogus" + eAcute + "\n",
       .files = {{"args", "--bogus" + eAcute + "\n"}},
       .locales = {"C.UTF-8"}},
      // An argument file is text: a byte the locale cannot decode fails its reading.
      {.name = "ArgumentFileLineThatDoesNotDecode",
       .arguments = {"@args"},
       .expectedError =
           kProgram + ": ./args: hGetContents: invalid argument (invalid byte sequence)\n",
       .files = {{"args", "--bogus" + bad + "\n"}}},
      {.name = "ArgumentFileLineThatDoesNotDecodeInAscii",
       .arguments = {"@args"},
       .expectedError =
           kProgram + ": ./args: hGetContents: invalid argument (invalid byte sequence)\n",
       .files = {{"args", "--bogus" + eAcute + "\n"}},
       .locales = {"C"}},
  };
  for (const MessageRun &row : runs) {
    for (const std::string &locale : row.locales) {
      const test::TempDir dir;
      const Ran ran = run(dir, locale, row.files, row.arguments);
      EXPECT_EQ(ran.standardError, row.expectedError) << row.name << " under " << locale;
      EXPECT_EQ(ran.status, 1) << row.name << " under " << locale;
      EXPECT_EQ(ran.standardOutput, "") << row.name << " under " << locale;
    }
  }
}

// ---- Conversions that hold a character back ----

struct CharacterSet {
  std::string testName;
  std::string locale;
  std::string localedef; ///< the command that makes the locale
  /// A character that a conversion holds back until it sees the next one, in
  /// the locale's bytes, in UTF-8, and as a parse report shows it.
  std::string heldBack;
  std::string heldBackUtf8;
  std::string heldBackShown;
  /// Two characters that the character set writes together (a letter and
  /// its combining mark), in the locale's bytes.
  std::string pair;
};

void PrintTo(const CharacterSet &set, std::ostream *out) { *out << set.locale; }

// BIG5-HKSCS encodes U+00CA (88 66) only once it sees whether U+0304 follows
// (then both are 88 62); CP1258 decodes a letter only once it sees whether a
// combining mark follows.
const CharacterSet kBig5Hkscs = {.testName = "Big5Hkscs",
                                 .locale = "zh_HK.BIG5-HKSCS",
                                 .localedef = "localedef -i zh_HK -f BIG5-HKSCS zh_HK.BIG5-HKSCS",
                                 .heldBack = "\x88\x66",
                                 .heldBackUtf8 = "\xC3\x8A",
                                 .heldBackShown = "\\202",
                                 .pair = "\x88\x62"};
const CharacterSet kCp1258 = {.testName = "Cp1258",
                              .locale = "vi_VN.CP1258",
                              .localedef = "localedef -i vi_VN -f CP1258 vi_VN.CP1258",
                              .heldBack = "A",
                              .heldBackUtf8 = "A",
                              .heldBackShown = "A",
                              .pair = "Q\xEC"}; // Q and U+0301, which has no precomposed form

struct HeldBackRun {
  std::string name;
  Files files;
  std::vector<std::string> arguments;
  std::string expectedOutput = {};
  std::string expectedError = {};
  int status = 0;
  Files filesAfter = {};
};

std::vector<HeldBackRun> heldBackRuns(const CharacterSet &set) {
  const std::string &held = set.heldBack;
  // The held-back character at bytes 8190 and on of the output, so that the
  // first 8192-byte block ends right behind it (or inside it).
  const std::string atByte8190 = "(COMMENT " + std::string(8190 - 9, 'a') + held + "z)";
  // Pairs from byte 9 on: under BIG5-HKSCS one straddles bytes 8191 and 8192
  // of the output, and blocks of text end inside others.
  std::string pairs = "(COMMENT ";
  for (int i = 0; i < 6000; ++i)
    pairs += set.pair;
  pairs += ")";
  const std::string parseReport = "following error occured:\n";
  return {
      {.name = "StandardOutputAtByte8190",
       .files = {{"in.trs", atByte8190}},
       .arguments = {"in.trs"},
       .expectedOutput = atByte8190 + "\n\n"},
      {.name = "OutputFileAtByte8190",
       .files = {{"in.trs", atByte8190}},
       .arguments = {"in.trs", "-o", "out.trs"},
       .filesAfter = {{"out.trs", atByte8190 + "\n\n"}}},
      {.name = "PairsAcrossOutputBlocks",
       .files = {{"in.trs", pairs}},
       .arguments = {"in.trs"},
       .expectedOutput = pairs + "\n\n"},
      {.name = "PairsAcrossOutputFileBlocks",
       .files = {{"in.trs", pairs}},
       .arguments = {"in.trs", "-o", "out.trs"},
       .filesAfter = {{"out.trs", pairs + "\n\n"}}},
      {.name = "Message",
       .files = {},
       .arguments = {"--bogus" + held + "x"},
       .expectedError = "Unknown flag: --bogus" + held + "x\n",
       .status = 1},
      {.name = "MessageEndingInIt",
       .files = {},
       .arguments = {"--bogus" + held},
       .expectedError = "Unknown flag: --bogus" + held + "\n",
       .status = 1},
      {.name = "SourceNameOfAParseReport",
       .files = {{"bad" + held, "(A"}},
       .arguments = {"bad" + held},
       .expectedError = parseReport + "\"bad" + held +
                        "\" (line 1, column 3):\nunexpected end of input\n"
                        "expecting white space, \"(\" or \")\"\n",
       .status = 1},
      {.name = "ReportLine",
       .files = {},
       .arguments = {"nothere" + held},
       .expectedError = kProgram + ": nothere" + held +
                        ": openFile: does not exist (No such file or directory)\n",
       .status = 1},
      {.name = "ArgumentFileLine",
       .files = {{"args", "--bogus" + held + "\n"}},
       .arguments = {"@args"},
       .expectedError = "Unknown flag: --bogus" + held + "\n",
       .status = 1},
      {.name = "ArgumentFileEnd",
       .files = {{"in.trs", "(A a)"}, {"args", "in.trs\n-oout" + held}},
       .arguments = {"@args"},
       .filesAfter = {{"out" + held, "(A a)\n\n"}}},
      {.name = "ProblemFileEnd",
       .files = {{"in.trs", "(A a)" + held}},
       .arguments = {"in.trs"},
       .expectedError = parseReport + "\"in.trs\" (line 1, column 6):\nunexpected '" +
                        set.heldBackShown + "'\nexpecting white space, \"(\" or end of input\n",
       .status = 1},
      {.name = "ReferencedFileEnd",
       .files = {{"in.trs", "(QUIB 7)"}, {"7.trs", "(COMMENT x)(B " + held + ")" + held}},
       .arguments = {"in.trs"},
       .expectedError = parseReport + "\"./7.trs\" (line 1, column 17):\nunexpected '" +
                        set.heldBackShown + "'\nexpecting \"(\" or end of input\n",
       .status = 1},
  };
}

class HeldBackCharacter : public testing::TestWithParam<CharacterSet> {
protected:
  void SetUp() override {
    if (!localeInstalled(GetParam().locale))
      GTEST_SKIP() << "locale " << GetParam().locale
                   << " is not installed; make it with: " << GetParam().localedef;
  }
};

TEST_P(HeldBackCharacter, IsNeitherLostNorRefusedWhereAConversionEnds) {
  const CharacterSet &set = GetParam();
  for (const HeldBackRun &row : heldBackRuns(set)) {
    const test::TempDir dir;
    const Ran ran = run(dir, set.locale, row.files, row.arguments);
    EXPECT_EQ(ran.standardOutput, row.expectedOutput) << row.name;
    EXPECT_EQ(ran.standardError, row.expectedError) << row.name;
    EXPECT_EQ(ran.status, row.status) << row.name;
    for (const auto &[path, content] : row.filesAfter)
      EXPECT_EQ(dir.read(path), content) << row.name << ": " << path;
  }
}

TEST_P(HeldBackCharacter, ComesOutOfTheStandardStreamsAtTheEndOfTheProcess) {
  // The last character written to either stream waits for the end: the final
  // flush of standard output and of standard error, after a normal end or an
  // exit request alike.
  const CharacterSet &set = GetParam();
  const std::string probe = std::string(QUIB_FIXTURE_DIR) + "/stream_probe";
  for (const auto &[ending, status] :
       {std::pair<std::vector<std::string>, int>{{}, 0}, {{"exit", "3"}, 3}}) {
    std::vector<std::string> arguments = {"print", "x" + set.heldBackUtf8, "stderr",
                                          "y" + set.heldBackUtf8};
    arguments.insert(arguments.end(), ending.begin(), ending.end());
    const test::TempDir dir;
    const Ran ran = run(dir, set.locale, {}, arguments, probe);
    EXPECT_EQ(ran.standardOutput, "x" + set.heldBack);
    EXPECT_EQ(ran.standardError, "y" + set.heldBack);
    EXPECT_EQ(ran.status, status);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, HeldBackCharacter, testing::Values(kBig5Hkscs, kCp1258),
                         [](const testing::TestParamInfo<CharacterSet> &set) {
                           return set.param.testName;
                         });

} // namespace
} // namespace quib
