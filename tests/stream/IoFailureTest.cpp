// Failure kinds, their texts and the one-line failure message.
#include "stream/IoFailure.h"
#include "stream/Codec.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(IoFailureKind, ErrorNumbersMapToTheirKindText) {
  const struct {
    std::string_view text;
    std::vector<int> numbers;
  } table[] = {
      {"already exists", {EEXIST, EISCONN, EALREADY, EINPROGRESS}},
      {"does not exist",
       {ENOENT, ESRCH, ENXIO, ECHILD, ENOMSG, ENODATA, ENONET, ENETUNREACH, ECONNREFUSED, EHOSTDOWN,
        EHOSTUNREACH}},
      {"resource busy", {EBUSY, ETXTBSY, EDEADLK, EADDRINUSE}},
      {"resource exhausted",
       {E2BIG, EAGAIN, ENOMEM, ENFILE, EMFILE, ENOSPC, EMLINK, ENOLCK, ENOSR, EUSERS, EMSGSIZE,
        ENOBUFS, ETOOMANYREFS}},
      {"illegal operation", {ENOTTY, EREMOTE, ESHUTDOWN}},
      {"permission denied", {EPERM, EACCES, EFBIG, EROFS, EDQUOT}},
      {"unsatisfied constraints", {ENOTEMPTY, ESRMNT}},
      {"protocol error", {EPROTO, EPROTOTYPE, EPROTONOSUPPORT}},
      {"failed", {0, EFAULT, EOVERFLOW, ECONNABORTED, ENOTUNIQ, 9999, -1}},
      {"invalid argument",
       {ENOEXEC, EBADF, ENOTBLK, EINVAL, EDOM, ENAMETOOLONG, ELOOP, ENOSTR, EILSEQ, ENOTSOCK,
        EDESTADDRREQ, ENOTCONN}},
      {"inappropriate type", {ENOTDIR, EISDIR, EBADMSG}},
      {"hardware fault", {EIO}},
      {"unsupported operation",
       {EXDEV, ENODEV, ESPIPE, ERANGE, ENOSYS, EMULTIHOP, ENOPROTOOPT, ESOCKTNOSUPPORT, EOPNOTSUPP,
        EPFNOSUPPORT, EAFNOSUPPORT, EADDRNOTAVAIL}},
      {"timeout", {ETIME, ETIMEDOUT}},
      {"resource vanished",
       {EPIPE, EIDRM, ENOLINK, ECOMM, EREMCHG, ENETDOWN, ENETRESET, ECONNRESET, ESTALE}},
      {"interrupted", {EINTR}},
  };
  for (const auto &row : table)
    for (const int number : row.numbers)
      EXPECT_EQ(kindText(kindFromErrorNumber(number)), row.text) << "errno " << number;
}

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
  EXPECT_EQ(IoFailure::fromErrorNumber(EPIPE, "", {}, FailedStream::None).description,
            "Broken pipe");
}

TEST(IoFailure, MessageShowsOnlyThePartsPresent) {
  const auto utf8 = Codec::forCodesetName("UTF-8");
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
  for (const auto &row : table)
    EXPECT_EQ(row.failure.message(*utf8), row.expected);
}

TEST(IoFailure, PathBytesThatDoNotDecodeAreDroppedWhenShown) {
  const auto ascii = Codec::forCodesetName("ANSI_X3.4-1968");
  const IoFailure failure =
      IoFailure::fromErrorNumber(ENOENT, "openFile", "in\xE9.trs", FailedStream::None);
  EXPECT_EQ(ascii->encodeDroppingUnencodable(failure.message(*ascii)),
            "in.trs: openFile: does not exist (No such file or directory)");
}

} // namespace
} // namespace quib
