// getSettings: argument files, then the command line, then help or a message or Settings.
#include "inliner/Settings.h"

#include "inliner/ArgumentFiles.h"
#include "inliner/CommandLineSettings.h"
#include "inliner/CommandLineText.h"
#include "stream/ExitRequest.h"
#include "stream/FileInput.h"
#include "stream/IoFailure.h"

namespace quib {
namespace {

/// Reads an argument file as text and turns its lines back into argument bytes.
std::vector<std::string> readArgumentFile(const std::string &path, Streams &streams) {
  const FileText file = readTextFile(path, streams.codec, streams.openFiles);
  if (file.failure)
    throw *file.failure;
  std::vector<std::string> arguments;
  for (const std::string_view line : splitArgumentLines(file.text)) {
    std::string bytes;
    if (!streams.codec.encodeStrict(line, bytes))
      throw IoFailure{.stream = FailedStream::None,
                      .kind = IoFailureKind::InvalidArgument,
                      .operation = "hGetContents",
                      .description = "invalid character",
                      .errorNumber = std::nullopt,
                      .path = path};
    arguments.push_back(std::move(bytes));
  }
  return arguments;
}

} // namespace

Settings getSettings(Process &process) {
  Streams &streams = process.streams;
  const ArgumentText toText = [&streams](std::string_view bytes) {
    return streams.codec.decodeFileName(bytes);
  };
  const std::vector<std::string> arguments = expandArgumentFiles(
      process.arguments,
      [&streams](const std::string &path) { return readArgumentFile(path, streams); }, toText);
  // Bytes of the name or an argument that do not decode are left out where shown.
  SettingsOutcome outcome = parseSettings(
      detail::withoutUndecodableBytes(toText(process.programName)), arguments, toText);
  if (const auto *help = std::get_if<HelpRequest>(&outcome)) {
    streams.standardOutput.write(help->text);
    throw ExitRequest{0};
  }
  if (const auto *error = std::get_if<CommandLineError>(&outcome)) {
    streams.standardError.write(detail::withoutUndecodableBytes(error->message) + "\n");
    throw ExitRequest{1};
  }
  return std::move(std::get<Settings>(outcome));
}

} // namespace quib
