// Running the problem grammar over a text that arrives in pieces.
#pragma once

#include "problem/Parse.h"
#include "stream/FileInput.h"

#include <string_view>

namespace quib::detail {

/// Runs the problem grammar over the text of `input`, which it reads only as
/// far as the parse asks for characters (and the piece that brings them): the
/// outcome that parseProblem gives over the whole text, the report with
/// `sourceName` in its position. The declarations point into
/// input.storage(). When the parse asks for the character at the point where
/// a decoding failure or a read error ended the text, that failure is raised.
[[nodiscard]] ProblemParse parseProblemInput(TextInput &input, std::string_view sourceName);

} // namespace quib::detail
