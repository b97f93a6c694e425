// Argument files expanded from an in-memory set of files.
#include "cli/ArgumentFiles.h"

#include "cli/MessageFailure.h"
#include "stream/IoFailure.h"

#include <gtest/gtest.h>

#include <map>

namespace quib {
namespace {

/// Files by path; every open is recorded, a missing file fails as opening
/// would, and every line taken is recorded as "path: line".
struct Files {
  std::map<std::string, std::vector<std::string>> contents;
  std::vector<std::string> read;
  std::vector<std::string> taken;

  // Hands out one line per call rather than the whole file, which lets a test see how far the
  // expansion had read when it stopped or turned to a nested file.
  class Lines final : public ArgumentLines {
  public:
    Lines(Files &files, std::string path) : files_(files), path_(std::move(path)) {}
    std::optional<std::string> next() override {
      const std::vector<std::string> &lines = files_.contents.at(path_);
      // An empty file ends on the first call and leaves nothing in `taken`.
      if (next_ == lines.size())
        return std::nullopt;
      files_.taken.push_back(path_ + ": " + lines[next_]);
      return lines[next_++];
    }

  private:
    // Refers back to the Files that made it, which must therefore outlive every Lines object.
    Files &files_;
    std::string path_;
    std::size_t next_ = 0;
  };

