// Settings: the description of its flags, and getSettings: argument files, then the
// command line, then help or a message or Settings.
#include "inliner/Settings.h"

#include "cli/ArgumentFiles.h"
#include "stream/ExitRequest.h"
#include "stream/FileInput.h"
#include "stream/IoFailure.h"

namespace quib {
namespace {

/// The fields of Settings in the description, in record order.
enum Field : std::size_t { Input, Database, Output };

/// The lines of an argument file, read and decoded as far as the expansion
/// has taken them, turned back into argument bytes.
class ArgumentFileLines final : public ArgumentLines {
public:
  ArgumentFileLines(const std::string &path, Streams &streams)
      : path_(path), codec_(streams.codec),
        input_(openTextFile(path, streams.codec, streams.openFiles)), lines_(input_) {}

  std::optional<std::string> next() override {
    const std::optional<std::string_view> line = lines_.next();
    if (!line)
      return std::nullopt;
    std::string bytes;
    if (!codec_.encodeStrict(*line, bytes))
      throw IoFailure::invalidText("hGetContents", "invalid character", path_, FailedStream::None);
    return bytes;
  }

private:
  std::string path_;
  const Codec &codec_;
  TextInput input_;
  LineReader lines_;
};

} // namespace

Settings getSettings(Process &process) {
  Streams &streams = process.streams;
  const ArgumentText toText = [&streams](std::string_view bytes) {
    return streams.codec.decodeFileName(bytes);
  };
  const std::vector<std::string> arguments = expandArgumentFiles(
      process.arguments,
      [&streams](const std::string &path) {
        return std::make_unique<ArgumentFileLines>(path, streams);
      },
      toText);
  // Bytes of the invocation name that do not decode are left out of the usage line.
  SettingsOutcome outcome =
      parseSettings(withoutUndecodableBytes(toText(process.programName)), arguments, toText);
  if (const auto *help = std::get_if<HelpRequest>(&outcome)) {
    streams.standardOutput.write(help->text);
    throw ExitRequest{0};
  }
  if (const auto *error = std::get_if<CommandLineError>(&outcome)) {
    // An argument is shown as typed: a byte that does not decode makes the
    // write fail there ("hPutChar"), as a path in a parse report does.
    streams.standardError.write(error->message + "\n");
    throw ExitRequest{1};
  }
  return std::move(std::get<Settings>(outcome));
}

CommandLineDescription settingsDescription(std::string programName) {
  const Settings defaults;
  CommandLineDescription description;
  description.programName = std::move(programName);
  description.summary = "Inlines QUIB problems";
  description.fields.resize(3);
  description.fields[Input] = {.name = "input",
                               .initial = defaults.input,
                               .label = "FILE",
                               .help = "",
                               .positional = true,
                               .required = true,
                               .completion = ValueCompletion::File};
  description.fields[Database] = {.name = "database",
                                  .initial = defaults.database,
                                  .label = "DIR",
                                  .help = "Directory of QUIB problems (default = ./)",
                                  .completion = ValueCompletion::Directory};
  description.fields[Output] = {.name = "output",
                                .initial = defaults.output,
                                .label = "FILE",
                                .help = "Output file (default output to stdout)",
                                .completion = ValueCompletion::File};
  description.helpFlag = {.shortName = 'h', .longName = "help", .help = "Display help message"};
  description.groupName = "Common flags";
  return description;
}

SettingsOutcome parseSettings(std::string programName, const std::vector<std::string> &arguments,
                              const ArgumentText &toText) {
  CommandLineOutcome outcome =
      parseCommandLine(settingsDescription(std::move(programName)), arguments, toText);
  if (auto *help = std::get_if<HelpRequest>(&outcome))
    return std::move(*help);
  if (auto *error = std::get_if<CommandLineError>(&outcome))
    return std::move(*error);
  auto &values = std::get<FieldValues>(outcome).values;
  return Settings{.input = std::move(values[Input]).value_or(""),
                  .database = std::move(values[Database]).value_or(""),
                  .output = std::move(values[Output])};
}

} // namespace quib
