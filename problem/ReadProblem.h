// Reading a problem file by path.
#pragma once

#include "problem/Decl.h"
#include "problem/ParseError.h"
#include "stream/Streams.h"

#include <string>
#include <variant>

namespace quib {

/// Opens, reads, decodes and parses the file; the report's source name is the
/// path. A file that cannot be opened, read or decoded raises IoFailure (a
/// decoding or read failure only when the parse reaches it).
[[nodiscard]] std::variant<DeclList, ParseError> parseFile(Streams &streams,
                                                           const std::string &path);

/// As parseFile; a malformed file writes "following error occured:" and the
/// rendered report to standard error and raises ExitRequest{1}.
[[nodiscard]] DeclList parseFileIO(Streams &streams, const std::string &path);

} // namespace quib