  // The returned function captures `this`, so it must be used while this Files object is alive,
  // and it records into that object only.
  ArgumentFileReader reader() {
    return [this](const std::string &path) {
      // Recorded before the lookup, so an attempt to open a missing file shows up in `read` too.
      read.push_back(path);
      if (!contents.contains(path)) {
        IoFailure failure;
        failure.operation = "openFile";
        failure.path = path;
        throw failure;
      }
      return std::make_unique<Lines>(*this, path);
    };
  }
};

using Lines = std::vector<std::string>;

TEST(ArgumentFiles, Expands) {
  // Each case gives the files, the arguments, the expected result and the paths in the order they
  // are opened. A "--" among the arguments stops expansion of those after it, as in the "./x" case
  // where only the first "@x" is replaced. A "--" inside a file does not: "./o" holds "--" and
  // "@i", and "@i" still becomes "1".
  const struct {
    std::map<std::string, Lines> files;
    Lines arguments;
    Lines expanded;
    Lines read;
  } cases[] = {
      {{{"./opts", {"-d", "probs"}}}, {"@opts", "in.trs"}, {"-d", "probs", "in.trs"}, {"./opts"}},
      {{}, {"a", "--", "@opts"}, {"a", "--", "@opts"}, {}},
      {{{"./x", {"1"}}}, {"@x", "--", "@x", "--", "@x"}, {"1", "--", "@x", "--", "@x"}, {"./x"}},
      {{{"./e", {}}}, {"a", "@e", "b"}, {"a", "b"}, {"./e"}},
      {{{"./e", {"", "x", ""}}}, {"@e"}, {"", "x", ""}, {"./e"}},
      {{{"./cr", {"a\r", " b "}}}, {"@cr"}, {"a\r", " b "}, {"./cr"}},
      {{{"./o", {"--", "@i"}}, {"./i", {"1"}}}, {"@o"}, {"--", "1"}, {"./o", "./i"}},
      // A nested name is looked for from the directory of the name that
      // referred to it, as written.
      {{{"./a/b", {"@c/d", "1"}}, {"a/c/d", {"@e", "2"}}, {"c/e", {"3"}}},
       {"@a/b", "0"},
       {"3", "2", "1", "0"},
       {"./a/b", "a/c/d", "c/e"}},
      {{{"/tmp/args", {"@x", "@/y"}}, {"/tmp/x", {"1"}}, {"/y", {"@z"}}, {"/z", {"2"}}},
       {"@/tmp/args"},
       {"1", "2"},
       {"/tmp/args", "/tmp/x", "/y", "/z"}},
      {{{"./d//f", {"@g"}}, {"d/g", {"@h"}}, {"./h", {"1"}}},
       {"@d//f"},
       {"1"},
       {"./d//f", "d/g", "./h"}},
      {{{"./top", {"@sub/"}}, {"./sub/", {"@x"}}, {"sub/x", {"1"}}},
       {"@top"},
       {"1"},
       {"./top", "./sub/", "sub/x"}},
      {{{".", {"1"}}}, {"@"}, {"1"}, {"."}},
      // The same file under another spelling is no cycle.
      {{{"./a", {"@./a", "1"}}, {"././a", {"2"}}}, {"@a"}, {"2", "1"}, {"./a", "././a"}},
  };
  for (const auto &c : cases) {
    // Fresh records for each case, so `read` holds this case's opens alone.
    Files files{c.files, {}, {}};
    // The failure label takes the first argument, so a case needs at least one.
    EXPECT_EQ(expandArgumentFiles(c.arguments, files.reader()), c.expanded) << c.arguments[0];
    EXPECT_EQ(files.read, c.read) << c.arguments[0];
  }
}

TEST(ArgumentFiles, CyclesAndNestingTooDeep) {
  // Builds files where each fN holds only "@f(N+1)". The last one points at a file that is not in
  // the set: chain(1, 17) ends with "@f18", and chain(1, 15) with "@f16".
  const auto chain = [](int from, int to) {
    Files files;
    for (int i = from; i <= to; ++i)
      files.contents["./f" + std::to_string(i)] = {"@f" + std::to_string(i + 1)};
    return files;
  };
  // The message lists the sixteen names in nesting order, f1 to f16, without the "./" of the
  // opened paths.
  std::string sixteen = "Argument files nested more than 16 deep:";
  for (int i = 1; i <= 16; ++i)
    sixteen += "\n  f" + std::to_string(i);

  const struct {
    Files files;
    std::string expected;
    // A cycle is noticed before the repeated file is opened again: a, then b, then "@a" fails with
    // 2 reads.
    std::size_t reads;
  } cases[] = {
      {{{{"./a", {"@b"}}, {"./b", {"@a"}}}, {}, {}},
       "Argument files refer to each other in a cycle:\n  a\n  b\n  a",
       2},
      {{{{"./a", {"x", "@a"}}}, {}, {}},
       "Argument files refer to each other in a cycle:\n  a\n  a",
       1},
      {chain(1, 17), sixteen, 16}, // the seventeenth file is never opened
  };
  for (const auto &c : cases) {
    // The cases are const while the reader records into its Files, so each run works on a copy.
    Files files = c.files;
    // The expansion starts from the first key in map order with its "./" cut off. In the chain
    // that is "./f1", which sorts before "./f10".
    try {
      (void)expandArgumentFiles({"@" + files.contents.begin()->first.substr(2), "rest"},
                                files.reader());
      ADD_FAILURE() << c.expected;
    } catch (const MessageFailure &failure) {
      EXPECT_EQ(failure.message, c.expected);
    }
    EXPECT_EQ(files.read.size(), c.reads) << c.expected;
  }

  // Sixteen levels are fine.
  Files sixteenLevels = chain(1, 15);
  // Supplies the file that f15 refers to, making f16 the sixteenth and deepest level.
  sixteenLevels.contents["./f16"] = {"last"};
  EXPECT_EQ(expandArgumentFiles({"@f1"}, sixteenLevels.reader()), Lines{"last"});
}

TEST(ArgumentFiles, ChainNamesAreShownDecoded) {
  Files files{{{"./\xFF", {"@\xFF"}}}, {}, {}};
  // The angle brackets mark text that went through this function. The file itself must still be
  // found by its raw byte: opening "<\xFF>" would raise IoFailure, which is not caught below.
  const ArgumentText shown = [](std::string_view bytes) { return "<" + std::string(bytes) + ">"; };
  try {
    (void)expandArgumentFiles({"@\xFF"}, files.reader(), shown);
    ADD_FAILURE();
  } catch (const MessageFailure &failure) {
    EXPECT_EQ(failure.message,
              "Argument files refer to each other in a cycle:\n  <\xFF>\n  <\xFF>");
  }
}

TEST(ArgumentFiles, AReadFailureStopsTheExpansion) {
  Files files{{{"./other", {"x"}}}, {}, {}};
  try {
    (void)expandArgumentFiles({"@args", "@other"}, files.reader());
    ADD_FAILURE();
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.path, "./args");
  }
  // "./other" exists but is never opened, so files are opened in turn and not checked ahead.
  EXPECT_EQ(files.read, Lines{"./args"});
}

TEST(ArgumentFiles, EachLineIsExpandedBeforeTheNextIsTaken) {
  // A failure of a nested file comes before any later line of its parent is read.
  Files files{{{"./outer", {"a", "@missing", "b"}}}, {}, {}};
  EXPECT_THROW((void)expandArgumentFiles({"@outer"}, files.reader()), IoFailure);
  // "b" is absent because the failure on "@missing" came before the next line was taken.
  EXPECT_EQ(files.taken, (Lines{"./outer: a", "./outer: @missing"}));

  Files nested{{{"./outer", {"@inner", "c"}}, {"./inner", {"a", "b"}}}, {}, {}};
  EXPECT_EQ(expandArgumentFiles({"@outer"}, nested.reader()), (Lines{"a", "b", "c"}));
  // "c" is taken from the outer file only after both lines of the inner one.
  EXPECT_EQ(nested.taken, (Lines{"./outer: @inner", "./inner: a", "./inner: b", "./outer: c"}));
}

TEST(ArgumentFiles, DirectoriesAndJoinedPaths) {
  // Repeated slashes before the last part are dropped, so "a//b" gives "a", but those at the root
  // stay, so "//b" gives "//". A trailing slash leaves an empty last part: "a/b/" gives "a/b".
  const struct {
    std::string name, directory;
  } directories[] = {{"a", "."},    {"a/b", "a"},    {"a//b", "a"}, {"/b", "/"},
                     {"//b", "//"}, {"a/b/", "a/b"}, {"./x", "."}};
  for (const auto &c : directories)
    EXPECT_EQ(detail::directoryPart(c.name), c.directory) << c.name;

  // An absolute name replaces the directory, and a slash is added only where the directory does
  // not end in one. An empty name gives the directory itself, which is why a bare "@" opens "." in
  // the Expands cases.
  const struct {
    std::string directory, name, path;
  } joins[] = {{".", "a", "./a"},  {".", "/a", "/a"}, {"d", "", "d"},
               {"d/", "a", "d/a"}, {"/", "e", "/e"},  {"", "a", "/a"}};
  for (const auto &c : joins)
    EXPECT_EQ(detail::joinPath(c.directory, c.name), c.path) << c.directory << " " << c.name;
}

} // namespace
} // namespace quib
