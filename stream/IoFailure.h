// An input/output failure: what failed, on which stream, and its one-line message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quib {

class Codec;

/// The classes of input/output failure, in the order of their enumeration.
enum class IoFailureKind {
  AlreadyExists,
  NoSuchThing,
  ResourceBusy,
  ResourceExhausted,
  EndOfFile,
  IllegalOperation,
  PermissionDenied,
  UserError,
  UnsatisfiedConstraints,
  SystemError,
  ProtocolError,
  OtherError,
  InvalidArgument,
  InappropriateType,
  HardwareFault,
  UnsupportedOperation,
  TimeExpired,
  ResourceVanished,
  Interrupted,
};

/// The text shown for a kind, e.g. "does not exist".
[[nodiscard]] std::string_view kindText(IoFailureKind kind);

/// The kind of a failure that the operating system reported with `errorNumber`;
/// every number without a class of its own, 0 included, is OtherError ("failed").
[[nodiscard]] IoFailureKind kindFromErrorNumber(int errorNumber);

/// The open stream a failure happened on; None while opening a file.
enum class FailedStream { None, StandardOutput, StandardError, File };

/// Raised (thrown by value) by every stream operation that fails.
struct IoFailure {
  FailedStream stream = FailedStream::None;
  IoFailureKind kind = IoFailureKind::OtherError;
  std::string operation;   ///< "openFile", "hGetContents", "commitBuffer", "hPutChar", "hClose"
  std::string description; ///< the C library's text for the error number, or a fixed text
  std::optional<int> errorNumber;
  std::optional<std::string> path; ///< raw bytes as the caller gave them, or "<stdout>"/"<stderr>"

  /// A failure reported by the operating system with `errorNumber`.
  static IoFailure fromErrorNumber(int errorNumber, std::string operation,
                                   std::optional<std::string> path, FailedStream stream);

  /// Bytes that the character set cannot decode, or a character that it cannot
  /// encode: kind "invalid argument", with `description` ("invalid byte
  /// sequence", "invalid character") in place of an error number's text.
  static IoFailure invalidText(std::string operation, std::string description,
                               std::optional<std::string> path, FailedStream stream);

  /// The failure message: "path: operation: kind (description)", each part only
  /// when present. The path's bytes are decoded with `fileNames` (bytes that do not
  /// decode become characters that no character set encodes). No line feed.
  [[nodiscard]] std::string message(const Codec &fileNames) const;
};

} // namespace quib
