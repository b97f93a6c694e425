// Parsing a problem text: by path (reading the file), or held in memory.
#pragma once

#include "problem/Decl.h"
#include "problem/ParseError.h"
#include "stream/Streams.h"

#include <string>
#include <string_view>
#include <variant>

namespace quib {

/// Opens the file and parses it, reading and decoding it piece by piece only
/// as far as the parse asks for characters; the report's source name is the
/// path. The file is closed when reading reaches its end, which every
/// successful parse does. A file that cannot be opened, read or decoded raises
/// IoFailure (a decoding or read failure only when the parse reaches it).
[[nodiscard]] std::variant<DeclList, ParseError> parseFile(Streams &streams,
                                                           const std::string &path);

/// As parseFile; a malformed file writes "following error occured:" and the
/// rendered report to standard error and raises ExitRequest{1}.
[[nodiscard]] DeclList parseFileIO(Streams &streams, const std::string &path);

/// Parses a problem given as text; the report's source name is "Input String".
[[nodiscard]] std::variant<DeclList, ParseError> parseString(std::string text);

/// The outcome of parsing a problem text.
struct ProblemParse {
  /// The declarations (texts point into the parsed text), or the report.
  std::variant<DeclSequence, ParseError> outcome;
  /// True when the parse asked for the character at the end of the text:
  /// what follows the text could have changed the outcome only then.
  bool reachedEnd = false;
};

/// Runs the problem grammar over `text` from line 1, column 1, with `sourceName`
/// in the report's position.
[[nodiscard]] ProblemParse parseProblemText(std::string_view text, std::string_view sourceName);

} // namespace quib
