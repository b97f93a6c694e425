// Parsing a problem text: by path, or held in memory.
#include "problem/Parse.h"

#include "problem/detail/Grammar.h"
#include "problem/detail/ProblemReader.h"
#include "stream/ExitRequest.h"
#include "stream/FileInput.h"
#include "stream/Interrupt.h"

#include <memory>

namespace quib {
ProblemParse parseProblemText(std::string_view text, std::string_view sourceName) {
  detail::Input input{text};
  auto result = detail::parseProblem(input, 0);
  ProblemParse parse;
  // Copied only after parseProblem has run, since the parse records in input whether it asked for
  // the character at the end.
  parse.reachedEnd = input.reachedEnd;
  if (result.ok)
    parse.outcome = std::move(result.value);
  else
    parse.outcome = detail::toParseError(result.report, text, sourceName);
  return parse;
}

std::variant<DeclList, ParseError> parseString(std::string text) {
  // The text moves to its final place on the heap before parsing, because the parsed declarations
  // hold views into it. Moving the string after the parse could leave those views dangling, as a
  // short string keeps its characters inside the object itself.
  auto storage = std::make_shared<const std::string>(std::move(text));
  ProblemParse parse = parseProblemText(*storage, "Input String");
  if (auto *error = std::get_if<ParseError>(&parse.outcome))
    return std::move(*error);
  // Taken before storage is moved from in the next statement. Moving the shared pointer does not
  // move the string, so this view and the declarations' texts stay valid.
  const std::string_view stored = *storage;
  return DeclList(std::get<DeclSequence>(std::move(parse.outcome)), std::move(storage),
                  {stored, false});
}

std::variant<DeclList, ParseError> parseFile(Streams &streams, const std::string &path) {
  pollInterrupt();
  TextInput input = openTextFile(path, streams.codec, streams.openFiles);
  // The source name is shown to the user: bytes that do not decode stay
  // recognisable so that writing the report fails where they stand.
  const std::string sourceName = streams.codec.decodeFileName(path);
  ProblemParse parse = detail::parseProblemInput(input, sourceName);
  if (auto *report = std::get_if<ParseError>(&parse.outcome))
    return std::move(*report);
  DeclList decls(std::get<DeclSequence>(std::move(parse.outcome)), nullptr, {input.text(), true});
  // The declarations' texts point into buffers that the local input hands out here. Each buffer
  // goes to the list, which must keep it for as long as the texts are used.
  for (std::shared_ptr<const void> &storage : input.storage())
    decls.keepAlive(std::move(storage));
  return decls;
}

DeclList parseFileIO(Streams &streams, const std::string &path) {
  auto result = parseFile(streams, path);
  if (auto *decls = std::get_if<DeclList>(&result))
    return std::move(*decls);
  streams.standardError.write("following error occured:\n");
  // The rendered report ends without a line feed, so one is added here.
  streams.standardError.write(renderParseError(std::get<ParseError>(result)) + "\n");
  throw ExitRequest{1};
}

} // namespace quib
