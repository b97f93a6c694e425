// Running the problem grammar over a whole text.
#include "problem/ParseProblem.h"

#include "problem/Grammar.h"

#include <memory>

namespace quib {

ProblemParse parseProblemText(std::string_view text, std::string_view sourceName) {
  detail::Input input{text};
  auto result = detail::parseProblem(input, 0);
  ProblemParse parse;
  // Set for both outcomes, because parseFile looks at this flag before it looks at the outcome.
  parse.reachedEnd = input.reachedEnd;
  if (result.ok)
    parse.outcome = std::move(result.value);
  else
    parse.outcome = detail::toParseError(result.report, text, sourceName);
  return parse;
}

std::variant<DeclList, ParseError> parseString(std::string text) {
  // The declarations' texts are views into what was parsed, so the text moves into shared storage
  // first and the parse runs over that copy.
  auto storage = std::make_shared<const std::string>(std::move(text));
  ProblemParse parse = parseProblemText(*storage, "Input String");
  if (auto *error = std::get_if<ParseError>(&parse.outcome))
    return std::move(*error);
  // Handing over the storage keeps those views valid; an error owns its strings.
  return DeclList(std::get<DeclSequence>(std::move(parse.outcome)), std::move(storage));
}

} // namespace quib
