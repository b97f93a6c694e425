// Declarations printed and laid out as the output file shows them.
#include "problem/Printer.h"
#include "problem/Parse.h"
#include "stream/OutputStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quib {
namespace {

ProblemNumber number(std::string_view digits) { return ProblemNumber::fromDigits(digits); }

Quib numbers(std::initializer_list<std::string_view> digits) {
  Quib quib;
  for (const auto d : digits)
    quib.numbers.push_back(number(d));
  return quib;
}

Quib range(int first, int last) {
  Quib quib;
  for (int n = first; n <= last; ++n)
    quib.numbers.push_back(number(std::to_string(n)));
  return quib;
}

std::string joined(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n)
    text += (n == first ? "" : " ") + std::to_string(n);
  return text;
}

DeclList list(std::vector<Decl> decls) {
  DeclList out;
  for (Decl &decl : decls)
    out.push_back(std::move(decl));
  return out;
}

std::string render(const DeclList &decls) { return renderDocument(prettyDecls(decls), 400, 1.0f); }

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    result.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text does not end with a line feed";
  return result;
}

TEST(Printer, SingleDeclarations) {
  const struct {
    Decl decl;
    std::string expected;
  } cases[] = {
      {Comment{""}, "(COMMENT )\n"},
      {Other{"FOO", ""}, "(FOO )\n"},
      {Quib{}, "(QUIB )\n"},
      {numbers({"12"}), "(QUIB 12)\n"},
      {numbers({"007", "0", "5", "5"}), "(QUIB 7 0 5 5)\n"},
      {Comment{"a\n  b"}, "(COMMENT a\n  b)\n"},
      {Other{"K\tW\u00e9", "x (y  z) \u3000"}, "(K\tW\u00e9 x (y  z) \u3000)\n"},
      {Other{"QUIBX", "1 2"}, "(QUIBX 1 2)\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(render(list({c.decl})), c.expected);
    EXPECT_EQ(renderDocument(prettyDecl(c.decl) + Document::lineBreak(), 400, 1.0f), c.expected);
  }
}

TEST(Printer, LongTextsAreNeverBroken) {
  const std::string content(1000, 'c');
  EXPECT_EQ(render(list({Comment{content}})), "(COMMENT " + content + ")\n");
}

TEST(Printer, NumbersFillLinesOf400) {
  const struct {
    Quib quib;
    std::vector<std::string> lines;
    std::vector<std::size_t> lengths;
  } cases[] = {
      {range(1000, 1099), {"(QUIB " + joined(1000, 1078), joined(1079, 1099) + ")"}, {400, 105}},
      // 1078 would end at column 400, but its ")" would not.
      {range(1000, 1078), {"(QUIB " + joined(1000, 1077), "1078)"}, {395, 5}},
      {range(100, 349),
       {"(QUIB " + joined(100, 197), joined(198, 297), joined(298, 349) + ")"},
       {397, 399, 208}},
  };
  for (const auto &c : cases) {
    const auto actual = lines(render(list({c.quib})));
    EXPECT_EQ(actual, c.lines);
    ASSERT_EQ(actual.size(), c.lengths.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
      EXPECT_EQ(actual[i].size(), c.lengths[i]) << "line " << i;
  }
}

TEST(Printer, NumbersLongerThanALine) {
  const std::string digits394 = "1" + std::string(393, '0');
  const std::string digits500 = "9" + std::string(499, '8');
  const struct {
    Quib quib;
    std::vector<std::string> lines;
  } cases[] = {
      {numbers({digits394}), {"(QUIB " + digits394 + ")"}},
      {numbers({digits394, "5"}), {"(QUIB " + digits394, "5)"}},
      {numbers({"7", digits500, "8"}), {"(QUIB 7", digits500, "8)"}},
      {numbers({"7", digits500}), {"(QUIB 7", digits500 + ")"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(lines(render(list({c.quib}))), c.lines);
  EXPECT_EQ(lines(render(list({numbers({digits394})})))[0].size(), 401u);
}

TEST(Printer, AMillionNumbersFillEveryLine) {
  // Each further number joins the line when it (and, for the last, its ")") ends
  // by column 400, else starts the next line.
  constexpr int kCount = 1'000'000;
  std::string expected = "(QUIB 1";
  std::size_t column = expected.size();
  for (int n = 2; n <= kCount; ++n) {
    const std::string digits = std::to_string(n);
    const bool fits = column + 1 + digits.size() + (n == kCount ? 1 : 0) <= 400;
    expected += (fits ? " " : "\n") + digits;
    column = fits ? column + 1 + digits.size() : digits.size();
  }
  expected += ")\n";
  EXPECT_EQ(render(list({range(1, kCount)})), expected);
}

TEST(Printer, DeclarationsEachOnTheirOwnLines) {
  EXPECT_EQ(render(list({Comment{"a"}, numbers({"3", "1"}), Other{"FOO", "x"}})),
            "(COMMENT a)\n(QUIB 3 1)\n(FOO x)\n");
  EXPECT_EQ(render(DeclList()), "");
}

TEST(Printer, EarlierTextsNeverMoveAReference) {
  const std::string comment = "x\n" + std::string(300, 'y') + "\nz";
  const Decl reference = range(1000, 1099);
  EXPECT_EQ(render(list({Comment{comment}, reference})),
            render(list({Comment{comment}})) + render(list({reference})));
}

TEST(Printer, ListAndSingleDeclarationsAgree) {
  // prettyDecls makes its pieces on the fly; they must be those of prettyDecl.
  const DeclList decls = list({
      Comment{"c\u00e9\n"},
      range(1, 40),
      Other{"\u00fc\u00fc", "(a b)"},
      Quib{},
      numbers({"123456789012345678901234567890", "4"}),
  });
  Document joinedDocs;
  for (const Decl &decl : decls)
    joinedDocs = std::move(joinedDocs) + prettyDecl(decl) + Document::lineBreak();
  const Document listDoc = prettyDecls(decls);
  for (const int width : {400, 40, 9, 1})
    for (const float fraction : {1.0f, 0.5f}) {
      EXPECT_EQ(renderDocument(listDoc, width, fraction),
                renderDocument(joinedDocs, width, fraction))
          << width << " " << fraction;
    }
}

/// The write calls an output stream makes (each one's bytes) while `write`
/// runs and the stream is closed, and the failure that ended it, if any: a
/// socket that keeps message boundaries shows every call.
struct Writes {
  std::vector<std::string> calls;
  std::string failure;
  friend bool operator==(const Writes &, const Writes &) = default;
};

Writes writesOf(const Codec &codec, const std::function<void(OutputStream &)> &write) {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  Writes writes;
  std::thread reader([&writes, end = ends[1]] {
    std::string chunk(1 << 16, '\0');
    ssize_t n;
    while ((n = ::recv(end, chunk.data(), chunk.size(), 0)) > 0)
      writes.calls.emplace_back(chunk.data(), static_cast<std::size_t>(n));
  });
  {
    OutputStream out(FileDescriptor{ends[0]}, "out.trs", codec); // closes the socket
    try {
      write(out);
      out.close();
    } catch (const IoFailure &failure) {
      writes.failure = failure.message(codec);
    }
  }
  reader.join();
  ::close(ends[1]);
  return writes;
}

TEST(Printer, LinesFromTheTextWriteWhatTheGeneralRendererWrites) {
  // Lines that stand in the text as they are printed go on from where they
  // stand; the blocks written, and where an unencodable character stops the
  // output, must be those of the Document built declaration by declaration.
  std::string text = "(COMMENT first)\n(QUIB 1 2)\n(A a)(B b) (C c)\n(D  d)\n(E\te)\n(F)\n";
  text += "(COMMENT\tx)\n(COMMENT  y)\n(QUIB " + joined(1, 300) + ")\n";
  for (int i = 0; i < 3000; ++i) // many short lines, written as they stand
    text += "(K" + std::to_string(i % 10) + " v" + std::to_string(i) + ")\n";
  // ASCII output stops at the first other character, after some blocks.
  text += "(G (g) \u00e9)\n(BIG " + std::string(30'000, 'z') + ")\n(AFTER x)(LAST y)";
  // The same list as read from a file, whose text was decoded: its lines go
  // to the stream as text that holds no surrogate.
  const DeclList decls = std::get<DeclList>(parseString(text));
  const DeclList decoded(std::get<DeclSequence>(parseProblemText(text, "in.trs").outcome), nullptr,
                         {text, true});
  Document general;
  for (const Decl &decl : decls)
    general = std::move(general) + prettyDecl(decl) + Document::lineBreak();

  const auto writer = [](const Document &document) {
    return [&document](OutputStream &out) {
      renderDocument(document, 400, 1.0f, out);
      out.write("\n");
    };
  };
  const auto utf8 = Codec::forCodesetName("UTF-8");
  const auto ascii = Codec::forCodesetName("ANSI_X3.4-1968");
  for (const Codec *codec : {utf8.get(), ascii.get()}) {
    const Writes expected = writesOf(*codec, writer(general));
    EXPECT_EQ(writesOf(*codec, writer(prettyDecls(decls))), expected);
    EXPECT_EQ(writesOf(*codec, writer(prettyDecls(decoded))), expected);
    EXPECT_GE(expected.calls.size(), 4u);
    EXPECT_EQ(expected.failure.empty(), codec == utf8.get()) << expected.failure;
  }
}

TEST(Printer, BlockOfAnyKeywordAndBody) {
  EXPECT_EQ(renderDocument(prettyBlock("KW", Document::text("a b")), 400, 1.0f), "(KW a b)");
  EXPECT_EQ(renderDocument(prettyBlock("KW", Document()), 400, 1.0f), "(KW )");
}

} // namespace
} // namespace quib
