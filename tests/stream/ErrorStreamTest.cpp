// Unbuffered standard error: written at once, failures named "hPutChar".
#include "stream/ErrorStream.h"
#include "stream/IoFailure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quib {
namespace {

TEST(ErrorStream, WritesAtOnceAndFailsAtTheFirstUnencodableCharacter) {
  const auto ascii = Codec::forCodesetName("ANSI_X3.4-1968");
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  ErrorStream err(ends[1], *ascii);
  err.write("following error occured:\n");
  char buffer[64] = {};
  EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 25);
  try {
    err.write("\"in\xED\xB3\xA9.trs\"");
    ADD_FAILURE() << "no failure raised";
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.message(*ascii), "<stderr>: hPutChar: invalid argument (invalid character)");
    EXPECT_EQ(failure.stream, FailedStream::StandardError);
  }
  std::fill(std::begin(buffer), std::end(buffer), '\0');
  EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "\"in");
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(ErrorStream, WriteFailureCarriesTheErrorNumber) {
  const auto utf8 = Codec::forCodesetName("UTF-8");
  const int full = ::open("/dev/full", O_WRONLY);
  ErrorStream err(full, *utf8);
  try {
    err.write("x");
    ADD_FAILURE() << "no failure raised";
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.message(*utf8),
              "<stderr>: hPutChar: resource exhausted (No space left on device)");
  }
  ::close(full);
}

} // namespace
} // namespace quib
