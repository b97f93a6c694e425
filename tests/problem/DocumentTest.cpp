// Rendering hand-built Documents: soft line breaks, page width, ribbon, sink pieces.
#include "problem/Document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quib {
namespace {

// The table rows and loops below pass temporaries that are gone before rendering starts, so the
// string is moved into the Document rather than viewed.
Document t(std::string text) { return Document::text(std::move(text)); }
const Document soft = Document::softLineBreak();
const Document line = Document::lineBreak();

// A blank at column c stays when it and the text up to the next line break take no more than r - c
// columns, r being the ribbon width. In "exact fit", " cd" takes 3 columns and 5 - 2 = 3 are left;
// at page width 4 only 2 are left and the blank becomes a line feed.
TEST(Document, SoftLineBreakLayout) {
  const struct {
    const char *what;
    Document document;
    int pageWidth;
    // Scales the page width down to the ribbon, which is what limits a line. 7 × 0.5 = 3.5 rounds
    // to 4, just enough for "ab c", while 5 × 0.5 = 2.5 rounds to 2, too little for "a b". 10 ×
    // 0.35f is exactly 3.5 only when multiplied as float; in double it stays just below and would
    // round to 3.
    float ribbonFraction;
    std::string expected;
  } cases[] = {
      {"empty", Document(), 10, 1.0f, ""},
      {"empty texts are empty", t("") + Document::textView("") + soft, 10, 1.0f, " "},
      {"exact fit", t("ab") + soft + t("cd"), 5, 1.0f, "ab cd"},
      {"one column short", t("ab") + soft + t("cd"), 4, 1.0f, "ab\ncd"},
      {"stretch spans pieces", t("a") + soft + t("b") + t("c"), 3, 1.0f, "a\nbc"},
      {"stretch ends at a line break", t("a") + soft + t("b") + line + t("dddddddd"), 3, 1.0f,
       "a b\ndddddddd"},
      {"later break decided by the same rule", t("aa") + soft + t("bb") + soft + t("cccccc"), 6,
       1.0f, "aa bb\ncccccc"},
      {"later blank counts in the stretch", t("a") + soft + t("b") + soft + t("c"), 5, 1.0f,
       "a b c"},
      {"soft break first", soft + t("abc"), 3, 1.0f, "\nabc"},
      {"trailing blank kept", t("a") + soft, 2, 1.0f, "a "},
      {"no room for the blank", t("abc") + soft + t("d"), 3, 1.0f, "abc\nd"},
      {"overlong text after a break", t("a") + soft + t("bbbbbbbb") + soft + t("c"), 4, 1.0f,
       "a\nbbbbbbbb\nc"},
      {"line feed in a text counts one column", t("a\nb") + soft + t("c"), 4, 1.0f, "a\nb\nc"},
      {"width counts code points", t("\u00e9\u00e9\u00e9") + soft + t("x"), 5, 1.0f,
       "\u00e9\u00e9\u00e9 x"},
      {"character pieces",
       Document::character(U'\u00e9') + soft + Document::character(U'\U0001F600'), 3, 1.0f,
       "\u00e9 \U0001F600"},
      {"line break resets the column", t("abcd") + line + t("a") + soft + t("b"), 3, 1.0f,
       "abcd\na b"},
      // The ribbon: r = max(0, min(W, round(W × F))), in single precision, half to even.
      {"half ribbon", t("aaa") + soft + t("bbb") + soft + t("ccc"), 14, 0.5f, "aaa bbb\nccc"},
      {"2.5 rounds to 2", t("a") + soft + t("b"), 5, 0.5f, "a\nb"},
      {"3.5 rounds to 4", t("ab") + soft + t("c"), 7, 0.5f, "ab c"},
      {"product in single precision", t("ab") + soft + t("c"), 10, 0.35f, "ab c"},
      {"ribbon beyond the page", t("ab") + soft + t("c"), 3, 2.0f, "ab\nc"},
      {"negative ribbon", t("a") + soft + t("b"), 10, -1.0f, "a\nb"},
      {"zero page", t("a") + soft + t("b"), 0, 1.0f, "a\nb"},
      {"negative page", t("a") + soft + t("b"), -5, 1.0f, "a\nb"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(renderDocument(c.document, c.pageWidth, c.ribbonFraction), c.expected) << c.what;
}

// The soft-line-break rule taken literally: the stretch behind a blank is the
// rest rendered by the same rule up to its first line break. Exponential, so
// only for a handful of pieces.
struct Piece {
  // Only Text carries a string; for Soft and Line the text stays empty and the kind alone decides
  // the output.
  enum Kind { Text, Soft, Line } kind;
  std::string text;
};

// Declared ahead because literalRender and blankFits call each other.
std::string literalRender(const std::vector<Piece> &pieces, std::size_t from, long column,
                          long ribbon, bool toFirstBreak);

// Tells whether the soft break at softAt, reached at this column, stays a blank. The rest is
// rendered from column + 1 as if it did. Width is measured as bytes, so the pieces must be ASCII.
// For "aa", soft, "bb", soft, "cccccc" at ribbon 6, the first stretch is " bb", as the second
// break does not fit; 3 <= 6 - 2, so the first stays a blank.
bool blankFits(const std::vector<Piece> &pieces, std::size_t softAt, long column, long ribbon) {
  const std::string stretch = " " + literalRender(pieces, softAt + 1, column + 1, ribbon, true);
  return static_cast<long>(stretch.size()) <= ribbon - column;
}

// Renders the pieces from index `from`, starting at the given column. With toFirstBreak the result
// ends before the first line feed that a break would produce, which is the stretch blankFits
// measures; without it the whole rest is rendered.
std::string literalRender(const std::vector<Piece> &pieces, std::size_t from, long column,
                          long ribbon, bool toFirstBreak) {
  std::string out;
  for (std::size_t i = from; i < pieces.size(); ++i) {
    const Piece &piece = pieces[i];
    const bool blank = piece.kind == Piece::Soft && blankFits(pieces, i, column, ribbon);
    if (piece.kind == Piece::Text || blank) {
      // The conditional yields a temporary string, which the reference keeps alive to the end of
      // this block.
      const std::string &text = blank ? " " : piece.text;
      out += text;
      // A line feed inside a text counts as one column and does not reset the column, so "e\nf"
      // advances by 3.
      column += static_cast<long>(text.size());
    } else if (toFirstBreak) {
      // Reached by a hard break and by a soft one without room: both end the stretch.
      return out;
    } else {
      out += '\n';
      column = 0;
    }
  }
  return out;
}

TEST(Document, AgreesWithTheLiteralRule) {
  // The fixed seed and the plain modulo draws give the same documents on each run, so a reported
  // round number can be reproduced.
  std::mt19937 random(20261227);
  const std::string texts[] = {"a", "bb", "ccc", "dddd", "e\nf"};
  for (int round = 0; round < 3000; ++round) {
    // At most 12 pieces, which keeps the exponential reference affordable over 3000 rounds.
    std::vector<Piece> pieces(random() % 13);
    Document document;
    for (Piece &piece : pieces) {
      // Half the pieces are texts, three in eight soft breaks and one in eight hard breaks.
      const auto choice = random() % 8;
      piece = choice < 4   ? Piece{Piece::Text, texts[random() % 5]}
              : choice < 7 ? Piece{Piece::Soft, ""}
                           : Piece{Piece::Line, ""};
      document = std::move(document) + (piece.kind == Piece::Text   ? t(piece.text)
                                        : piece.kind == Piece::Soft ? soft
                                                                    : line);
    }
    // Widths 0 to 13 include pages with no room at all. With fraction 1 the ribbon equals the
    // width, so the same number serves both renderers.
    const int width = static_cast<int>(random() % 14);
    ASSERT_EQ(renderDocument(document, width, 1.0f), literalRender(pieces, 0, 0, width, false))
        << "round " << round;
  }
}

TEST(Document, GeneratedPiecesJoinTheLayout) {
  // A soft break before generated pieces sees them in its stretch, and rendering
  // twice asks for the pieces twice.
  int calls = 0;
  // At width 4 the outer blank sees " bb" as its stretch, 3 columns from column 1, and stays. The
  // generated break then stands at column 4 and must turn; the "d" behind the generated part joins
  // its stretch " ccd". At width 3 the outer break turns too.
  const Document generated = Document::generated([&calls](PieceWriter &out) {
    ++calls;
    out.text("bb", 2);
    out.softLineBreak();
    out.text("cc", 2);
  });
  const Document document = t("a") + soft + generated + t("d");
  EXPECT_EQ(renderDocument(document, 4, 1.0f), "a bb\nccd");
  EXPECT_EQ(renderDocument(document, 3, 1.0f), "a\nbb\nccd");
  EXPECT_EQ(calls, 2);
}

TEST(Document, ClosedLinesLayOutAsTheirPiecesWould) {
  // A closed line behind an undecided soft break still decides it by its width
  // (é is one column); one on a line of its own is copied as it stands.
  const std::string large(9000, 'x');
  // "a (ébc)" takes 7 columns though it is 8 bytes long, so width 7 keeps the blank and width 6
  // does not. In the last row the closed line is wider than the page and still comes out whole.
  // The line feed before "z" comes from closedLine itself.
  const struct {
    bool softFirst;
    int width;
    std::string expected;
  } table[] = {
      {true, 7, "a (\u00e9bc)\nz"},
      {true, 6, "a\n(\u00e9bc)\nz"},
      {false, 2, "(\u00e9bc)\nz"},
  };
  for (const auto &row : table) {
    const Document document = Document::generated([&row](PieceWriter &out) {
      if (row.softFirst) {
        out.text("a", 1);
        out.softLineBreak();
      }
      const std::string_view texts[] = {"(", "\u00e9", "bc", ")"};
      out.closedLine(texts);
      out.text("z", 1);
    });
    EXPECT_EQ(renderDocument(document, row.width, 1.0f), row.expected) << row.width;
  }
  // Two lines of 9002 bytes in a row, far beyond the page width, must come out unbroken and in
  // order.
  const Document withLarge = Document::generated([&large](PieceWriter &out) {
    const std::string_view texts[] = {"(", large, ")"};
    out.closedLine(texts);
    out.closedLine(texts);
  });
  EXPECT_EQ(renderDocument(withLarge, 400, 1.0f), "(" + large + ")\n(" + large + ")\n");
}

TEST(Document, DeepConcatenationsRenderAndTearDown) {
  // Both nestings, a million deep: neither rendering nor destruction may recurse.
  constexpr std::size_t kDepth = 300'000;
  {
    Document left;
    // Appending on the right nests the concatenations to the left; the loop further down builds
    // the opposite nesting.
    for (std::size_t i = 0; i < kDepth; ++i)
      left = std::move(left) + t("x") + soft;
    const std::string text = renderDocument(left, 400, 1.0f);
    // A soft break gives one byte whether it becomes a blank or a line feed, so the size is
    // independent of the layout.
    EXPECT_EQ(text.size(), 2 * kDepth);
    EXPECT_EQ(text.substr(0, 6), "x x x ");
    // The x at index 398 ends at column 399, where " x" would need 2 columns and 1 is left, so the
    // break at index 399 turns into a line feed.
    EXPECT_EQ(text.substr(398, 4), "x\nx ");
  }
  {
    Document right;
    for (std::size_t i = 0; i < kDepth; ++i)
      right = t("y") + (soft + std::move(right));
    EXPECT_EQ(renderDocument(right, 400, 1.0f).size(), 2 * kDepth);
  }
}

TEST(Document, SharedPiecesStayIntact) {
  // A piece held by two Documents survives the teardown of one of them.
  const Document shared = t("s") + t("t");
  std::string kept;
  {
    const Document outer = shared + t("u");
    kept = renderDocument(outer, 10, 1.0f);
  }
  EXPECT_EQ(kept, "stu");
  EXPECT_EQ(renderDocument(shared, 10, 1.0f), "st");
}

// Keeps a copy of what each write delivers, so that the number of writes can be checked as well as
// the text.
class RecordingSink final : public TextSink {
public:
  void write(std::string_view text) override { pieces.emplace_back(text); }
  std::vector<std::string> pieces;
};

TEST(Document, SinkGetsLargePieces) {
  Document document;
  for (int i = 0; i < 100'000; ++i)
    document = std::move(document) + t("1234") + soft;
  const std::string big(20'000, 'z');
  document = std::move(document) + line + Document::textView(big) + line;

  RecordingSink sink;
  renderDocument(document, 400, 1.0f, sink);
  std::string joined;
  for (const auto &piece : sink.pieces)
    joined += piece;
  EXPECT_EQ(joined, renderDocument(document, 400, 1.0f));
  // 100,000 times "1234" and its break make 500,000 bytes; the 20,000 of big and two line feeds
  // make the rest.
  EXPECT_EQ(joined.size(), 500'000u + 20'002u);
  // 520,002 / 4000 gives 130, so fewer than 130 writes are allowed: output must be gathered into
  // pieces of about 4000 bytes or more on average, not passed on text by text.
  EXPECT_LT(sink.pieces.size(), joined.size() / 4000);
}

} // namespace
} // namespace quib
