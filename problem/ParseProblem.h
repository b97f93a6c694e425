// Parsing a whole problem text.
#pragma once

#include "problem/Decl.h"
#include "problem/ParseError.h"

#include <string>
#include <string_view>
#include <variant>

namespace quib {

/// The outcome of parsing a problem text held in memory.
struct ProblemParse {
  /// The declarations (texts point into the parsed text), or the report.
  std::variant<DeclSequence, ParseError> outcome;
  /// True when the parse asked for the character at the end of the text. A text
  /// that is only the readable prefix of a file uses it to tell whether the
  /// reading failure behind it is met.
  bool reachedEnd = false;
};

/// Runs the problem grammar over `text` from line 1, column 1, with `sourceName`
/// in the report's position.
[[nodiscard]] ProblemParse parseProblemText(std::string_view text, std::string_view sourceName);

/// Parses a problem given as text; the report's source name is "Input String".
[[nodiscard]] std::variant<DeclList, ParseError> parseString(std::string text);

} // namespace quib
