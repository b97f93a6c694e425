// Input/output failures: their kinds, texts and messages.
#include "stream/IoFailure.h"

#include "stream/Codec.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace quib {

// Builds IoFailure values and renders them as one line of text. Of the two factories,
// fromErrorNumber derives the kind and the description from the system's number, while invalidText
// fixes the kind and takes its description from the caller. The message is put together only on
// request, with the kind's text from the table here. ENOENT for a path that decodes to "a" and the
// operation "openFile" gives "a: openFile: does not exist (No such file or directory)".
std::string_view kindText(IoFailureKind kind) {
  switch (kind) {
  case IoFailureKind::AlreadyExists:
    return "already exists";
  case IoFailureKind::NoSuchThing:
    return "does not exist";
  case IoFailureKind::ResourceBusy:
    return "resource busy";
  case IoFailureKind::ResourceExhausted:
    return "resource exhausted";
  case IoFailureKind::EndOfFile:
    return "end of file";
  case IoFailureKind::IllegalOperation:
    return "illegal operation";
  case IoFailureKind::PermissionDenied:
    return "permission denied";
  case IoFailureKind::UserError:
    return "user error";
  case IoFailureKind::UnsatisfiedConstraints:
    return "unsatisfied constraints";
  case IoFailureKind::SystemError:
    return "system error";
  case IoFailureKind::ProtocolError:
    return "protocol error";
  case IoFailureKind::OtherError:
    return "failed";
  case IoFailureKind::InvalidArgument:
    return "invalid argument";
  case IoFailureKind::InappropriateType:
    return "inappropriate type";
  case IoFailureKind::HardwareFault:
    return "hardware fault";
  case IoFailureKind::UnsupportedOperation:
    return "unsupported operation";
  case IoFailureKind::TimeExpired:
    return "timeout";
  case IoFailureKind::ResourceVanished:
    return "resource vanished";
  case IoFailureKind::Interrupted:
    return "interrupted";
  }
  // Reached only by a value that is no enumerator. The switch has no default, so that a compiler
  // can warn when a new kind lacks its text.
  return "failed";
}

// Many numbers share a kind, so the number cannot be got back from it; fromErrorNumber stores
// both. EndOfFile, UserError and SystemError never come from here.
IoFailureKind kindFromErrorNumber(int errorNumber) {
  using K = IoFailureKind;
  switch (errorNumber) {
  case EEXIST:
  case EISCONN:
  case EALREADY:
  case EINPROGRESS:
    return K::AlreadyExists;
  case ENOENT:
  case ESRCH:
  case ENXIO:
  case ECHILD:
  case ENOMSG:
  case ENODATA:
  case ENONET:
  case ENETUNREACH:
  case ECONNREFUSED:
  case EHOSTDOWN:
  case EHOSTUNREACH:
    return K::NoSuchThing;
  case EBUSY:
  case ETXTBSY:
  case EDEADLK:
  case EADDRINUSE:
    return K::ResourceBusy;
  case E2BIG:
  // On Linux EWOULDBLOCK is the same number as EAGAIN, so a label of its own would be a duplicate
  // case and not compile.
  case EAGAIN:
  case ENOMEM:
  case ENFILE:
  case EMFILE:
  case ENOSPC:
  case EMLINK:
  case ENOLCK:
  case ENOSR:
  case EUSERS:
  case EMSGSIZE:
  case ENOBUFS:
  case ETOOMANYREFS:
    return K::ResourceExhausted;
  case ENOTTY:
  case EREMOTE:
  case ESHUTDOWN:
    return K::IllegalOperation;
  case EPERM:
  case EACCES:
  case EFBIG:
  case EROFS:
  // An exceeded quota counts as a denied permission, whereas a full device (ENOSPC) counts as an
  // exhausted resource.
  case EDQUOT:
    return K::PermissionDenied;
  case ENOTEMPTY:
  case ESRMNT:
    return K::UnsatisfiedConstraints;
  case EPROTO:
  case EPROTOTYPE:
  case EPROTONOSUPPORT:
    return K::ProtocolError;
  case ENOEXEC:
  case EBADF:
  case ENOTBLK:
  case EINVAL:
  case EDOM:
  case ENAMETOOLONG:
  case ELOOP:
  case ENOSTR:
  case EILSEQ:
  case ENOTSOCK:
  case EDESTADDRREQ:
  case ENOTCONN:
    return K::InvalidArgument;
  case ENOTDIR:
  case EISDIR:
  case EBADMSG:
    return K::InappropriateType;
  case EIO:
    return K::HardwareFault;
  case EXDEV:
  case ENODEV:
  case ESPIPE:
  case ERANGE:
  case ENOSYS:
  case EMULTIHOP:
  case ENOPROTOOPT:
  case ESOCKTNOSUPPORT:
  case EOPNOTSUPP:
  case EPFNOSUPPORT:
  case EAFNOSUPPORT:
  case EADDRNOTAVAIL:
    return K::UnsupportedOperation;
  case ETIME:
  case ETIMEDOUT:
    return K::TimeExpired;
  case EPIPE:
  case EIDRM:
  case ENOLINK:
  case ECOMM:
  case EREMCHG:
  case ENETDOWN:
  case ENETRESET:
  case ECONNRESET:
  case ESTALE:
    return K::ResourceVanished;
  case EINTR:
    return K::Interrupted;
  default:
    return K::OtherError;
  }
}

IoFailure IoFailure::invalidText(std::string operation, std::string description,
                                 std::optional<std::string> path, FailedStream stream) {
  // The values follow the order of the struct's members. Operation and description are both
  // strings, so swapping them would still compile. The empty error number tells this failure from
  // one the system reported as EINVAL or EILSEQ, which has the same kind.
  return IoFailure{stream,
                   IoFailureKind::InvalidArgument,
                   std::move(operation),
                   std::move(description),
                   std::nullopt,
                   std::move(path)};
}

IoFailure IoFailure::fromErrorNumber(int errorNumber, std::string operation,
                                     std::optional<std::string> path, FailedStream stream) {
  // The untranslated text: the report must read the same under every locale.
  const char *text = strerrordesc_np(errorNumber);
  // The lookup gives null for a number it does not know: 9999 becomes "Unknown error 9999", and
  // its kind reads "failed".
  std::string description =
      text != nullptr ? std::string(text) : "Unknown error " + std::to_string(errorNumber);
  return IoFailure{stream,
                   kindFromErrorNumber(errorNumber),
                   std::move(operation),
                   std::move(description),
                   errorNumber,
                   std::move(path)};
}

std::string IoFailure::message(const Codec &fileNames) const {
  std::string out;
  // Tests for presence, not for content: an empty path still puts its ": " in front, while an
  // empty operation leaves nothing behind.
  if (path) {
    out += fileNames.decodeFileName(*path);
    out += ": ";
  }
  if (!operation.empty()) {
    out += operation;
    out += ": ";
  }
  // The one part that is always there, so the message is never empty.
  out += kindText(kind);
  if (!description.empty()) {
    out += " (";
    out += description;
    out += ")";
  }
  return out;
}

} // namespace quib
