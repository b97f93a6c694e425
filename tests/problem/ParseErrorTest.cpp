// Rendering reports: the position line, the item lines and how characters are shown.
#include "problem/ParseError.h"
#include "problem/detail/Report.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

using Kind = ReportItemKind;

// The position stays the same in each case, so a mismatch can only come from the item lines. Texts
// of one kind share a line, joined by commas with "or" before the last: Expected c, a, c, b gives
// "expecting c, a or b".
TEST(ParseError, RendersItemLinesByKind) {
  const struct {
    // An UnexpectedInput with an empty text stands for the end of the input.
    std::vector<ReportItem> items;
    // Each item line brings its own leading line feed and none follows the last, so a report
    // without items ends at the colon.
    std::string lines;
  } cases[] = {
      {{}, ""},
      {{{Kind::UnexpectedInput, ""}}, "\nunexpected end of input"},
      // Only the first unexpected input is shown.
      {{{Kind::UnexpectedInput, "\"a\""}, {Kind::UnexpectedInput, "\"b\""}}, "\nunexpected \"a\""},
      // An unexpected item hides the unexpected input, wherever it stands.
      {{{Kind::Expected, "x"}, {Kind::UnexpectedInput, "\"a\""}, {Kind::Unexpected, "'a'"}},
       "\nunexpected 'a'\nexpecting x"},
      {{{Kind::Unexpected, "'a'"}, {Kind::Unexpected, "'b'"}, {Kind::Unexpected, "'a'"}},
       "\nunexpected 'a' or 'b'"},
      // Repeated texts are shown once, in the order of their first appearance.
      {{{Kind::Expected, "c"},
        {Kind::Expected, "a"},
        {Kind::UnexpectedInput, ""},
        {Kind::Expected, "c"},
        {Kind::Expected, "b"}},
       "\nunexpected end of input\nexpecting c, a or b"},
  };
  for (const auto &c : cases) {
    const ParseError report{"in.trs", 3, 14, c.items};
    EXPECT_EQ(renderParseError(report), "\"in.trs\" (line 3, column 14):" + c.lines);
  }
}

// The name gets quotes around it but no escaping, unlike shown characters: its inner quotes and
// backslash stay single, and its line feed splits the position line in two.
TEST(ParseError, SourceNameIsWrittenUnchanged) {
  const ParseError report{"a \"b\"\n\\c", 1, 1, {{Kind::UnexpectedInput, ""}}};
  EXPECT_EQ(renderParseError(report),
            "\"a \"b\"\n\\c\" (line 1, column 1):\nunexpected end of input");
}

// Each form escapes only its own delimiter: a double quote is escaped in the string form, a single
// quote in the character form. From 0x80 on, the code is written in decimal, so 0xE9 becomes \233.
TEST(ParseError, ShowsCharactersInStringAndCharacterForm) {
  const struct {
    char32_t character;
    std::string stringForm;
    std::string characterForm;
  } cases[] = {
      {U'x', "\"x\"", "'x'"},
      {U' ', "\" \"", "' '"},
      {U'~', "\"~\"", "'~'"},
      {U'\\', "\"\\\\\"", "'\\\\'"},
      {U'"', "\"\\\"\"", "'\"'"},
      {U'\'', "\"'\"", "'\\''"},
      {0x00, "\"\\NUL\"", "'\\NUL'"},
      {0x06, "\"\\ACK\"", "'\\ACK'"},
      {0x07, "\"\\a\"", "'\\a'"},
      {0x08, "\"\\b\"", "'\\b'"},
      {0x09, "\"\\t\"", "'\\t'"},
      {0x0A, "\"\\n\"", "'\\n'"},
      {0x0B, "\"\\v\"", "'\\v'"},
      {0x0C, "\"\\f\"", "'\\f'"},
      {0x0D, "\"\\r\"", "'\\r'"},
      {0x0E, "\"\\SO\"", "'\\SO'"},
      {0x0F, "\"\\SI\"", "'\\SI'"},
      {0x1B, "\"\\ESC\"", "'\\ESC'"},
      {0x1F, "\"\\US\"", "'\\US'"},
      {0x7F, "\"\\DEL\"", "'\\DEL'"},
      {0x80, "\"\\128\"", "'\\128'"},
      {0xE9, "\"\\233\"", "'\\233'"},
      {0xFEFF, "\"\\65279\"", "'\\65279'"},
      {0x10FFFF, "\"\\1114111\"", "'\\1114111'"},
  };
  for (const auto &c : cases) {
    // Both start empty for each case because appendShownCharacter adds to what is there.
    std::string stringForm, characterForm;
    detail::appendShownCharacter(stringForm, c.character, detail::CharacterForm::String);
    detail::appendShownCharacter(characterForm, c.character, detail::CharacterForm::Character);
    // The cast prints the code as a number on failure; C++20 streams do not accept a char32_t.
    EXPECT_EQ(stringForm, c.stringForm) << static_cast<std::uint32_t>(c.character);
    EXPECT_EQ(characterForm, c.characterForm) << static_cast<std::uint32_t>(c.character);
  }
}

} // namespace
} // namespace quib
