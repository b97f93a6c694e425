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
  // Non-blocking ends make a missing write show up as a failed read instead of a hang.
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  ErrorStream err(ends[1], *ascii);
  err.write("following error occured:\n");
  char buffer[64] = {};
  EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 25);
  try {
    // ED B3 A9 is U+DCE9, the form a file name's undecodable byte E9 takes; ASCII cannot encode
    // it.
    err.write("\"in\xED\xB3\xA9.trs\"");
    ADD_FAILURE() << "no failure raised";
  } catch (const IoFailure &failure) {
    EXPECT_EQ(failure.message(*ascii), "<stderr>: hPutChar: invalid argument (invalid character)");
    EXPECT_EQ(failure.stream, FailedStream::StandardError);
  }
  // The next read brings three bytes and no terminator, so text left from the first read would
  // spoil the string comparison.
  std::fill(std::begin(buffer), std::end(buffer), '\0');
  EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "\"in");
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(ErrorStream, WriteFailureCarriesTheErrorNumber) {
  const auto utf8 = Codec::forCodesetName("UTF-8");
  // On Linux every write to /dev/full fails with ENOSPC, so no disk has to be filled.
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

TEST(ErrorStream, OneConversionForTheStreamsLife) {
  // Under BIG5-HKSCS U+00CA waits for a U+0304 that would join it (88 62).
  const auto big5 = Codec::forCodesetName("BIG5-HKSCS");
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  // Takes what the pipe holds; when it is empty the read returns -1, which becomes an empty
  // string.
  const auto available = [&ends] {
    char buffer[64];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  };
  ErrorStream err(ends[1], *big5);
  err.write("x\xC3\x8A");
  EXPECT_EQ(available(), "x");
  // U+0304 joins the U+00CA held since the previous write, so conversion state must outlast a
  // call; the second U+00CA is then held in turn.
  err.write("\xCC\x84\xC3\x8A");
  EXPECT_EQ(available(), "\x88\x62");
  // No mark followed, so the flush releases the held letter alone, as 88 66.
  err.flush();
  EXPECT_EQ(available(), "\x88\x66");
  // A character released in front of one that cannot be encoded is written.
  EXPECT_THROW(err.write("\xC3\x8A\xED\xB3\xA9"), IoFailure);
  EXPECT_EQ(available(), "\x88\x66");
  ::close(ends[0]);
  ::close(ends[1]);
}

} // namespace
} // namespace quib
