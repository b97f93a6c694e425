// The completion scripts work in the shell they are written for.
#include "TempDir.h"
#include "inliner/CommandLineSettings.h"
#include "inliner/HelpText.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace quib {
namespace {

// The result of parseHelpFormat is dereferenced without a check, so `format` must be a name it
// knows, as "bash" and "zsh" are here.
std::string script(std::string_view programName, std::string_view format) {
  return renderHelp(settingsDescription(std::string(programName)), *parseHelpFormat(format));
}

/// Runs `command` with bash in `directory`; its standard output.
std::string runBash(const std::string &directory, const std::string &command) {
  // The line passes through two shells: the one popen starts, then bash, which gets `command`
  // inside single quotes. So neither argument may hold a single quote, while double quotes and
  // dollar signs reach bash untouched. Bash's error output is merged in, so a failing script shows
  // up as a mismatch.
  const std::string line = "cd '" + directory + "' && bash --norc -c '" + command + "' 2>&1";
  FILE *pipe = ::popen(line.c_str(), "r");
  std::string out;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(HelpTextCompletion, BashCompletesFlagsDirectoriesAndFiles) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash";
  test::TempDir dir;
  std::filesystem::create_directory(dir.path("probs"));
  dir.write("in.trs", "");
  dir.write("complete.bash", script("tool", "bash"));
  const struct {
    // Pasted into a bash array as it stands, so `""` becomes an empty word, and "=" stands alone
    // as bash's own word splitting leaves it.
    std::string words;
    // Index of the word being completed, with "tool" as 0: in `tool --database = ""` the empty
    // word is 3.
    int current;
    std::string replies;
  } cases[] = {
      {"tool --da", 1, "--database\n"},
      {"tool -", 1, "-d\n--database\n-o\n--output\n-h\n--help\n"},
      {"tool --h", 1, "--help\n"},
      {"tool -d \"\"", 2, "probs\n"},
      {"tool --database = \"\"", 3, "probs\n"},
      {"tool --database =", 2, "probs\n"},
      {"tool -o i", 2, "in.trs\n"},
      {"tool i", 1, "in.trs\n"},
      {"tool -d x p", 3, "probs\n"},
  };
  for (const auto &c : cases) {
    // Bash would set these variables at a Tab; here they are set by hand and the function is
    // called directly. One reply goes on each line, so the order of the replies counts too.
    const std::string command = "source complete.bash; COMP_WORDS=(" + c.words +
                                "); COMP_CWORD=" + std::to_string(c.current) +
                                "; _tool_complete; printf \"%s\\n\" \"${COMPREPLY[@]}\"";
    EXPECT_EQ(runBash(dir.path(""), command), c.replies) << c.words;
  }
}

TEST(HelpTextCompletion, ScriptsQuoteTheProgramName) {
  const std::string bash = script("it's", "bash");
  // Picks out the last line that starts with "complete "; the 1 skips the newline before it. In
  // the function name the quote turns into "_", while in the shell word it closes the quoting,
  // adds an escaped quote and opens it again.
  EXPECT_EQ(bash.substr(bash.rfind("\ncomplete ") + 1),
            "complete -o filenames -F _it_s_complete 'it'\\''s'\n");
  EXPECT_EQ(script("quib-inline", "zsh"),
            "_quib_inline_complete () { _arguments -s -S"
            " '(-d --database)'{-d+,--database=}'[Directory of QUIB problems (default = ./)]"
            ":DIR:_files -/'"
            " '(-o --output)'{-o+,--output=}'[Output file (default output to stdout)]"
            ":FILE:_files'"
            " '(- :)'{-h,--help}'[Display help message]'"
            " ':FILE:_files'; }; compdef _quib_inline_complete 'quib-inline'\n");
}

} // namespace
} // namespace quib
