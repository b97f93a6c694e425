// Reading and writing one UTF-8 character; a sequence cut off at the end of a piece.
#include "stream/Utf8.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

using utf8::Surrogates;

// Checks the UTF-8 primitives with byte sequences on both sides of the encoding's limits. Decoding
// reports a length, where 0 means that no character starts at the offset; the lenient form gives a
// replacement character instead. Appending is the reverse step, and the cut-off test separates a
// tail that more bytes could complete from one that is already wrong.
TEST(Utf8, DecodingReadsWellFormedSequencesOnly) {
  constexpr std::uint8_t none = 0;
  const struct {
    std::string_view bytes;
    char32_t character; // strict; 0 with length 0 where no character starts
    std::uint8_t length;
    // Differs from `length` only in the two surrogate rows, ED B3 A9 and ED A0 80: 3 instead of 0.
    std::uint8_t lengthWithSurrogates; // internal text: surrogates allowed
  } table[] = {
      {"A", U'A', 1, 1},
      {"\xC2\x80", 0x80, 2, 2},
      {"\xDF\xBF", 0x7FF, 2, 2},
      {"\xE0\xA0\x80", 0x800, 3, 3},
      {"\xE2\x82\xAC", 0x20AC, 3, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3, 3},
      {"\xED\xB3\xA9", 0, none, 3}, // U+DCE9, the stand-in for the file-name byte E9
      {"\xED\xA0\x80", 0, none, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},
      {"\xF4\x90\x80\x80", 0, none, none}, // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, none, none},
      {"\xC0\x80", 0, none, none}, // overlong forms
      {"\xC1\xBF", 0, none, none},
      {"\xE0\x9F\xBF", 0, none, none},
      {"\xF0\x8F\xBF\xBF", 0, none, none},
      {"\x80", 0, none, none},     // a lone continuation byte
      {"\xE2\x82", 0, none, none}, // cut off
      {"\xE2(\xAC", 0, none, none},
      {"\xF0\x9F\x98(", 0, none, none},
      {"\xFF", 0, none, none},
  };
  for (const auto &row : table) {
    const auto strict = utf8::decode(row.bytes, 0);
    EXPECT_EQ(strict.length, row.length) << testing::PrintToString(row.bytes);
    if (row.length != 0) {
      EXPECT_EQ(strict.character, row.character) << testing::PrintToString(row.bytes);
    }
    EXPECT_EQ(utf8::decode(row.bytes, 0, Surrogates::Allowed).length, row.lengthWithSurrogates)
        << testing::PrintToString(row.bytes);
    // Lenient decoding takes one byte of a bad sequence, so the cut-off E2 82 has length 1, not 2,
    // and a loop over bad text still advances.
    const auto lenient = utf8::decodeLenient(row.bytes, 0);
    EXPECT_EQ(lenient.length, row.length != 0 ? row.length : 1);
    EXPECT_EQ(lenient.character, row.length != 0 ? row.character : utf8::kReplacementCharacter);
  }
  // Reading from inside a text sees only the bytes behind the offset.
  EXPECT_EQ(utf8::decode("ab\xE2\x82\xAC", 2).character, 0x20ACu);
  // Offset 1 lands on the continuation byte 82, where no character starts.
  EXPECT_EQ(utf8::decode("\xE2\x82\xAC", 1).length, 0);
}

TEST(Utf8, AppendingWritesTheShortestForm) {
  const struct {
    char32_t character;
    // U+0000 needs an explicit length, because a view made from the literal alone would stop at
    // the NUL and be empty.
    std::string_view bytes;
  } table[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xDCE9, "\xED\xB3\xA9"},
      {0xFEFF, "\xEF\xBB\xBF"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto &row : table) {
    std::string out = "x";
    utf8::append(out, row.character);
    EXPECT_EQ(out.substr(1), row.bytes) << std::hex << static_cast<std::uint32_t>(row.character);
    EXPECT_EQ(utf8::characterCount(out), 2u);
  }
}

TEST(Utf8, ACutOffSequenceIsToldFromABadOne) {
  const struct {
    std::string_view tail;
    // True only if further bytes could still complete the character: E0 A0 may become E0 A0 80,
    // but E0 9F is already overlong, ED A0 a surrogate and F4 90 above U+10FFFF. A whole character
    // and an empty tail are not cut off.
    bool cutOff;
  } table[] = {
      {"\xC3", true},         {"\xE2", true},      {"\xE2\x82", true},
      {"\xF0\x9F\x98", true}, {"\xF4\x8F", true},  {"\xE0\xA0", true},
      {"\xE0\x9F", false},    {"\xED\xA0", false}, {"\xF4\x90", false},
      {"\xF0\x8F", false},    {"\xC3\xA9", false}, {"\xE2(", false},
      {"\x80", false},        {"\xC0", false},     {"\xF5", false},
      {"a", false},           {"", false},         {"\xF0\x9F\x98\x80", false},
  };
  for (const auto &row : table)
    EXPECT_EQ(utf8::isCutOff(row.tail), row.cutOff) << testing::PrintToString(row.tail);
}

} // namespace
} // namespace quib
