// The building blocks, declarations and reports of the problem grammar.
#include "problem/detail/Grammar.h"
#include "problem/Parse.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>

namespace quib {
namespace {

using detail::Input;

// Builds long and deeply nested inputs from a short unit; a count of 0 gives an empty string.
std::string repeated(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += unit;
  return out;
}

// The overloads of show must stand before the runBlock template. It calls show on a dependent
// type, and for a standard type such as std::string_view the lookup at instantiation searches only
// namespace std, so an overload declared later would not be found.
std::string show(const std::string_view &text) { return std::string(text); }
// Parsers without a value of their own, such as the one for white space, compare by an empty
// string.
std::string show(const detail::Unit &) { return {}; }
std::string show(const ProblemNumber &number) { return number.toDecimal(); }
// Joins with commas, which keeps 1,2 apart from 12 in the expected strings.
std::string show(const std::vector<ProblemNumber> &numbers) {
  std::string out;
  for (const ProblemNumber &number : numbers)
    out += (out.empty() ? "" : ",") + number.toDecimal();
  return out;
}
// Writes the three kinds as Q[numbers], C[text] and O[keyword|content]. The bar shows where the
// keyword ended, which decides cases such as "(FOO\tx)", read as O[FOO\tx|].
std::string show(const Decl &decl) {
  if (const auto *quib = std::get_if<Quib>(&decl))
    return "Q[" + show(quib->numbers) + "]";
  if (const auto *comment = std::get_if<Comment>(&decl))
    return "C[" + std::string(comment->text) + "]";
  const auto &other = std::get<Other>(decl);
  return "O[" + std::string(other.keyword()) + "|" + std::string(other.content()) + "]";
}

/// Everything a building block's outcome tells, with its report rendered as the
/// user would see it (source name "in.trs").
struct Outcome {
  bool ok;
  // Independent of ok: white space on an empty text succeeds without consuming, while content on
  // "(a" fails after consuming.
  bool consumed;
  std::string value;
  // Counts bytes, whereas the columns in the report count characters. White space over U+00A0 and
  // U+3000 ends at byte 5 but reports column 3.
  std::size_t next; // byte offset after a success
  // Filled after a success as well: it then tells what stopped the parser and what else it would
  // have accepted there. "12)" read as a natural succeeds and still reports the ")" at column 3.
  std::string report;

