// A declaration of another kind gives back exactly the texts it was made of,
// however they lie in memory.
#include "problem/Decl.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quib {
namespace {

TEST(OtherDecl, KeepsItsTextsWhereverTheyLie) {
  const std::string text = "FOO \t x (y)";
  const std::string_view all = text;
  const std::string separate = "BAR";
  const struct {
    const char *name;
    std::string_view keyword;
    std::string_view content;
  } table[] = {
      {"content behind the keyword", all.substr(0, 3), all.substr(6)},
      {"nothing between", all.substr(0, 3), all.substr(3, 0)},
      {"content in front of the keyword", all.substr(6), all.substr(0, 3)},
      {"different storage", separate, all.substr(6)},
      {"empty texts", std::string_view(), std::string_view()},
  };
  for (const auto &row : table) {
    const Other other(row.keyword, row.content);
    EXPECT_EQ(other.keyword().data(), row.keyword.data()) << row.name;
    EXPECT_EQ(other.keyword(), row.keyword) << row.name;
    EXPECT_EQ(other.content().data(), row.content.data()) << row.name;
    EXPECT_EQ(other.content(), row.content) << row.name;
    Other copy = other;
    Other moved = std::move(copy);
    copy = moved; // assigned back after the move
    for (const Other *each : {&copy, &moved}) {
      EXPECT_EQ(each->keyword().data(), row.keyword.data()) << row.name;
      EXPECT_EQ(each->content(), row.content) << row.name;
    }
  }
}

} // namespace
} // namespace quib
