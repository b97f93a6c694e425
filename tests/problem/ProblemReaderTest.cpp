// The problem grammar over a text that arrives in pieces gives the outcome of
// the whole text, whatever the pieces, and reads no further than it needs.
#include "problem/detail/ProblemReader.h"
#include "problem/Parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quib {
namespace {

using namespace std::string_literals;

std::string show(const DeclSequence &decls) {
  std::string out;
  for (const Decl &decl : decls) {
    if (const auto *quib = std::get_if<Quib>(&decl)) {
      out += "Q[";
      for (const ProblemNumber &number : quib->numbers)
        out += " " + number.toDecimal();
      out += " ]";
    } else if (const auto *comment = std::get_if<Comment>(&decl)) {
      out += "C[" + std::string(comment->text) + "]";
    } else {
      const auto &other = std::get<Other>(decl);
      out += "O[" + std::string(other.keyword()) + "|" + std::string(other.content()) + "]";
    }
  }
  return out;
}

/// The declarations, the rendered report or the failure's message, and
/// whether the parse reached the end of the text.
std::string show(const ProblemParse &parse) {
  const std::string end = parse.reachedEnd ? " (end)" : "";
  if (const auto *report = std::get_if<ParseError>(&parse.outcome))
    return renderParseError(*report) + end;
  return show(std::get<DeclSequence>(parse.outcome)) + end;
}

/// Counts the reads that the parse asks of its pieces.
class CountedPieces final : public ByteSource {
public:
  CountedPieces(std::vector<std::string> pieces, std::size_t &reads)
      : pieces_(std::move(pieces)), reads_(reads) {}
  long read(char *data, std::size_t size) override {
    ++reads_;
    return pieces_.read(data, size);
  }

private:
  PieceSource pieces_;
  std::size_t &reads_;
};

/// The outcome of the parse over `pieces`, or the message of the failure it met.
std::string parsedInPieces(std::vector<std::string> pieces, const Codec &codec,
                           std::size_t *reads = nullptr) {
  std::size_t count = 0;
  TextInput input(std::make_unique<CountedPieces>(std::move(pieces), count), codec, "in.trs");
  try {
    const ProblemParse parse = detail::parseProblemInput(input, "in.trs");
    if (reads != nullptr)
      *reads = count;
    return show(parse);
  } catch (const IoFailure &failure) {
    return failure.message(codec);
  }
}

/// The outcome as parsing the whole text has always given it: decoded in one
/// go, parsed in memory, the decoding failure raised when the parse reaches it.
std::string parsedWhole(const std::string &bytes, const Codec &codec) {
  const Decoded decoded = codec.decode(bytes);
  const ProblemParse parse = parseProblemText(decoded.text, "in.trs");
  if (!decoded.complete && parse.reachedEnd)
    return "in.trs: hGetContents: invalid argument (invalid byte sequence)";
  return show(parse);
}

std::vector<std::string> cutEvery(const std::string &bytes, std::size_t size) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += size)
    pieces.push_back(bytes.substr(at, size));
  return pieces;
}

