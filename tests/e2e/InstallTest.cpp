// Installing the build into a prefix: the executable and the completion scripts
// it prints land where the shells look, and the installed bash script completes.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quib {
namespace {

using test::ChildOptions;

// Runs a program to its end and hands back its two streams and status. The test sends the install
// step, the installed tool and bash through it, with the locale pinned so that texts compared
// later don't vary with the caller's settings.
test::ChildResult run(const std::string &program, std::vector<std::string> arguments) {
  ChildOptions options;
  options.program = program;
  options.arguments = std::move(arguments);
  options.environment = {{"LC_ALL", "C.UTF-8"}};
  return test::runChild(options);
}

TEST(Install, PutsTheToolAndItsCompletionScriptsInPlace) {
  test::TempDir prefix;
  // `--prefix` redirects the install into the temporary directory. The assertion is fatal because
  // the later steps read and run what this one put there.
  const test::ChildResult installed =
      run(QUIB_CMAKE_COMMAND, {"--install", QUIB_BINARY_DIR, "--prefix", prefix.path("")});
  ASSERT_EQ(installed.exitStatus(), 0) << installed.standardOutput << installed.standardError;

  // The tool needs its full path to be started, while the two script names stay relative because
  // `prefix.read` takes them that way.
  const std::string tool = prefix.path("bin/quib-inline");
  const std::string bashFile = "share/bash-completion/completions/quib-inline";
  const std::string zshFile = "share/zsh/site-functions/_quib-inline";
  for (const std::string &file : {tool, prefix.path(bashFile), prefix.path(zshFile)})
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_EQ(prefix.read(bashFile), run(tool, {"--help=bash"}).standardOutput);
  // zsh's completion setup reads the `#compdef` tag from the first line, so it has to precede the
  // printed script. The closing call passes on the arguments when zsh autoloads the file as a
  // function.
  EXPECT_EQ(prefix.read(zshFile), "#compdef quib-inline\n" +
                                      run(tool, {"--help=zsh"}).standardOutput +
                                      "_quib_inline_complete \"$@\"\n");

  // Skipping ends the test here, after the file comparisons, so they still count on a machine
  // without bash.
  if (std::system("command -v bash >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash to source the installed completion script in";
  // Completes the way bash does: through the function that `complete` registered.
  const std::string complete = R"sh(
    source "$1" || exit 1
    read -ra registration <<< "$(complete -p quib-inline)"
    for ((i = 0; i + 1 < ${#registration[@]}; ++i)); do
      [[ ${registration[i]} == -F ]] && function=${registration[i + 1]}
    done
    COMP_WORDS=(quib-inline --da) COMP_CWORD=1 COMP_LINE="quib-inline --da" COMP_POINT=16
    "$function" quib-inline --da quib-inline
    printf '%s\n' "${COMPREPLY[@]}")sh";
  // With `-c`, the word after the script becomes `$0`, so the second "bash" fills that place and
  // the completion file arrives as `$1`.
  const test::ChildResult completed =
      run("/usr/bin/env",
          {"bash", "--norc", "--noprofile", "-c", complete, "bash", prefix.path(bashFile)});
  EXPECT_EQ(completed.standardError, "");
  // One line is printed per candidate, so a second match for `--da` would fail here as well as a
  // missing one.
  EXPECT_EQ(completed.standardOutput, "--database\n");
}

} // namespace
} // namespace quib
