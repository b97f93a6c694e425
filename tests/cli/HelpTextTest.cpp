// The help text: formats, layout at any width, program names, and the HTML form.
#include "cli/HelpText.h"
#include "inliner/Settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace quib {
namespace {

// Checks how a command-line description becomes help, stage by stage. helpItems turns the
// description into lines and rows, renderHelpText lays them out for a width or renderHelpHtml
// writes them as a table, and renderHelp chooses between these and the completion scripts by the
// format that parseHelpFormat read. Tests on the tool's real help mostly start from
// settingsDescription, while those on cells and columns hand their own items to a renderer, and
// wrapping is tested directly through detail::wrapText.
std::string helpText(std::string programName, std::int64_t width) {
  return renderHelpText(helpItems(settingsDescription(std::move(programName))), width);
}

// Serves as the expected text for width 80, for the largest width and for the default format, so a
// change to the settings' help texts has to be made here and in the narrower layouts below.
const std::string kHelp80 = R"(Inlines QUIB problems

tool [OPTIONS] FILE

Common flags:
  -d --database=DIR  Directory of QUIB problems (default = ./)
  -o --output=FILE   Output file (default output to stdout)
  -h --help          Display help message
)";

TEST(HelpText, AtWidths) {
  // Shared by widths 50 and 30, where none of these lines wraps. The longest, the summary, has 21
  // characters and a line must stay shorter than the width, so it breaks at width 21.
  const std::string head = "Inlines QUIB problems\n\ntool [OPTIONS] FILE\n\nCommon flags:\n";
  // The column where help text starts: "  -d --database=DIR" takes 19 characters and two blanks
  // follow. The text gets what the width leaves beyond these 21, which is 29 at width 50 and 9 at
  // width 30.
  const std::string indent(21, ' ');
  // At width 50 the limit is 29: "  Directory of QUIB problems" has 28 characters and stays whole,
  // while "  Output file (default output" would have 29, so "output" moves down. Where even the
  // first word moves down, the flag cells keep their padding to 19 characters, hence the trailing
  // blanks after "--help" and "--output=FILE".
  const struct {
    std::int64_t width;
    std::string expected;
  } cases[] = {
      {80, kHelp80},
      {std::numeric_limits<std::int64_t>::max(), kHelp80},
      {50, head + "  -d --database=DIR  Directory of QUIB problems\n" + indent +
               "(default = ./)\n" + "  -o --output=FILE   Output file (default\n" + indent +
               "output to stdout)\n" + "  -h --help          Display help message\n"},
      {30, head + "  -d --database=DIR\n" + indent + "Directory\n" + indent + "of QUIB\n" + indent +
               "problems\n" + indent + "(default\n" + indent + "= ./)\n" +
               // "  Output" still fits in the nine columns left, "  Display" does not.
               "  -o --output=FILE   Output\n" + indent + "file\n" + indent + "(default\n" +
               indent + "output\n" + indent + "to\n" + indent + "stdout)\n" +
               "  -h --help        \n" + indent + "Display\n" + indent + "help\n" + indent +
               "message\n"},
      // No room for the help column: every word on a line of its own, and the
      // summary no longer fits either.
      {21, "Inlines QUIB\nproblems\n\ntool [OPTIONS] FILE\n\nCommon flags:\n"
           "  -d --database=DIR\n" +
               indent + "Directory\n" + indent + "of\n" + indent + "QUIB\n" + indent +
               "problems\n" + indent + "(default\n" + indent + "=\n" + indent + "./)\n" +
               "  -o --output=FILE \n" + indent + "Output\n" + indent + "file\n" + indent +
               "(default\n" + indent + "output\n" + indent + "to\n" + indent + "stdout)\n" +
               "  -h --help        \n" + indent + "Display\n" + indent + "help\n" + indent +
               "message\n"},
      {0, "Inlines\nQUIB\nproblems\n\ntool\n[OPTIONS]\nFILE\n\nCommon\nflags:\n"
          "  -d --database=DIR\n" +
              indent + "Directory\n" + indent + "of\n" + indent + "QUIB\n" + indent + "problems\n" +
              indent + "(default\n" + indent + "=\n" + indent + "./)\n" + "  -o --output=FILE \n" +
              indent + "Output\n" + indent + "file\n" + indent + "(default\n" + indent +
              "output\n" + indent + "to\n" + indent + "stdout)\n" + "  -h --help        \n" +
              indent + "Display\n" + indent + "help\n" + indent + "message\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(helpText("tool", c.width), c.expected) << "width " << c.width;
}

TEST(HelpText, UsageLineForProgramNames) {
  // Cuts out the text between the first blank line, which follows the summary, and the one before
  // "Common". The result may contain a line break itself, which is how the longer names show where
  // they wrap.
  const auto usage = [](std::string name) {
    const std::string text = helpText(std::move(name), 80);
    const std::size_t start = text.find("\n\n") + 2;
    return text.substr(start, text.find("\n\nCommon") - start);
  };
  // The lengths sit on both sides of each break. " [OPTIONS] FILE" adds 15 characters, so 64 makes
  // 79 and fits below 80, while 65 makes 80 and pushes FILE down. " [OPTIONS]" adds 10, so 69
  // still fits and 70 doesn't.
  const std::string name64(64, 'n'), name65(65, 'n'), name69(69, 'n'), name70(70, 'n');
  // 64 characters in 128 bytes: counted as bytes, the name alone would exceed the width and the
  // line would break right behind it.
  std::string accented64;
  for (int i = 0; i < 64; ++i)
    accented64 += "\xC3\xA9";
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"tool", "tool [OPTIONS] FILE"},
      {"", " [OPTIONS] FILE"}, // the joining blank becomes leading white space
      {name64, name64 + " [OPTIONS] FILE"},
      {name65, name65 + " [OPTIONS]\nFILE"},
      {name69, name69 + " [OPTIONS]\nFILE"},
      {name70, name70 + "\n[OPTIONS] FILE"},
      {std::string(100, 'n'), std::string(100, 'n') + "\n[OPTIONS] FILE"},
      // Widths count characters, not bytes.
      {accented64, accented64 + " [OPTIONS] FILE"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(usage(c.name), c.expected) << c.name.size();
}

TEST(HelpText, WrapsAtWhiteSpace) {
  // Each line of the text is wrapped by itself, and text without any words still yields one empty
  // line. White space inside a line keeps its count but becomes plain blanks, and at the end it is
  // dropped. A word longer than the width is not split. Leading blanks count too: in "  a b" at
  // width 3, "  a" is already 3 long, so the break comes before "a" and leaves an empty first
  // line.
  const struct {
    std::string text;
    std::int64_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 80, {""}},
      {"\n", 80, {""}},
      {"   ", 80, {""}},
      {"a\n", 80, {"a"}},
      {"a\n\nb", 80, {"a", "b"}}, // an empty line yields nothing
      {"a\n \nb", 80, {"a", "", "b"}},
      {"a b ", 80, {"a b"}},
      {"a\tb  c\r", 80, {"a b  c"}},
      {"ab cd", 6, {"ab cd"}},
      {"ab cd", 5, {"ab", "cd"}}, // strictly less than the width
      {"abcdefgh ij", 5, {"abcdefgh", "ij"}},
      {"  a b", 3, {"", "a", "b"}},
      {"  a b", 80, {"  a b"}},
      {"a\xC2\xA0"
       "b\xE3\x80\x80"
       "c\xE2\x80\x8A"
       "d",
       80,
       {"a b c d"}},
      {"a\xE2\x80\x8B"
       "b",
       2,
       {"a\xE2\x80\x8B"
        "b"}}, // U+200B is no white space
      {"\xC3\xA9 \xC3\xA9", 4, {"\xC3\xA9 \xC3\xA9"}},
      {"x y", -5, {"x", "y"}},
  };
  for (const auto &c : cases) {
    // Declared inside the loop so that each row starts with an empty vector; wrapText hands its
    // lines back through this parameter.
    std::vector<std::string> lines;
    detail::wrapText(c.text, c.width, lines);
    EXPECT_EQ(lines, c.lines) << "[" << c.text << "] at " << c.width;
  }
}

TEST(HelpText, HtmlForm) {
  // The pieces end in the dashes of the short and the long flag, so the rows below add just the
  // names. Cells that begin with a dash get nowrap; the help cell doesn't, and its text stays
  // unwrapped in the source.
  const std::string row = "<tr><td style='padding-left:2ex; white-space:nowrap;'>-";
  const std::string flag = "</td><td style='padding-left:1ex; white-space:nowrap;'>--";
  const std::string help = "</td><td style='padding-left:2ex;'>";
  const std::string expected =
      "<table>\n"
      "<tr><td colspan='3'>Inlines QUIB problems</td></tr>\n"
      "<tr><td colspan='3'>&nbsp;</td></tr>\n"
      "<tr><td colspan='3'>tool [OPTIONS] FILE</td></tr>\n"
      "<tr><td colspan='3'>&nbsp;</td></tr>\n"
      "<tr><td colspan='3'>Common flags:</td></tr>\n" +
      row + "d" + flag + "database=DIR" + help +
      "Directory of QUIB problems (default = ./)</td></tr>\n" + row + "o" + flag + "output=FILE" +
      help + "Output file (default output to stdout)</td></tr>\n" + row + "h" + flag + "help" +
      help + "Display help message</td></tr>\n" + "</table>\n";
  EXPECT_EQ(renderHelpHtml(helpItems(settingsDescription("tool"))), expected);
}

TEST(HelpText, HtmlCells) {
  // The longest row has four cells, so single lines span 4 columns and the last cell of the
  // two-cell row spans the remaining 3. Leading white space turns into padding of 1ex per
  // character, a tab counting as one, and a cell left empty shows "&nbsp;". The dash in "\t-x" is
  // recognised behind the tab and brings nowrap.
  const std::vector<HelpItem> items = {
      HelpLine{" <a&b>\nc"},
      HelpLine{"\t-x"},
      HelpRow{{"", "  "}},
      HelpRow{{"a", "b", "c", "d"}},
  };
  EXPECT_EQ(renderHelpHtml(items),
            "<table>\n"
            "<tr><td colspan='4' style='padding-left:1ex;'>&lt;a&amp;b&gt;<br />c</td></tr>\n"
            "<tr><td colspan='4' style='padding-left:1ex; white-space:nowrap;'>-x</td></tr>\n"
            "<tr><td>&nbsp;</td><td colspan='3' style='padding-left:2ex;'>&nbsp;</td></tr>\n"
            "<tr><td>a</td><td>b</td><td>c</td><td>d</td></tr>\n"
            "</table>\n");
}

TEST(HelpText, ColumnWidthsPerRowLength) {
  // Rows of different lengths are laid out independently.
  const std::vector<HelpItem> items = {
      HelpRow{{"a", " b", "  last"}},
      HelpRow{{"long", "  x"}},
      HelpRow{{"abc", "  y"}},
      HelpRow{{"aa", " bbbb", "  z"}},
  };
  // The three-cell rows share widths 2 and 5, from "aa" and " bbbb", although other rows stand
  // between them; the two-cell rows use 4, from "long", so "abc" gets one blank. Last cells aren't
  // padded.
  EXPECT_EQ(renderHelpText(items, 80), "a  b     last\n"
                                       "long  x\n"
                                       "abc   y\n"
                                       "aa bbbb  z\n");
}

TEST(HelpFormat, AcceptedAndRejected) {
  using C = HelpFormat::Content;
  using F = HelpFormat::Form;
  // Larger numbers are cut to this value instead of being rejected; the row one below it shows
  // that the cut doesn't set in early.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Words are separated by white space, commas or colons, ignore case and apply from left to
  // right, so "html,text" ends as text. Bash and zsh bring a width of 1000000, which "html" leaves
  // alone but "text" sets back to 80. A number sets the width and also selects the text form, as
  // in "html 50".
  const struct {
    std::string value;
    C content;
    F form;
    std::int64_t width;
  } accepted[] = {
      {"", C::Default, F::Text, 80},
      {" ,:, ", C::Default, F::Text, 80},
      {"all", C::All, F::Text, 80},
      {"ALL", C::All, F::Text, 80},
      {"one", C::One, F::Text, 80},
      {"all,def", C::Default, F::Text, 80},
      {"Text", C::Default, F::Text, 80},
      {"html", C::Default, F::Html, 80},
      {"html,text", C::Default, F::Text, 80},
      {"80:html", C::Default, F::Html, 80},
      {"html 50", C::Default, F::Text, 50},
      {"html\xC2\xA0"
       "one",
       C::One, F::Html, 80}, // U+00A0 separates words too
      {"0", C::Default, F::Text, 0},
      {"007", C::Default, F::Text, 7},
      {"bash", C::Bash, F::Text, 1000000},
      {"all,zsh", C::Zsh, F::Text, 1000000},
      {"ZSH:40", C::Zsh, F::Text, 40},
      {"zsh,text", C::Zsh, F::Text, 80},
      {"bash,html", C::Bash, F::Html, 1000000},
      {"99999999999999999999999", C::Default, F::Text, kMax},
      {"9223372036854775807", C::Default, F::Text, kMax},
      {"9223372036854775806", C::Default, F::Text, kMax - 1},
  };
  for (const auto &c : accepted) {
    const std::optional<HelpFormat> format = parseHelpFormat(c.value);
    // Fatal, because the checks below dereference the optional; rows after a rejected one are then
    // not tried.
    ASSERT_TRUE(format) << c.value;
    EXPECT_EQ(format->content, c.content) << c.value;
    EXPECT_EQ(format->form, c.form) << c.value;
    EXPECT_EQ(format->width, c.width) << c.value;
  }
  // One unknown word rejects the whole value, as in "all,foo". Words can't be shortened, numbers
  // take neither sign nor fraction, and ";" is no separator, which makes "all;html" a single
  // unknown word.
  for (const char *value :
       {"foo", "all,foo", "-1", "+1", "1.5", "12a", "htm", "all;html", "\xD9\xA3",
        "html\xE2\x80\x8B"
        "one"})
    EXPECT_FALSE(parseHelpFormat(value)) << value;
}

TEST(HelpFormat, SelectsTheContent) {
  const CommandLineDescription description = settingsDescription("tool");
  // For a rejected format, value() throws std::bad_optional_access, which fails the test instead
  // of rendering something else.
  const auto render = [&](std::string_view format) {
    return renderHelp(description, parseHelpFormat(format).value());
  };
  // For this description the three content words make no difference, and 80 is the default width,
  // so each value must give the same bytes.
  for (const char *same : {"", "all", "one", "def", "text", "ALL,80"})
    EXPECT_EQ(render(same), kHelp80) << same;
  EXPECT_EQ(render("html"), renderHelpHtml(helpItems(description)));
  // The scripts come without the summary lines.
  EXPECT_EQ(render("bash").rfind("_tool_complete () {\n", 0), 0u);
  // With start position 0, rfind can match only at the very beginning, so comparing with 0 is a
  // prefix check. The function name contains the program name given above.
  EXPECT_EQ(render("zsh").rfind("_tool_complete () { _arguments", 0), 0u);
  EXPECT_EQ(render("bash").find("Inlines"), std::string::npos);
}

} // namespace
} // namespace quib