TEST(ProblemReader, PiecesOfAnySizeGiveTheOutcomeOfTheWholeText) {
  const std::string badByte = "in.trs: hGetContents: invalid argument (invalid byte sequence)";
  const struct {
    const char *name;
    std::string_view codeset;
    std::string bytes;
    std::string outcome;
  } table[] = {
      {"declarations", "UTF-8", "(COMMENT a)\n(QUIB 3 1)\n(FOO x (y z))",
       "C[a]Q[ 3 1 ]O[FOO|x (y z)] (end)"},
      {"a number", "UTF-8", "(QUIB 123456789012345678901234567890 7)",
       "Q[ 123456789012345678901234567890 7 ]"
       " (end)"},
      {"multi-byte characters", "UTF-8",
       "(FOO caf\xC3\xA9 \xE2\x82\xAC)\xE3\x80\x80(B \xF0\x9F\x98\x80)",
       "O[FOO|caf\xC3\xA9 \xE2\x82\xAC]O[B|\xF0\x9F\x98\x80] (end)"},
      {"a byte-order mark", "UTF-8", "\xEF\xBB\xBF(A a)",
       "\"in.trs\" (line 1, column 1):\nunexpected \"\\65279\"\nexpecting white space or \"(\""},
      {"a byte-order mark choosing the byte order", "UTF-16",
       "\xFF\xFE(\x00"
       "A\x00 \x00\xE9\x00)\x00"s,
       "O[A|\xC3\xA9] (end)"},
      {"line ends", "UTF-8", "(A a)\r\n(B b)\r\n(C c\r\nd)", "O[A|a]O[B|b]O[C|c\r\nd] (end)"},
      {"a report at the end", "UTF-8", "(FOO bar",
       "\"in.trs\" (line 1, column 9):\nunexpected end of input\nexpecting \"(\" or \")\" (end)"},
      {"a report on a later line", "UTF-8", "(A a)\n\t(B b)\r\n  x",
       "\"in.trs\" (line 3, column 3):\nunexpected 'x'\nexpecting \"(\" or end of input"},
      {"a report after multi-byte characters", "UTF-8", "(A \xC3\xA9\xC3\xA9) \xC3\xA9",
       "\"in.trs\" (line 1, column 8):\nunexpected '\\233'\nexpecting space, \"(\" or end of "
       "input"},
      {"white space only", "UTF-8", " \n\t",
       "\"in.trs\" (line 2, column 9):\nunexpected end of input\nexpecting space or \"(\" (end)"},
      {"nothing", "UTF-8", "",
       "\"in.trs\" (line 1, column 1):\nunexpected end of input\nexpecting white space or \"(\" "
       "(end)"},
      {"a report in front of a bad byte", "UTF-8", "(A a) x\xFF",
       "\"in.trs\" (line 1, column 7):\nunexpected 'x'\nexpecting space, \"(\" or end of input"},
      {"a bad byte the parse reaches", "UTF-8", "(A a)\n(B \xFF)", badByte},
      {"a sequence cut off at the end", "UTF-8", "(A a)\xE2\x82", badByte},
      {"a bad byte after the end of a declaration", "UTF-8", "(A a)\xFF", badByte},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.name);
    const auto codec = Codec::forCodesetName(row.codeset);
    EXPECT_EQ(parsedWhole(row.bytes, *codec), row.outcome);
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, row.bytes.size()})
      EXPECT_EQ(parsedInPieces(cutEvery(row.bytes, std::max<std::size_t>(size, 1)), *codec),
                row.outcome)
          << "pieces of " << size;
  }
}

TEST(ProblemReader, ALongTextInPiecesKeepsItsDeclarationsAndPositions) {
  // Many pieces, so the text moves on through several buffers: declarations
  // read from earlier buffers keep their text, and a report far behind still
  // counts its line from the start.
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "(R" + std::to_string(i) + " x\xC3\xA9)\n";
  const auto utf8 = Codec::forCodesetName("UTF-8");
  for (const std::string &tail : {""s, "\t!"s}) {
    const std::string bytes = text + tail;
    EXPECT_EQ(parsedInPieces(cutEvery(bytes, 7), *utf8), parsedWhole(bytes, *utf8));
  }
  EXPECT_EQ(parsedInPieces(cutEvery(text + "\t!", 4096), *utf8),
            "\"in.trs\" (line 20001, column 9):\nunexpected '!'\nexpecting \"(\" or end of input");
}

TEST(ProblemReader, AParseThatStopsEarlyReadsNoFurther) {
  const auto utf8 = Codec::forCodesetName("UTF-8");
  std::vector<std::string> pieces{"(A a) x"};
  pieces.resize(1000, std::string(4096, 'y'));
  std::size_t reads = 0;
  (void)parsedInPieces(pieces, *utf8, &reads);
  EXPECT_EQ(reads, 1u);
}

} // namespace
} // namespace quib
