// Declaration lists give back exactly the declarations put in, however their
// texts lie in memory, and move, drop and copy them in order.
#include "problem/Decl.h"
#include "problem/Parse.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quib {
namespace {

/// A declaration written out with the addresses of its texts.
std::string describe(const Decl &decl) {
  const auto view = [](std::string_view text) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(text.data())) + ":" +
           std::to_string(text.size()) + ":" + std::string(text);
  };
  if (const auto *quib = std::get_if<Quib>(&decl)) {
    std::string out = "Q";
    for (const ProblemNumber &number : quib->numbers)
      out += " " + number.toDecimal();
    return out;
  }
  if (const auto *comment = std::get_if<Comment>(&decl))
    return "C " + view(comment->text);
  const auto &other = std::get<Other>(decl);
  return "O " + view(other.keyword()) + " " + view(other.content());
}

std::vector<std::string> describe(const DeclList &decls) {
  std::vector<std::string> out;
  for (const Decl &decl : decls)
    out.push_back(describe(decl));
  return out;
}

TEST(DeclList, KeepsTextsWhereverTheyLie) {
  // Packed into a word where the texts lie close together, kept whole where
  // they do not: either way the same views come back.
  const std::string text = "FOO \t x (y)" + std::string(70'000, 'c');
  const std::string_view all = text;
  const std::string separate = "BAR";
  const std::vector<Decl> table = {
      Other{all.substr(0, 3), all.substr(6, 5)},      // content behind the keyword
      Other{all.substr(0, 3), all.substr(3, 0)},      // nothing between
      Other{all.substr(6, 5), all.substr(0, 3)},      // content in front of the keyword
      Other{separate, all.substr(6, 5)},              // different storage
      Other{std::string_view(), std::string_view()},  // empty texts
      Other{all.substr(0, 255), all.substr(255, 10)}, // the longest packed keyword
      Other{all.substr(0, 256), all.substr(256, 10)}, // one longer
      Other{all.substr(0, 3), all.substr(66, 1)},     // the widest packed gap
      Other{all.substr(0, 3), all.substr(67, 1)},     // one wider
      Other{all.substr(0, 3), all.substr(3, 65'535)}, // the longest packed content
      Other{all.substr(0, 3), all.substr(3, 65'536)}, // one longer
      Comment{all.substr(1, 4)},                      // behind the base
      Comment{all.substr(0, 70'000)},                 // long
      Quib{{ProblemNumber::fromDigits("7")}},         // never packed
      Comment{std::string_view()},                    // empty
      Other{all.substr(8, 1), all.substr(9, 1)},      // behind the others again
  };
  DeclList list;
  std::vector<std::string> expected;
  for (int round = 0; round < 10; ++round) // across several blocks of words
    for (const Decl &decl : table) {
      list.push_back(decl);
      expected.push_back(describe(decl));
    }
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_EQ(describe(list), expected);
}

// The run's moves, drops and copies over the declarations of `text`.
void checkMovesStretchesDropsAndCopies(const std::string &text) {
  const auto parse = [&] {
    return DeclList(std::get<DeclSequence>(parseProblemText(text, "in.trs").outcome), nullptr);
  };
  const DeclList parsed = parse();
  const std::vector<std::string> all = describe(parsed);
  ASSERT_EQ(all.size(), 300u);

  const auto without = [&](char kind) {
    std::vector<std::string> out;
    for (const std::string &decl : all)
      if (decl[0] != kind)
        out.push_back(decl);
    return out;
  };
  DeclList filtered;
  filtered.appendWithout<Comment>(parse());
  EXPECT_EQ(describe(filtered), without('C'));

  // The run's loop: stretches up to each reference move over, the reference
  // is replaced by what is pushed in its place.
  DeclList input = parse();
  DeclList result;
  std::vector<std::string> expected;
  for (const std::string &decl : all)
    expected.push_back(decl[0] == 'Q' ? "Q 0" : decl);
  for (;;) {
    result.appendUntil<Quib>(input);
    if (input.empty())
      break;
    EXPECT_TRUE(std::holds_alternative<Quib>(input.front()));
    result.push_back(Quib{{ProblemNumber::fromDigits("0")}});
    input.pop_front();
  }
  result.append(std::move(input));
  EXPECT_EQ(describe(result), expected);

  // A copy goes on independently of the list it was made from.
  DeclList copy = result;
  copy.push_back(Comment{"copy"});
  result.push_back(Comment{"original"});
  expected.push_back(describe(Comment{"copy"}));
  EXPECT_EQ(describe(copy), expected);
  expected.back() = describe(Comment{"original"});
  EXPECT_EQ(describe(result), expected);
}

TEST(DeclList, MovesStretchesDropsAndCopiesInOrder) {
  // Three hundred declarations (several blocks of words): short stretches
  // between references and comments (every seventh and every fifth), or long
  // ones (a reference every 250th, every 20th a comment).
  for (const int period : {7, 250}) {
    std::string text;
    for (int i = 0; i < 300; ++i)
      text += i % period == 0                   ? "(QUIB " + std::to_string(i) + ")"
              : i % (period == 7 ? 5 : 20) == 0 ? "(COMMENT c" + std::to_string(i) + ")\n"
                                                : "(K " + std::to_string(i) + ") ";
    checkMovesStretchesDropsAndCopies(text);
  }
}

} // namespace
} // namespace quib
