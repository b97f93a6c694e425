// Reading this tool's command line: values, help requests and every message.
#include "cli/HelpText.h"
#include "inliner/Settings.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

// Runs argument lists through parseSettings and compares each outcome, flattened to one string,
// with the expected text. An outcome is settings, an error or a help request, and describe turns
// whichever it gets into text, so one table covers all three. A help request carries only its
// rendered text, so describe works backwards: it renders candidate formats through helpIn and
// looks for an equal one. That works only while helpIn and the parseSettings calls use the same
// program name, "tool".
std::string helpIn(std::string_view format) {
  return renderHelp(settingsDescription("tool"), parseHelpFormat(format).value());
}

/// One line per outcome: the three fields, "help" with the format it was
/// rendered in, or the message.
std::string describe(const SettingsOutcome &outcome) {
  // The output field is optional, and a missing one must not look like an empty one: no flag gives
  // "absent", while "--output=" gives "[]".
  if (const auto *settings = std::get_if<Settings>(&outcome))
    return "input=[" + settings->input + "] database=[" + settings->database +
           "] output=" + (settings->output ? "[" + *settings->output + "]" : "absent");
  if (const auto *error = std::get_if<CommandLineError>(&outcome))
    return error->message;
  // Both other alternatives are ruled out by now; std::get would throw std::bad_variant_access if
  // the variant held anything but a HelpRequest.
  const std::string &text = std::get<HelpRequest>(outcome).text;
  // The first equal rendering decides, so formats with the same text can't be told apart:
  // "--help=TEXT" comes out as "help " because the empty format renders alike. A row that uses a
  // further format needs it listed here, or it ends in the fallback below.
  for (const char *format : {"", "html", "bash", "zsh", "50"})
    if (text == helpIn(format))
      return std::string("help ") + format;
  return "help in an unexpected format";
}

