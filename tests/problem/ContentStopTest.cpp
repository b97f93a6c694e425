// The stop of raw content, found in blocks, against a plain walk over the text.
#include "problem/detail/Grammar.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace quib {
namespace {

detail::BalancedStop walk(std::string_view text, std::size_t at) {
  std::size_t depth = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == '(')
      ++depth;
    else if (text[at] == ')' && depth-- == 0)
      return {at, 0};
  }
  return {text.size(), depth};
}

TEST(ContentStop, AgreesWithAPlainWalkWhateverTheNestingAndBlockOffsets) {
  // Texts whose depth climbs past 16 and back, with the stop at every offset
  // relative to a block and multi-byte characters between the parentheses.
  const struct {
    const char *name;
    int opens;  // weights of "(", ")" and a letter
    int closes; // in the random text
    int letters;
  } table[] = {
      {"dense, balanced", 1, 1, 0}, {"sparse", 1, 1, 12},        {"climbing", 3, 1, 2},
      {"falling", 1, 3, 2},         {"no parentheses", 0, 0, 1},
  };
  std::mt19937 random(7);
  for (const auto &row : table) {
    std::discrete_distribution<int> pick(
        {double(row.opens), double(row.closes), double(row.letters), double(row.letters)});
    for (int round = 0; round < 200; ++round) {
      std::string text;
      const auto length = std::uniform_int_distribution<int>(0, 120)(random);
      for (int i = 0; i < length; ++i)
        text += std::array<const char *, 4>{"(", ")", "x", "\xC3\xA9"}[pick(random)];
      for (std::size_t at = 0; at <= std::min<std::size_t>(text.size(), 20); ++at) {
        const detail::BalancedStop expected = walk(text, at);
        const detail::BalancedStop found = detail::findContentStop(text, at);
        ASSERT_EQ(found.offset, expected.offset) << row.name << ": " << text << " from " << at;
        ASSERT_EQ(found.depth, expected.depth) << row.name << ": " << text << " from " << at;
      }
    }
  }
}

} // namespace
} // namespace quib
