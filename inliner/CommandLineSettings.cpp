// The description of Settings: flags, labels and help texts of this tool.
#include "inliner/CommandLineSettings.h"

namespace quib {
namespace {

// Describes the command line as a table of fields, has parseCommandLine read the arguments against
// it, and turns the outcome into Settings, a help request or an error. The enumerators index both
// the description's fields and the values that come back, so the two functions must share one
// order.
enum Field : std::size_t { Input, Database, Output };

} // namespace

CommandLineDescription settingsDescription(std::string programName) {
  // Initial values are taken from a default-constructed Settings; the default named in the
  // database help text is separate wording and does not follow a change there.
  const Settings defaults;
  CommandLineDescription description;
  description.programName = std::move(programName);
  description.summary = "Inlines QUIB problems";
  description.recordName = "Settings";
  // Makes the slots that the indexed assignments below fill: the highest index, Output, is 2, so 3
  // are needed.
  description.fields.resize(3);
  description.fields[Input] = {.name = "input",
                               .kind = FieldKind::Text,
                               .initial = defaults.input,
                               .label = "FILE",
                               .help = "",
                               .positional = true,
                               .required = true,
                               .completion = ValueCompletion::File};
  description.fields[Database] = {.name = "database",
                                  .kind = FieldKind::Text,
                                  .initial = defaults.database,
                                  .label = "DIR",
                                  .help = "Directory of QUIB problems (default = ./)",
                                  .completion = ValueCompletion::Directory};
  description.fields[Output] = {.name = "output",
                                .kind = FieldKind::OptionalText,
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
  // Help and errors must have returned by now, since std::get throws when the outcome holds
  // another alternative.
  auto &values = std::get<FieldValues>(outcome).values;
  // A missing database becomes "", for which problemFilePath gives just "7.trs" for number 7. The
  // output stays optional, because runMain takes its absence to mean standard output.
  return Settings{.input = std::move(values[Input]).value_or(""),
                  .database = std::move(values[Database]).value_or(""),
                  .output = std::move(values[Output])};
}

} // namespace quib
