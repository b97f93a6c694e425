// The declarative description of a command line: a settings record with labels
// and help texts, from which flag names, usage line, help text and messages follow.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quib {

/// What a shell should offer for a field's value.
enum class ValueCompletion { File, Directory };

/// One field of the settings record.
struct FieldDescription {
  std::string name{};                   ///< field name; a flag's long name is derived from it
  std::optional<std::string> initial{}; ///< value before the command line is read
  std::string label{};                  ///< value label, e.g. "DIR"
  std::string help{};                   ///< help text; empty for none
  bool positional = false;              ///< set by a positional argument, not a flag
  bool required = false;                ///< a positional argument that must be given
  ValueCompletion completion = ValueCompletion::File;
};

/// The flag that requests the help text (it takes an optional help format).
struct HelpFlagDescription {
  char shortName = 'h';
  std::string longName = "help";
  std::string help{};
};

struct CommandLineDescription {
  std::string programName; ///< shown in the usage line
  std::string summary;     ///< first line of the help text
  std::vector<FieldDescription> fields;
  HelpFlagDescription helpFlag;
  std::string groupName; ///< heading of the flag list
};

/// A flag as the parser and the help text see it.
struct Flag {
  std::optional<char> shortName;
  std::string longName;
  std::optional<std::size_t> field; ///< index into the fields; absent for the help flag
  std::string label;                ///< value label; empty for the help flag
  std::string help;
};

/// The field flags in record order, then the help flag. Long name: the field
/// name lower-cased, "_" turned into "-", a trailing "_" dropped. Short name:
/// its first letter, unless another flag has it or another field flag would
/// get it too.
[[nodiscard]] std::vector<Flag> flagsOf(const CommandLineDescription &description);

/// Indices of the positional fields, in record order.
[[nodiscard]] std::vector<std::size_t> positionalsOf(const CommandLineDescription &description);

} // namespace quib
