// Flag names derived from a command-line description.
#include "cli/Description.h"

#include <algorithm>

namespace quib {
namespace {

// Splits the fields into flags and positional indices, both in record order, and keeps each
// field's index so that a value can be stored where it belongs. All long names are made first,
// because a short letter depends on comparing each field flag with the others. The help flag is
// added last, with its own letter withheld from the rest.
std::string longNameOf(std::string_view fieldName) {
  if (!fieldName.empty() && fieldName.back() == '_')
    fieldName.remove_suffix(1);
  std::string name;
  name.reserve(fieldName.size());
  for (const char c : fieldName) {
    if (c == '_')
      name += '-';
    else if (c >= 'A' && c <= 'Z')
      name += static_cast<char>(c - 'A' + 'a');
    else
      name += c;
  }
  return name;
}

} // namespace

std::vector<Flag> flagsOf(const CommandLineDescription &description) {
  std::vector<Flag> flags;
  for (std::size_t i = 0; i < description.fields.size(); ++i) {
    const FieldDescription &field = description.fields[i];
    if (!field.positional)
      flags.push_back({std::nullopt, longNameOf(field.name), i, field.label, field.help});
  }
  const HelpFlagDescription &help = description.helpFlag;
  for (Flag &flag : flags) {
    if (flag.longName.empty())
      continue;
    const char letter = flag.longName.front();
    const auto sharesLetter = [&](const Flag &other) {
      // Flags are told apart by address, so the vector must not grow during this loop.
      return &other != &flag && !other.longName.empty() && other.longName.front() == letter;
    };
    // A shared letter goes to nobody: with "output" and "overlap", neither gets "-o".
    if (letter != help.shortName && std::none_of(flags.begin(), flags.end(), sharesLetter))
      flag.shortName = letter;
  }
  flags.push_back({help.shortName, help.longName, std::nullopt, "", help.help});
  return flags;
}

std::vector<std::size_t> positionalsOf(const CommandLineDescription &description) {
  std::vector<std::size_t> positionals;
  for (std::size_t i = 0; i < description.fields.size(); ++i)
    if (description.fields[i].positional)
      positionals.push_back(i);
  return positionals;
}

} // namespace quib
