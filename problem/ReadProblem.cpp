// Reading a problem file by path.
#include "problem/ReadProblem.h"

#include "problem/ParseProblem.h"
#include "stream/ExitRequest.h"
#include "stream/FileInput.h"
#include "stream/Interrupt.h"

namespace quib {

std::variant<DeclList, ParseError> parseFile(Streams &streams, const std::string &path) {
  throwIfInterrupted();
  FileText file = readTextFile(path, streams.codec, streams.openFiles);
  // The source name is shown to the user: bytes that do not decode stay
  // recognisable so that writing the report fails where they stand.
  const std::string sourceName = streams.codec.decodeFileName(path);
  ProblemParse parse = parseProblemText(file.text, sourceName);
  // The text ends early only at an undecodable byte or a read error; the
  // parse meets that failure exactly when it asks for the character there.
  if (file.failure && parse.reachedEnd)
    throw *file.failure;
  if (auto *report = std::get_if<ParseError>(&parse.outcome))
    return std::move(*report);
  return DeclList(std::get<DeclSequence>(std::move(parse.outcome)), std::move(file.storage));
}

DeclList parseFileIO(Streams &streams, const std::string &path) {
  auto result = parseFile(streams, path);
  if (auto *decls = std::get_if<DeclList>(&result))
    return std::move(*decls);
  streams.standardError.write("following error occured:\n");
  streams.standardError.write(renderParseError(std::get<ParseError>(result)) + "\n");
  throw ExitRequest{1};
}

} // namespace quib