  friend bool operator==(const Outcome &, const Outcome &) = default;
  // Lets a failed EXPECT_EQ print both outcomes in full instead of their raw bytes.
  friend std::ostream &operator<<(std::ostream &out, const Outcome &o) {
    return out << (o.ok ? "ok" : "fail") << (o.consumed ? " consumed" : " empty") << " value ["
               << o.value << "] next " << o.next << " report [" << o.report << "]";
  }
};

// The parsers go through a template and may differ in type, so a table row names its parser by one
// of these values and runBlock picks it in a switch.
enum class Block { Natural, Numbers, Spaces, Keyword, Run, Content, OtherDecl };

// Content read one run or group at a time, without the shortcut to its stop point.
constexpr auto plainContent = detail::balanced(detail::openParen, detail::closeParen, detail::run);

// Runs one parser from offset 0 on a fresh Input and flattens its result. Value and offset are
// taken only from a success; a failure gets "" and 0, so table rows for failures have one fixed
// form to compare with.
template <class P> Outcome runBlock(const P &parser, std::string_view text) {
  Input input{text};
  const auto result = parser(input, 0);
  return {result.ok, result.consumed, result.ok ? show(result.value) : "",
          result.ok ? result.next : 0,
          renderParseError(detail::toParseError(result.report, text, "in.trs"))};
}

Outcome runBlock(Block block, std::string_view text) {
  switch (block) {
  case Block::Natural:
    return runBlock(detail::natural, text);
  case Block::Numbers:
    return runBlock(detail::numbers, text);
  case Block::Spaces:
    return runBlock(detail::spaces, text);
  case Block::Keyword:
    return runBlock(detail::keyword, text);
  case Block::Run:
    return runBlock(detail::run, text);
  case Block::Content:
    return runBlock(detail::content, text);
  case Block::OtherDecl:
    return runBlock(detail::parseOtherDecl, text);
  }
  // Reached only by a value outside the enumeration; the switch covers every named block.
  return {};
}

// Thirty digits do not fit into 64 bits, so a number kept in a machine word would come out
// changed.
const std::string thirtyDigits = "123456789012345678901234567890";
// 41 bytes: twenty opening parentheses, the x and twenty closing ones.
const std::string twentyDeep = repeated("(", 20) + "x" + repeated(")", 20);
// Long enough to be scanned in blocks of bytes, with the stop inside a block.
const std::string longKeyword = "KEYWORD-\u00E9-" + repeated("abcdefgh", 3);
// One unit is 14 bytes but 13 characters, as é takes two bytes. Six units therefore end at byte
// offset 84, while the parenthesis behind them is reported at column 79.
const std::string longContent = repeated("a(b)c ((d)\u00E9) ", 6);

// Each row fixes value, end offset and report together. For the keyword "FOO\tx" the value ends at
// byte 5, yet the report says column 10: the tab at column 4 moves on to column 9, where the x
// stands. The keyword rows also show that a tab or U+00A0 belongs to the keyword, while a blank or
// a parenthesis ends it.
TEST(Grammar, BuildingBlocks) {
  // Names for the two leading flags of an Outcome, so that a row reads "ok, consumed" or "fail,
  // empty" instead of bare booleans.
  constexpr bool ok = true, fail = false, consumed = true, empty = false;
  const struct {
    Block block;
    std::string text;
    Outcome outcome;
  } cases[] = {
      {Block::Natural,
       "007 x",
       {ok, consumed, "7", 4, "\"in.trs\" (line 1, column 5):\nunexpected \"x\"\nexpecting space"}},
      {Block::Natural,
       "12)",
       {ok, consumed, "12", 2,
        "\"in.trs\" (line 1, column 3):\nunexpected \")\"\nexpecting digit or white space"}},
      {Block::Natural,
       "12abc",
       {ok, consumed, "12", 2,
        "\"in.trs\" (line 1, column 3):\nunexpected \"a\"\nexpecting digit or white space"}},
      {Block::Natural,
       thirtyDigits,
       {ok, consumed, thirtyDigits, 30,
        "\"in.trs\" (line 1, column 31):\nunexpected end of input\nexpecting digit or white "
        "space"}},
      {Block::Natural,
       "000",
       {ok, consumed, "0", 3,
        "\"in.trs\" (line 1, column 4):\nunexpected end of input\nexpecting digit or white "
        "space"}},
      {Block::Natural,
       "-5",
       {fail, empty, "", 0, "\"in.trs\" (line 1, column 1):\nunexpected \"-\"\nexpecting digit"}},
      {Block::Natural,
       "\uFF11",
       {fail, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected \"\\65297\"\nexpecting digit"}},
      {Block::Natural,
       "\u0663",
       {fail, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected \"\\1635\"\nexpecting digit"}},
      {Block::Natural,
       "",
       {fail, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected end of input\nexpecting digit"}},
      {Block::Numbers,
       "1 2 3)",
       {ok, consumed, "1,2,3", 5,
        "\"in.trs\" (line 1, column 6):\nunexpected \")\"\nexpecting digit"}},
      {Block::Numbers,
       "3 3)",
       {ok, consumed, "3,3", 3,
        "\"in.trs\" (line 1, column 4):\nunexpected \")\"\nexpecting digit"}},
      {Block::Numbers,
       "1,2)",
       {ok, consumed, "1", 1,
        "\"in.trs\" (line 1, column 2):\nunexpected \",\"\nexpecting digit or white space"}},
      {Block::Numbers,
       "1\n 2)",
       {ok, consumed, "1,2", 4,
        "\"in.trs\" (line 2, column 3):\nunexpected \")\"\nexpecting digit"}},
      // One number followed by white space: its own carried error and the failed
      // second attempt stand at the same point.
      {Block::Numbers,
       "4 )",
       {ok, consumed, "4", 2,
        "\"in.trs\" (line 1, column 3):\nunexpected \")\"\nexpecting space or digit"}},
      {Block::Spaces,
       "\u00A0\u3000x",
       {ok, consumed, "", 5, "\"in.trs\" (line 1, column 3):\nunexpected \"x\"\nexpecting space"}},
      {Block::Spaces,
       "\u0085",
       {ok, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected \"\\133\"\nexpecting white space"}},
      {Block::Spaces,
       "\u2028",
       {ok, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected \"\\8232\"\nexpecting white space"}},
      {Block::Spaces,
       "\u200B",
       {ok, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected \"\\8203\"\nexpecting white space"}},
      {Block::Spaces,
       "\uFEFF",
       {ok, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected \"\\65279\"\nexpecting white space"}},
      {Block::Spaces,
       "",
       {ok, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected end of input\nexpecting white space"}},
      // All 22 white-space characters, and the end of the text behind them.
      {Block::Spaces,
       "\t\n\v\f\r \u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
       "\u202F\u205F\u3000",
       {ok, consumed, "", 53,
        "\"in.trs\" (line 2, column 21):\nunexpected end of input\nexpecting space"}},
      {Block::Keyword,
       "FOO\tx)",
       {ok, consumed, "FOO\tx", 5, "\"in.trs\" (line 1, column 10):\nunexpected \")\""}},
      {Block::Keyword,
       "FOO(x)",
       {ok, consumed, "FOO", 3, "\"in.trs\" (line 1, column 4):\nunexpected \"(\""}},
      {Block::Keyword,
       "A\u00A0B C",
       {ok, consumed, "A\u00A0B", 4, "\"in.trs\" (line 1, column 4):\nunexpected \" \""}},
      {Block::Keyword,
       " ",
       {fail, empty, "", 0, "\"in.trs\" (line 1, column 1):\nunexpected \" \""}},
      {Block::Keyword,
       ")",
       {fail, empty, "", 0, "\"in.trs\" (line 1, column 1):\nunexpected \")\""}},
      {Block::Keyword,
       "",
       {fail, empty, "", 0, "\"in.trs\" (line 1, column 1):\nunexpected end of input"}},
      {Block::Run,
       "a b\nc(d",
       {ok, consumed, "a b\nc", 5, "\"in.trs\" (line 2, column 2):\nunexpected \"(\""}},
      {Block::Run, ")", {fail, empty, "", 0, "\"in.trs\" (line 1, column 1):\nunexpected \")\""}},
      {Block::Keyword,
       longKeyword + " (",
       {ok, consumed, longKeyword, 35, "\"in.trs\" (line 1, column 35):\nunexpected \" \""}},
      {Block::Run,
       longKeyword + " x",
       {ok, consumed, longKeyword + " x", 37,
        "\"in.trs\" (line 1, column 37):\nunexpected end of input"}},
      {Block::Content,
       "a (b (c)) d) x",
       {ok, consumed, "a (b (c)) d", 11,
        "\"in.trs\" (line 1, column 12):\nunexpected \")\"\nexpecting \"(\""}},
      {Block::Content,
       ")",
       {ok, empty, "", 0, "\"in.trs\" (line 1, column 1):\nunexpected \")\"\nexpecting \"(\""}},
      {Block::Content,
       "",
       {ok, empty, "", 0,
        "\"in.trs\" (line 1, column 1):\nunexpected end of input\nexpecting \"(\""}},
      {Block::Content,
       "x) y)",
       {ok, consumed, "x", 1, "\"in.trs\" (line 1, column 2):\nunexpected \")\"\nexpecting \"(\""}},
      {Block::Content,
       "(()) )",
       {ok, consumed, "(()) ", 5,
        "\"in.trs\" (line 1, column 6):\nunexpected \")\"\nexpecting \"(\""}},
      {Block::Content,
       "a\n\tb )",
       {ok, consumed, "a\n\tb ", 5,
        "\"in.trs\" (line 2, column 11):\nunexpected \")\"\nexpecting \"(\""}},
      {Block::Content,
       twentyDeep,
       {ok, consumed, twentyDeep, 41,
        "\"in.trs\" (line 1, column 42):\nunexpected end of input\nexpecting \"(\""}},
      {Block::Content,
       longContent + ") ()",
       {ok, consumed, longContent, 84,
        "\"in.trs\" (line 1, column 79):\nunexpected \")\"\nexpecting \"(\""}},
      {Block::Content,
       longContent + "(" + longContent,
       {fail, consumed, "", 0,
        "\"in.trs\" (line 1, column 158):\nunexpected end of input\nexpecting \"(\" or \")\""}},
      {Block::Content,
       "(a",
       {fail, consumed, "", 0,
        "\"in.trs\" (line 1, column 3):\nunexpected end of input\nexpecting \"(\" or \")\""}},
      {Block::Content,
       "(",
       {fail, consumed, "", 0,
        "\"in.trs\" (line 1, column 2):\nunexpected end of input\nexpecting \"(\" or \")\""}},
      {Block::OtherDecl,
       "(FOO x)",
       {ok, consumed, "O[FOO|x]", 7,
        "\"in.trs\" (line 1, column 8):\nunexpected end of input\nexpecting white space"}},
      {Block::OtherDecl,
       "(FOO x) y",
       {ok, consumed, "O[FOO|x]", 8,
        "\"in.trs\" (line 1, column 9):\nunexpected \"y\"\nexpecting space"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(runBlock(c.block, c.text), c.outcome) << c.text;
    // Content rows run a second time through the plain parser. Jumping to the stop point must
    // change neither the value nor the report, also where a parenthesis stays open and the parser
    // fails.
    if (c.block == Block::Content) {
      EXPECT_EQ(runBlock(plainContent, c.text), c.outcome) << c.text;
    }
  }
}

// Gives the declarations in show's form, separated by blanks, or the rendered report when parsing
// fails. A row that unexpectedly fails to parse thus shows its report in the mismatch.
std::string declsOf(std::string text) {
  const auto parsed = parseString(std::move(text));
  if (const auto *error = std::get_if<ParseError>(&parsed))
    return renderParseError(*error);
  std::string out;
  // The elements are turned into strings while parsed is still alive, so the result does not
  // depend on the text they came from.
  for (const Decl &decl : std::get<DeclList>(parsed))
    out += (out.empty() ? "" : " ") + show(decl);
  return out;
}

// A text counts as a reference only if numbers and white space fill it up to the ")". "(QUIB 1 x)"
// falls back to an ordinary declaration with content "1 x", and "(QUIB1x)" to one with the keyword
// "QUIB1x". COMMENT needs no word end: "(COMMENTS x)" is a comment with the text "S x". White
// space in front of a content or comment text is dropped, white space behind it is kept.
TEST(Grammar, Declarations) {
  // Forty digits must come back digit for digit, while leading zeros are dropped: "007" gives 7
  // and "000" gives 0.
  const std::string fortyDigits = thirtyDigits + "1234567890";
  const std::string thousandDeep = repeated("(", 1000) + "x" + repeated(")", 1000);
  const struct {
    std::string text;
    std::string decls;
  } cases[] = {
      {"(QUIB12)", "Q[12]"},
      {"(QUIB 1 2 3)", "Q[1,2,3]"},
      {"(QUIB 007 8)", "Q[7,8]"},
      {"(QUIB 1 2 )", "Q[1,2]"},
      {"(QUIB 3 3)", "Q[3,3]"},
      {"(QUIB\t1)", "Q[1]"},
      {"(QUIB 1\n 2)", "Q[1,2]"},
      {"(QUIB " + fortyDigits + ")", "Q[" + fortyDigits + "]"},
      {"(QUIB 0 000)", "Q[0,0]"},
      {"(QUIB)", "O[QUIB|]"},
      {"(QUIB x)", "O[QUIB|x]"},
      {"(QUIB 1 x)", "O[QUIB|1 x]"},
      {"(QUIB 1,2)", "O[QUIB|1,2]"},
      {"(QUIBS 1)", "O[QUIBS|1]"},
      {"(QUIB1x)", "O[QUIB1x|]"},
      {"(QUIB(1))", "O[QUIB|(1)]"},
      {"(quib 1)", "O[quib|1]"},
      {"(COMMENT)", "C[]"},
      {"(COMMENTS x)", "C[S x]"},
      {"(COMMENTARY x)", "C[ARY x]"},
      {"(COMMENT\tx)", "C[x]"},
      {"(COMMENT a (b) c )", "C[a (b) c ]"},
      {"(COMMENT ())", "C[()]"},
      {"(COMMEN x)", "O[COMMEN|x]"},
      {"(FOO)", "O[FOO|]"},
      {"(FOO )", "O[FOO|]"},
      {"(FOO a )", "O[FOO|a ]"},
      {"(FOO(bar))", "O[FOO|(bar)]"},
      {"(FOO\tx)", "O[FOO\tx|]"},
      {"(\tFOO x)", "O[\tFOO|x]"},
      {"(FOO a (b (c)) d)", "O[FOO|a (b (c)) d]"},
      {"(FOO a\n\tb )", "O[FOO|a\n\tb ]"},
      {"(FOO " + thousandDeep + ")", "O[FOO|" + thousandDeep + "]"},
      {"(A a)(B b)", "O[A|a] O[B|b]"},
      {" \n\t(A a)\n(QUIB 1)  (COMMENT c)\n\n", "O[A|a] Q[1] C[c]"},
      {"(A a)\r\n(B b)\r\n", "O[A|a] O[B|b]"},
      {"(FOO a\r\nb)", "O[FOO|a\r\nb]"},
      {"(FOO\r x)", "O[FOO\r|x]"},
      {"(\u00E9 \u3000x\u00A0)", "O[\u00E9|x\u00A0]"},
      // Bytes that are no UTF-8 are kept as they stand.
      {"(A \xFF\xC3"
       "b)",
       "O[A|\xFF\xC3"
       "b]"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(declsOf(c.text), c.decls) << c.text;
}

TEST(Grammar, DirectReadingKeepsEveryOutcomeOfTheGeneralRule) {
  // parseDecl reads well-formed declarations straight off the text and hands
  // everything else to the general rule: outcome, value, report and whether
  // the end was asked for must be those of the general rule, whatever the
  // shape, the white space (ASCII or not) and what follows.
  const std::string longWord = repeated("k", 20);
  // Together with longWord this gives keywords of 20 bytes and contents of 40 and more beside the
  // short ones, with the closing parenthesis, an inner group or the end of the text behind them.
  const std::string longBody = repeated("b", 40);
  const std::string texts[] = {
      // other declarations, and what follows their ")"
      "(FOO x)", "(FOO x)\n(B y)", "(FOO x) (B y)", "(FOO x)(B y)", "(FOO x)\n", "(FOO x)\n ",
      "(FOO x)\t\n(B)", "(FOO x)\u00a0(B)", "(FOO x)\u3000", "(FOO x)\u0085", "(FOO x) y",
      "(FOO x))", "(FOO)", "(FOO )", "(FOO  x)", "(FOO\tx)", "(FOO\u00a0x)", "(FOO \u00a0x)",
      "(FOO \u2028x)", "(FOO x )", "(FOO a (b (c)) d)", "(FOO(bar))", "(FOO ()", "(\tFOO x)",
      "(\u00e9 x)", "(A\xff b)", "(" + longWord + " x)", "(" + longWord + "(x))",
      "(" + longWord + ")", "(FOO " + longBody + ")", "(FOO " + longBody + "(x)" + longBody + ")",
      "(FOO " + longBody + "(" + longBody, "(FOO a\n\tb )", "(FOO x\r\n)\r\n",
      // references, and texts that start like one
      "(QUIB 1)", "(QUIB12)", "(QUIB 1 2 3)", "(QUIB 007 8)", "(QUIB 1 2 )", "(QUIB\t1)",
      "(QUIB\n 1\n 2)", "(QUIB\u00a01)", "(QUIB 1\u3000)", "(QUIB " + repeated("9", 40) + ")",
      "(QUIB)", "(QUIB )", "(QUIB x)", "(QUIB 1 x)", "(QUIB 1,2)", "(QUIBS 1)", "(QUIB1x)",
      "(QUIB(1))", "(QUIB 1(2))", "(quib 1)", "(QUI 1)", "(QX 1)", "(QUIB 1", "(QUIB 1 2", "(QUIB",
      "(QUI", "(Q", "(QUIB 1) ", "(QUIB 1)x",
      // comments, and texts that start like one
      "(COMMENT)", "(COMMENT x)", "(COMMENTS x)", "(COMMENTARY x)", "(COMMENT\tx)", "(COMMENT  x )",
      "(COMMENT\u00a0x)", "(COMMENT a (b) c )", "(COMMENT ())", "(COMMEN x)", "(COMMENT",
      "(COMMENT x", "(COMMENT (x)", "(C", "(CAT x)", "(COMMENT x)\n",
      // no declaration at all
      "", "x", ")", "(", "()", "( x)", "(FOO", "(FOO ", "(FOO x", "(FOO (a", "(FOO (a)", "\n(A a)"};
  // The two readings get an Input each because parsing leaves its mark there: a shared one would
  // carry reachedEnd from the first reading into the second.
  for (const std::string &text : texts) {
    Input direct{text};
    Input general{text};
    // Compares success, consumption, value, offset and report in one go. runBlock works on an
    // Input of its own and drops it, which is why both parsers run once more for the flag.
    EXPECT_EQ(runBlock(detail::parseDecl, text), runBlock(detail::general::parseDecl, text))
        << text;
    (void)detail::parseDecl(direct, 0);
    (void)detail::general::parseDecl(general, 0);
    // The flag must agree even where the outcomes do. "(FOO x)" and "(FOO x)(B y)" give the same
    // first declaration, but only the first asks what follows at the end of the text.
    EXPECT_EQ(direct.reachedEnd, general.reachedEnd) << text;
  }
}

TEST(Grammar, StandingDeclarationsAreTheStepsThatAreFinal) {
  // readStanding takes declarations one after another for as long as each
  // step of parseDecl would succeed without asking for the end of the text:
  // the same declarations, and the offset where the next step starts.
  const std::string texts[] = {"(A a)\n(B b) (C c)(D d)\n",
                               "(A a)\n(B b)",
                               "(A a)\n(COMMENT c)\n(Q x)\n",
                               "(A a)\n(QUIB 1 2)\n(B b)\n",
                               "(A a)\n(QUIB x)\n(B)\n",
                               "(A a)\u00a0(B b)\u3000(C c)",
                               "(A a)\n(B (b\n",
                               "(A a)\n) (B b)\n",
                               "(A a)\n(B b) x",
                               "(A a)(B b)",
                               "(A a)  \n",
                               "(A (a)) (B b)\t"};
  // The expected side repeats single steps of parseDecl; readStanding then has to produce the same
  // in one call.
  for (const std::string &text : texts) {
    std::string expected;
    // Moves only past a step that was accepted, so after the loop it is the start of the first
    // step that is not final.
    std::size_t at = 0;
    for (;;) {
      // A new Input for each step, so that reachedEnd speaks of this step alone.
      Input input{text};
      const auto step = detail::parseDecl(input, at);
      // A declaration that succeeded is left out too if it looked at the end of the text, since
      // more white space could still belong to it. In "(A a)\n(B b)" the first step ends at offset
      // 6, stopped by the "(" there; the second runs to the end, so only A stands and the offset
      // stays 6. For "(A a)  \n" nothing stands and the offset is 0.
      if (!step.ok || input.reachedEnd)
        break;
      expected += show(step.value);
      at = step.next;
    }
    DeclSequence decls;
    // The declarations go into decls and the return value is the offset to resume from. Both are
    // checked, as right declarations with a wrong offset would lose or repeat text in a later
    // step.
    const std::size_t end = detail::readStanding(text, 0, decls);
    std::string read;
    for (const Decl &decl : decls)
      read += show(decl);
    EXPECT_EQ(read, expected) << text;
    EXPECT_EQ(end, at) << text;
  }
}

// Before the first declaration the unexpected character stands in double quotes and "end of input"
// is not among the expected things; behind a complete declaration it stands in single quotes and
// the end is allowed. So "x" gives unexpected "x", and "(A a) x" gives unexpected 'x'. Where a
// second declaration precedes the error, the rows no longer list white space.
TEST(Grammar, MalformedTextReports) {
  const struct {
    std::string text;
    // Positions count characters. A carriage return takes one column, and only the line feed
    // starts a new line. Bytes that are no UTF-8 count one by one: in "(A\xE2\x80 a)\xC3" the two
    // bad bytes take columns 3 and 4, which puts the last byte at column 8.
    std::string report;
  } cases[] = {
      {"",
       "\"in.trs\" (line 1, column 1):\nunexpected end of input\nexpecting white space or \"(\""},
      {"\n", "\"in.trs\" (line 2, column 1):\nunexpected end of input\nexpecting space or \"(\""},
      {"  ", "\"in.trs\" (line 1, column 3):\nunexpected end of input\nexpecting space or \"(\""},
      {"x", "\"in.trs\" (line 1, column 1):\nunexpected \"x\"\nexpecting white space or \"(\""},
      {")(FOO x)",
       "\"in.trs\" (line 1, column 1):\nunexpected \")\"\nexpecting white space or \"(\""},
      {"\tx", "\"in.trs\" (line 1, column 9):\nunexpected \"x\"\nexpecting space or \"(\""},
      {"( FOO x)", "\"in.trs\" (line 1, column 2):\nunexpected \" \""},
      {"()", "\"in.trs\" (line 1, column 2):\nunexpected \")\""},
      {"(", "\"in.trs\" (line 1, column 2):\nunexpected end of input"},
      {"(FOO", "\"in.trs\" (line 1, column 5):\nunexpected end of input\nexpecting white space, "
               "\"(\" or \")\""},
      {"(FOO  ",
       "\"in.trs\" (line 1, column 7):\nunexpected end of input\nexpecting space, \"(\" or \")\""},
      {"(FOO bar",
       "\"in.trs\" (line 1, column 9):\nunexpected end of input\nexpecting \"(\" or \")\""},
      {"(FOO bar\n",
       "\"in.trs\" (line 2, column 1):\nunexpected end of input\nexpecting \"(\" or \")\""},
      {"(QUIB 1 2",
       "\"in.trs\" (line 1, column 10):\nunexpected end of input\nexpecting \"(\" or \")\""},
      {"(FOO a (b",
       "\"in.trs\" (line 1, column 10):\nunexpected end of input\nexpecting \"(\" or \")\""},
      {"(FOO a (b)",
       "\"in.trs\" (line 1, column 11):\nunexpected end of input\nexpecting \"(\" or \")\""},
      {"(FOO bar) x",
       "\"in.trs\" (line 1, column 11):\nunexpected 'x'\nexpecting space, \"(\" or end of input"},
      {"(FOO bar)x", "\"in.trs\" (line 1, column 10):\nunexpected 'x'\nexpecting white space, "
                     "\"(\" or end of input"},
      {"(FOO a ) b)",
       "\"in.trs\" (line 1, column 10):\nunexpected 'b'\nexpecting space, \"(\" or end of input"},
      {"(A a))", "\"in.trs\" (line 1, column 6):\nunexpected ')'\nexpecting white space, \"(\" or "
                 "end of input"},
      {"(A a) x",
       "\"in.trs\" (line 1, column 7):\nunexpected 'x'\nexpecting space, \"(\" or end of input"},
      {"(A a)(B b)x",
       "\"in.trs\" (line 1, column 11):\nunexpected 'x'\nexpecting \"(\" or end of input"},
      {"(A a)\n(FOO bar) x",
       "\"in.trs\" (line 2, column 11):\nunexpected 'x'\nexpecting \"(\" or end of input"},
      {"(A b)\tx",
       "\"in.trs\" (line 1, column 9):\nunexpected 'x'\nexpecting space, \"(\" or end of input"},
      {"(A a) \u00E9", "\"in.trs\" (line 1, column 7):\nunexpected '\\233'\nexpecting space, \"(\" "
                       "or end of input"},
      {"(\u00E9 a) x",
       "\"in.trs\" (line 1, column 7):\nunexpected 'x'\nexpecting space, \"(\" or end of input"},
      {"(A a) '",
       "\"in.trs\" (line 1, column 7):\nunexpected '\\''\nexpecting space, \"(\" or end of input"},
      {"(A a)\n\x01", "\"in.trs\" (line 2, column 1):\nunexpected '\\SOH'\nexpecting space, \"(\" "
                      "or end of input"},
      {"\uFEFF(A a)",
       "\"in.trs\" (line 1, column 1):\nunexpected \"\\65279\"\nexpecting white space or \"(\""},
      {"\\", "\"in.trs\" (line 1, column 1):\nunexpected \"\\\\\"\nexpecting white space or \"(\""},
      {"(A a)\r\nx",
       "\"in.trs\" (line 2, column 1):\nunexpected 'x'\nexpecting space, \"(\" or end of input"},
      {"(A a)\rx",
       "\"in.trs\" (line 1, column 7):\nunexpected 'x'\nexpecting space, \"(\" or end of input"},
      // A byte that is no UTF-8 counts as one character U+FFFD.
      {"(A\xE2\x80 a)\xC3", "\"in.trs\" (line 1, column 8):\nunexpected '\\65533'\nexpecting white "
                            "space, \"(\" or end of input"},
      // Tab stops: from column 8 to 9, from column 9 to 17.
      {"1234567\tx",
       "\"in.trs\" (line 1, column 1):\nunexpected \"1\"\nexpecting white space or \"(\""},
      {"       \tx", "\"in.trs\" (line 1, column 9):\nunexpected \"x\"\nexpecting space or \"(\""},
      {"        \tx",
       "\"in.trs\" (line 1, column 17):\nunexpected \"x\"\nexpecting space or \"(\""},
  };
  for (const auto &c : cases) {
    const ProblemParse parse = parseProblemText(c.text, "in.trs");
    // Stops before std::get, which would throw if the text had parsed after all.
    ASSERT_TRUE(std::holds_alternative<ParseError>(parse.outcome)) << c.text;
    EXPECT_EQ(renderParseError(std::get<ParseError>(parse.outcome)), c.report) << c.text;
  }
  // parseString takes no source name and reports under "Input String"; position and wording are
  // those of parseProblemText.
  EXPECT_EQ(declsOf(""),
            "\"Input String\" (line 1, column 1):\nunexpected end of input\nexpecting white space "
            "or \"(\"");
  EXPECT_EQ(declsOf("(FOO bar) x"), "\"Input String\" (line 1, column 11):\nunexpected "
                                    "'x'\nexpecting space, \"(\" or end of input");
}

// The flag tells whether more text could have changed the result, not whether parsing succeeded.
// "(A a)" parses and still sets it, since white space or another declaration could follow. "(A a)
// x" fails at the x whatever comes after, so the flag stays false. "(QUI" sets it because the
// keyword is still open.
TEST(Grammar, ReachedEndTellsWhetherTheEndWasAskedFor) {
  const struct {
    std::string text;
    bool reachedEnd;
  } cases[] = {
      {"(A a)", true},        {"(A a)  ", true}, {"", true},        {"(FOO bar", true},
      {"(QUIB 1 2", true},    {"(QUI", true},    {"x", false},      {"(A a) x", false},
      {"( FOO)(B b)", false}, {"()", false},     {"(A a))", false}, {"(QUIB 1 x) y", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parseProblemText(c.text, "in.trs").reachedEnd, c.reachedEnd) << c.text;
}

// No nesting level may cost stack: a deep parse runs on a thread with a small stack.
TEST(Grammar, DeepNestingNeedsNoStack) {
  // With 256 KiB of stack, even a single byte per level would be too much for a million levels.
  constexpr std::size_t depth = 1'000'000;
  // The inputs are built here on the test's own thread, so the small stack carries only the
  // parsing and the writing of the results. Job also takes the results back, as the thread
  // function has just one pointer to work with.
  struct Job {
    std::string closed = "(FOO " + repeated("(", depth) + repeated(")", depth) + ")";
    std::string open = "(FOO " + repeated("(", depth);
    std::string closedDecls;
    std::string openReport;
  } job;
  // Without captures, so that the lambda converts to the plain function pointer pthread_create
  // takes; all data goes through the argument.
  const auto body = [](void *argument) -> void * {
    auto &j = *static_cast<Job *>(argument);
    const auto closed = parseProblemText(j.closed, "in.trs");
    // On an unexpected outcome the result string stays empty, and the comparison after the join
    // reports it. The open text is handled the same way below.
    if (const auto *decls = std::get_if<DeclSequence>(&closed.outcome))
      j.closedDecls = show(*decls->begin());
    // The unclosed text takes the failing path, where a million groups are still open when the
    // input ends; building that report must not use stack per level either.
    const auto open = parseProblemText(j.open, "in.trs");
    if (const auto *error = std::get_if<ParseError>(&open.outcome))
      j.openReport = renderParseError(*error);
    return nullptr;
  };
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // The size has to be set before the thread is created. The call returns an error for a size
  // below the system's minimum, and the assertion then ends the test rather than letting it run
  // with another stack.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &job), 0);
  // The results may be read only after the join: until then the thread is writing to job, which
  // lives on this function's stack and has to outlast it.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  // Skips the 5 bytes of "(FOO " and takes the 2 × depth parentheses, without the final ")" that
  // closes the declaration.
  EXPECT_EQ(job.closedDecls, "O[FOO|" + job.closed.substr(5, 2 * depth) + "]");
  // The open text has 5 + depth characters, all on one line, so its end is at column depth + 6.
  EXPECT_EQ(job.openReport, "\"in.trs\" (line 1, column " + std::to_string(depth + 6) +
                                "):\nunexpected end of input\nexpecting \"(\" or \")\"");
}

} // namespace
} // namespace quib
