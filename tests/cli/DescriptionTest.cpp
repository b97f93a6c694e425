// Flag names follow from the field names of any described record.
#include "cli/Description.h"
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

// Builds small descriptions by hand and checks what the command-line code derives from them,
// independent of the tool's own settings. One test lists the flags that flagsOf makes from field
// names; the other sends argument lists through parseCommandLine and flattens the values or the
// error message to one string.
TEST(CommandLineDescription, DerivesLongAndShortNames) {
  CommandLineDescription description;
  // Names are lowercased, an inner underscore becomes a dash and a trailing one is dropped:
  // "Out_Dir" gives out-dir, "type_" gives type.
  for (const char *name : {"Out_Dir", "object", "type_", "hint", "x_a", "x_b", "source"})
    description.fields.push_back({.name = name, .label = "V"});
  description.fields.push_back({.name = "rest", .positional = true});
  description.helpFlag = {.shortName = 'h', .longName = "help", .help = "Help"};

  std::string shown;
  for (const Flag &flag : flagsOf(description))
    shown += (flag.shortName ? std::string(1, *flag.shortName) : "_") + ":" + flag.longName + " ";
  // "o" and "x" are shared, "h" belongs to the help flag; the positional field is no flag.
  EXPECT_EQ(shown, "_:out-dir _:object t:type _:hint _:x-a _:x-b s:source h:help ");
}

TEST(CommandLineDescription, ParsesOtherRecords) {
  CommandLineDescription description;
  // Two positional fields, one of them required, give the limits 1 and 2 in the messages below.
  description.fields = {{.name = "first", .positional = true, .required = true},
                        {.name = "second", .initial = "2", .positional = true},
                        {.name = "data", .initial = "d"},
                        {.name = "date"}};
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"a"}, "a 2 d -"},
      {{"a", "b", "--date", "x"}, "a b d x"},
      {{"a", "b", "c"}, "Unhandled argument, expected at most 2: c"},
      {{"--dat=1"}, "Ambiguous flag '--dat', could be any of: data date"},
      {{"--data=1"}, "Requires at least 1 arguments, got 0"},
      {{"a", "-d2"}, "Unknown flag: -d"}, // "d" is shared, so neither flag has it
  };
  for (const auto &c : cases) {
    const CommandLineOutcome outcome = parseCommandLine(description, c.arguments);
    std::string shown;
    if (const auto *error = std::get_if<CommandLineError>(&outcome)) {
      shown = error->message;
    } else {
      // Values come in field order, not argument order; "-" marks a field with neither argument
      // nor initial value, as "date" in the first row.
      for (const auto &value : std::get<FieldValues>(outcome).values)
        shown += (shown.empty() ? "" : " ") + value.value_or("-");
    }
    EXPECT_EQ(shown, c.expected) << c.expected;
  }
}

} // namespace
} // namespace quib
