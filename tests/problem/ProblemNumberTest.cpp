// Problem numbers keep every digit and are written without leading zeros.
#include "problem/ProblemNumber.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(ProblemNumber, DigitsToPlainDecimal) {
  const struct {
    std::string digits;
    std::string decimal;
  } cases[] = {
      {"7", "7"},
      {"007", "7"},
      {"0", "0"},
      {"000", "0"},
      {"18446744073709551615", "18446744073709551615"}, // 2^64 - 1: beyond the inline range
      {"1234567890123456789", "1234567890123456789"},   // 19 digits: inline
      {"0000000000000000000000012", "12"},
      {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ProblemNumber::fromDigits(c.digits).toDecimal(), c.decimal) << c.digits;
}

TEST(ProblemNumber, VeryLongNumberRoundTrips) {
  std::string digits(100000, '9');
  digits[0] = '1';
  EXPECT_EQ(ProblemNumber::fromDigits(digits).toDecimal(), digits);
}

} // namespace
} // namespace quib
