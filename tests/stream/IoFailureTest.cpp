// Failure kinds, their texts and the one-line failure message.
#include "stream/IoFailure.h"
#include "stream/Codec.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace quib {
namespace {

// Checks how a failure is built and how it reads as one line. `fromErrorNumber` turns an errno
// value into a failure with a kind and the C library's description, `kindText` gives the wording
// of a kind, and `message` joins path, operation, kind and description under a codec. Some rows
// fill a failure field by field instead, to reach combinations with empty or absent parts. The
// last test takes a message on to encoded bytes.
TEST(IoFailure, ErrorNumbersGiveTheirMessage) {
  // The message of a failure that the operating system reported, written out:
  // a member of every class, the surprising members, and numbers of no class.
  const struct {
    int number;
    // The text in brackets is glibc's English wording, so a row such as "Unknown error -1" holds
    // only with that library and an untranslated locale.
    std::string_view message;
  } table[] = {
      {EEXIST, "out: openFile: already exists (File exists)"},
      {ENOENT, "out: openFile: does not exist (No such file or directory)"},
      {ENXIO, "out: openFile: does not exist (No such device or address)"},
      {ECONNREFUSED, "out: openFile: does not exist (Connection refused)"},
      {EBUSY, "out: openFile: resource busy (Device or resource busy)"},
      {ETXTBSY, "out: openFile: resource busy (Text file busy)"},
      {ENOSPC, "out: openFile: resource exhausted (No space left on device)"},
      {EMFILE, "out: openFile: resource exhausted (Too many open files)"},
      {ENOTTY, "out: openFile: illegal operation (Inappropriate ioctl for device)"},
      {EACCES, "out: openFile: permission denied (Permission denied)"},
      {EFBIG, "out: openFile: permission denied (File too large)"},
      {EROFS, "out: openFile: permission denied (Read-only file system)"},
      {ENOTEMPTY, "out: openFile: unsatisfied constraints (Directory not empty)"},
      {EPROTO, "out: openFile: protocol error (Protocol error)"},
      {EBADF, "out: openFile: invalid argument (Bad file descriptor)"},
      {EINVAL, "out: openFile: invalid argument (Invalid argument)"},
      {ENAMETOOLONG, "out: openFile: invalid argument (File name too long)"},
      {EILSEQ, "out: openFile: invalid argument (Invalid or incomplete multibyte or wide "
               "character)"},
      {ENOTDIR, "out: openFile: inappropriate type (Not a directory)"},
      {EISDIR, "out: openFile: inappropriate type (Is a directory)"},
      {EBADMSG, "out: openFile: inappropriate type (Bad message)"},
      {EIO, "out: openFile: hardware fault (Input/output error)"},
      {EXDEV, "out: openFile: unsupported operation (Invalid cross-device link)"},
      {ESPIPE, "out: openFile: unsupported operation (Illegal seek)"},
      {EOPNOTSUPP, "out: openFile: unsupported operation (Operation not supported)"},
      {ETIMEDOUT, "out: openFile: timeout (Connection timed out)"},
      {EPIPE, "out: openFile: resource vanished (Broken pipe)"},
      {ECONNRESET, "out: openFile: resource vanished (Connection reset by peer)"},
      {ESTALE, "out: openFile: resource vanished (Stale file handle)"},
      {EINTR, "out: openFile: interrupted (Interrupted system call)"},
      {0, "out: openFile: failed (Success)"},
      {EFAULT, "out: openFile: failed (Bad address)"},
      {EOVERFLOW, "out: openFile: failed (Value too large for defined data type)"},
      {ECONNABORTED, "out: openFile: failed (Software caused connection abort)"},
      {9999, "out: openFile: failed (Unknown error 9999)"},
      {-1, "out: openFile: failed (Unknown error -1)"},
  };
  const auto utf8 = Codec::forCodesetName("UTF-8");
  for (const auto &row : table) {
    const IoFailure failure =
        IoFailure::fromErrorNumber(row.number, "openFile", "out", FailedStream::None);
    // EPIPE, for example, has the kind text "resource vanished" and the description "Broken pipe",
    // which gives "out: openFile: resource vanished (Broken pipe)". Numbers without a class, such
    // as EFAULT or 9999, read "failed" but still carry their description.
    EXPECT_EQ(failure.message(*utf8), row.message) << "errno " << row.number;
    // The description is the C library's own text, as this process (in the C
    // locale) gets it.
    EXPECT_EQ(failure.description, std::strerror(row.number)) << "errno " << row.number;
    EXPECT_EQ(failure.errorNumber, row.number);
  }
}

// No row of the errno table above yields these three texts, so they are checked straight from
// `kindText`.
TEST(IoFailureKind, KindsWithoutErrorNumbersHaveTheirTexts) {
  EXPECT_EQ(kindText(IoFailureKind::EndOfFile), "end of file");
  EXPECT_EQ(kindText(IoFailureKind::UserError), "user error");
  EXPECT_EQ(kindText(IoFailureKind::SystemError), "system error");
}

TEST(IoFailure, FromErrorNumberKeepsTheUntranslatedText) {
  const IoFailure failure =
      IoFailure::fromErrorNumber(ENOENT, "openFile", "in.trs", FailedStream::None);
  EXPECT_EQ(failure.kind, IoFailureKind::NoSuchThing);
  EXPECT_EQ(failure.description, "No such file or directory");
  EXPECT_EQ(failure.errorNumber, ENOENT);
  // The description depends on the number alone: an empty operation and a default path do not
  // change it.
  EXPECT_EQ(IoFailure::fromErrorNumber(EPIPE, "", {}, FailedStream::None).description,
            "Broken pipe");
}

TEST(IoFailure, MessageShowsOnlyThePartsPresent) {
  const auto utf8 = Codec::forCodesetName("UTF-8");
  // The braced rows fill the fields in order: stream, kind, operation, description, error number,
  // path. They carry no error number, and no expected text shows one.
  const struct {
    IoFailure failure;
    std::string expected;
  } table[] = {
      {IoFailure::fromErrorNumber(ENOENT, "openFile", "in.trs", FailedStream::None),
       "in.trs: openFile: does not exist (No such file or directory)"},
      {{FailedStream::None, IoFailureKind::InappropriateType, "openFile", "is a directory",
        std::nullopt, "probs"},
       "probs: openFile: inappropriate type (is a directory)"},
      {{FailedStream::File, IoFailureKind::OtherError, "", "", std::nullopt, "p"}, "p: failed"},
      {{FailedStream::File, IoFailureKind::HardwareFault, "hClose", "", std::nullopt, std::nullopt},
       "hClose: hardware fault"},
      {{FailedStream::File, IoFailureKind::UserError, "", "why", std::nullopt, ""},
       ": user error (why)"},
  };
  // An absent path and an empty one differ: with `std::nullopt` the line starts at the operation,
  // while "" still gets its colon, as in ": user error (why)". An empty operation goes together
  // with its colon and an empty description with its brackets, so "p" with neither reads "p:
  // failed".
  for (const auto &row : table)
    EXPECT_EQ(row.failure.message(*utf8), row.expected);
}

TEST(IoFailure, PathBytesThatDoNotDecodeAreDroppedWhenShown) {
  // This is the name glibc reports for plain ASCII, where the byte E9 has no meaning. Only the
  // result of both steps, `message` and then the encoding, is checked: E9 vanishes and no
  // replacement character takes its place.
  const auto ascii = Codec::forCodesetName("ANSI_X3.4-1968");
  const IoFailure failure =
      IoFailure::fromErrorNumber(ENOENT, "openFile", "in\xE9.trs", FailedStream::None);
  EXPECT_EQ(ascii->encodeDroppingUnencodable(failure.message(*ascii)),
            "in.trs: openFile: does not exist (No such file or directory)");
}

} // namespace
} // namespace quib