TEST(CommandLine, Outcomes) {
  // The message doesn't quote the rejected value, so "x" and "foo" share this text.
  const std::string formatError =
      "unrecognised help format, expected one of: all one def html text <NUMBER>";
  // A short flag with a value takes the rest of its argument, less one leading "=": "-database"
  // gives "atabase" and "-d==x" gives "=x". With nothing left it takes the next argument, whatever
  // that looks like, even "-o" or "--". Help takes a format only behind "=", so in "-h a" the "a"
  // is FILE, and in "-hd" the letters go on. A long name may be cut to a prefix that fits one
  // flag; the empty name in "--=x" fits all three.
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      // Values, flag forms and orders.
      {{"in.trs"}, "input=[in.trs] database=[.] output=absent"},
      {{"in.trs", "-d", "probs"}, "input=[in.trs] database=[probs] output=absent"},
      {{"-d", "a", "-d", "b", "in.trs"}, "input=[in.trs] database=[b] output=absent"},
      {{"-o", "x", "in.trs", "--output=y"}, "input=[in.trs] database=[.] output=[y]"},
      {{"--database=", "in"}, "input=[in] database=[] output=absent"},
      {{"-d=", "in"}, "input=[in] database=[] output=absent"},
      {{"-d", "", "in"}, "input=[in] database=[] output=absent"},
      {{"--output=", "in"}, "input=[in] database=[.] output=[]"},
      {{"-d", "-o", "in.trs"}, "input=[in.trs] database=[-o] output=absent"},
      {{"--database", "--", "in.trs"}, "input=[in.trs] database=[--] output=absent"},
      {{"--", "-d"}, "input=[-d] database=[.] output=absent"},
      {{"--d", "x", "in"}, "input=[in] database=[x] output=absent"},
      {{"--data=x", "in"}, "input=[in] database=[x] output=absent"},
      {{"--database", "x", "in"}, "input=[in] database=[x] output=absent"},
      {{"--database=a=b", "in"}, "input=[in] database=[a=b] output=absent"},
      {{"--o=out.trs", "in"}, "input=[in] database=[.] output=[out.trs]"},
      {{"-database", "probs"}, "input=[probs] database=[atabase] output=absent"},
      {{"-dprobs", "in"}, "input=[in] database=[probs] output=absent"},
      {{"-d=probs", "in"}, "input=[in] database=[probs] output=absent"},
      {{"-d==x", "in"}, "input=[in] database=[=x] output=absent"},
      {{"-ofile", "-"}, "input=[-] database=[.] output=[file]"},
      {{""}, "input=[] database=[.] output=absent"},
      {{"-o", "@x", "--", "--"}, "input=[--] database=[.] output=[@x]"},
      // Help requests; a help request hides only a missing FILE.
      {{"-h"}, "help "},
      {{"--help"}, "help "},
      {{"--he"}, "help "},
      {{"-h", "a"}, "help "},
      {{"--help", "x"}, "help "},
      {{"--help="}, "help "},
      {{"-h="}, "help "},
      {{"--help=TEXT"}, "help "},
      {{"-h=html"}, "help html"},
      {{"-hd", "probs", "in.trs"}, "help "},
      {{"-h", "-d", "probs", "in.trs"}, "help "},
      {{"-hhh"}, "help "},
      {{"--help=html", "-d", "x"}, "help html"},
      {{"--help=html", "-h"}, "help "}, // the last help flag decides
      {{"-h", "--help=bash"}, "help bash"},
      {{"--help=all,zsh"}, "help zsh"},
      {{"--help=50"}, "help 50"},
      // Every message.
      {{}, "Requires at least 1 arguments, got 0"},
      {{"-d", "x"}, "Requires at least 1 arguments, got 0"},
      {{"--verbose=2"}, "Unknown flag: --verbose"},
      {{"--version"}, "Unknown flag: --version"},
      {{"--numeric-version"}, "Unknown flag: --numeric-version"},
      {{"--databases=x"}, "Unknown flag: --databases"},
      {{"--helpx"}, "Unknown flag: --helpx"},
      {{"-V"}, "Unknown flag: -V"},
      {{"-?"}, "Unknown flag: -?"},
      {{"-D", "x"}, "Unknown flag: -D"},
      {{"-hz"}, "Unknown flag: -z"},
      {{"-h-"}, "Unknown flag: --"},
      {{"-\xC3\xA9"}, "Unknown flag: -\xC3\xA9"}, // the letter is a whole character
      {{"--=x"}, "Ambiguous flag '--', could be any of: database output help"},
      {{"--out"}, "Flag requires argument: --out"},
      {{"in", "--database"}, "Flag requires argument: --database"},
      {{"-d"}, "Flag requires argument: -d"},
      {{"-h", "-o"}, "Flag requires argument: -o"},
      {{"a.trs", "b.trs"}, "Unhandled argument, expected at most 1: b.trs"},
      {{"-h", "a", "b"}, "Unhandled argument, expected at most 1: b"},
      {{"--", "a", "b"}, "Unhandled argument, expected at most 1: b"},
      {{"a", "-"}, "Unhandled argument, expected at most 1: -"},
      {{"--help=x"}, formatError},
      {{"-h=x"}, formatError},
      // The first error wins, help or not.
      {{"-h", "--verbose"}, "Unknown flag: --verbose"},
      {{"--verbose", "-h"}, "Unknown flag: --verbose"},
      {{"--help=foo", "--bogus"}, formatError},
      {{"-x", "--help=foo"}, "Unknown flag: -x"},
      {{"a", "b", "-x"}, "Unhandled argument, expected at most 1: b"},
      {{"--help=html", "--help=foo"}, formatError},
  };
  for (const auto &c : cases) {
    std::string shown;
    // Brackets keep empty arguments visible in a failure message; the row without arguments adds
    // nothing.
    for (const std::string &argument : c.arguments)
      shown += " [" + argument + "]";
    EXPECT_EQ(describe(parseSettings("tool", c.arguments)), c.expected) << shown;
  }
}

TEST(CommandLine, ShowsArgumentsThroughTheirDecoding) {
  // The angle brackets show which bytes went through the function: the name alone, without its
  // dashes and without "=1".
  const ArgumentText marked = [](std::string_view bytes) { return "<" + std::string(bytes) + ">"; };
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"a", "b"}, "Unhandled argument, expected at most 1: <b>"},
      {{"--nope=1"}, "Unknown flag: --<nope>"},
      {{"--out"}, "Flag requires argument: --<out>"},
      // Values stay the bytes as given.
      {{"-dx", "in"}, "input=[in] database=[x] output=absent"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(describe(parseSettings("tool", c.arguments, marked)), c.expected) << c.expected;
}

TEST(CommandLine, ManyShortHelpLettersAreReadInOnePass) {
  // Copying the rest of the argument after each letter would move about 200000 * 200000 / 2, or 20
  // billion, bytes, and one nested call per letter could exhaust the stack. The test sets no time
  // limit, so quadratic reading would show only as a long run.
  const std::string letters = "-" + std::string(200000, 'h');
  EXPECT_EQ(describe(parseSettings("tool", {letters})), "help ");
}

} // namespace
} // namespace quib
