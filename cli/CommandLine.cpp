// The argument scanner: long and short flags, values, positional arguments.
#include "cli/CommandLine.h"

#include "cli/HelpFormat.h"
#include "cli/HelpText.h"
#include "stream/Utf8.h"

namespace quib {
namespace {

// Reads the arguments in one pass, starting from the fields' initial values. The loop in run hands
// each argument to longFlag, shortFlags or positional, and the flag methods may take the following
// argument as a value by advancing next_. An error is stored in error_ and ends the loop at its
// next test. A help request is only remembered, so that a later error can still win, and is
// rendered once the loop is over. run moves its results out, so a Scanner serves for one run.
constexpr std::string_view kHelpFormatError =
    "unrecognised help format, expected one of: all one def html text <NUMBER>";

class Scanner {
public:
  Scanner(const CommandLineDescription &description, const std::vector<std::string> &arguments,
          const ArgumentText &toText)
      : description_(description), arguments_(arguments), toText_(toText),
        flags_(flagsOf(description)), positionals_(positionalsOf(description)) {
    // values_ gets one entry per field in record order; assign and positional rely on a field's
    // index being its place here.
    values_.values.reserve(description.fields.size());
    for (const FieldDescription &field : description.fields)
      values_.values.push_back(field.initial);
  }

  CommandLineOutcome run() {
    bool flagsEnded = false;
    while (next_ < arguments_.size() && !error_) {
      const std::string_view argument = arguments_[next_++];
      // The order of these tests matters. A bare "--" has to be caught before the short flag test,
      // which would read it as the letter "-". A lone "-" and an empty argument match none of the
      // flag tests and are positional.
      if (flagsEnded)
        positional(argument);
      else if (argument == "--")
        flagsEnded = true;
      else if (argument.size() > 2 && argument.starts_with("--"))
        longFlag(argument.substr(2));
      else if (argument.size() > 1 && argument[0] == '-')
        shortFlags(argument.substr(1));
      else
        positional(argument);
    }
    if (error_)
      return CommandLineError{std::move(*error_)};
    if (help_)
      return HelpRequest{renderHelp(description_, *help_)};
    // Comparing counts is enough when required positional fields come before optional ones, since
    // arguments fill the fields in record order.
    std::size_t required = 0;
    for (const std::size_t field : positionals_)
      required += description_.fields[field].required ? 1 : 0;
    if (positionalCount_ < required)
      return CommandLineError{"Requires at least " + std::to_string(required) + " arguments, got " +
                              std::to_string(positionalCount_)};
    return std::move(values_);
  }

private:
  std::string text(std::string_view bytes) const {
    return toText_ ? toText_(bytes) : std::string(bytes);
  }

  void fail(std::string message) { error_ = std::move(message); }

  void longFlag(std::string_view body) {
    // Only the first "=" splits: "--out=a=b" has the name "out" and the value "a=b". Without one,
    // `equals` is npos and the name is the whole body.
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos)
      attached = body.substr(equals + 1);

    // An exact name wins at once, even if other names begin with it; otherwise a prefix counts
    // when just one flag has it. With flags "in" and "input", "--in" is the first, "--inp" the
    // second, and "--i" is ambiguous.
    const Flag *chosen = nullptr;
    std::vector<const Flag *> matches;
    for (const Flag &flag : flags_) {
      if (flag.longName == name) {
        chosen = &flag;
        break;
      }
      if (flag.longName.starts_with(name))
        matches.push_back(&flag);
    }
    if (chosen == nullptr && matches.size() == 1)
      chosen = matches.front();
    if (chosen == nullptr && matches.empty())
      return fail("Unknown flag: --" + text(name));
    if (chosen == nullptr) {
      std::string message = "Ambiguous flag '--" + text(name) + "', could be any of:";
      for (const Flag *flag : matches)
        message += " " + flag->longName;
      return fail(std::move(message));
    }

    // The help flag takes a format only after "=", never from the next argument, which is left for
    // the main loop.
    if (!chosen->field)
      return help(attached.value_or(std::string_view()));
    if (attached)
      return assign(*chosen, *attached);
    // The next argument becomes the value whatever it looks like, even "--" or another flag.
    if (next_ == arguments_.size())
      return fail("Flag requires argument: --" + text(name));
    assign(*chosen, arguments_[next_++]);
  }

  /// `letters` is the argument after its "-": a letter and its tail, which
  /// may hold further letters after a help flag.
  void shortFlags(std::string_view letters) {
    while (!letters.empty()) {
      const Flag *chosen = nullptr;
      for (const Flag &flag : flags_)
        if (flag.shortName && *flag.shortName == letters.front())
          chosen = &flag;
      if (chosen == nullptr) {
        // The letter is a character, which may take several bytes.
        const std::string shown = text(letters);
        // The whole tail is converted before its first character is cut off, so that toText is not
        // given part of a multi-byte character.
        return fail(
            "Unknown flag: -" +
            shown.substr(0, utf8::decodeLenient(shown, 0, utf8::Surrogates::Allowed).length));
      }
      const std::string_view tail = letters.substr(1);
      // A flag with a field uses up the rest of the argument: "-ofile" and "-o=file" both give
      // "file", and "-o=" gives an empty value. The loop goes round again only after a help flag.
      if (chosen->field) {
        if (!tail.empty())
          return assign(*chosen, tail.starts_with('=') ? tail.substr(1) : tail);
        if (next_ == arguments_.size())
          return fail(std::string("Flag requires argument: -") + letters.front());
        return assign(*chosen, arguments_[next_++]);
      }
      if (tail.starts_with('='))
        return help(tail.substr(1));
      help({});
      if (error_)
        return;
      letters = tail;
    }
  }

  void help(std::string_view format) {
    std::optional<HelpFormat> parsed = parseHelpFormat(text(format));
    if (!parsed)
      return fail(std::string(kHelpFormatError));
    help_ = *parsed;
  }

  // The flag must have a field, which callers check first. A repeated flag replaces the earlier
  // value.
  void assign(const Flag &flag, std::string_view value) {
    values_.values[*flag.field] = std::string(value);
  }

  void positional(std::string_view argument) {
    if (positionalCount_ >= positionals_.size())
      return fail("Unhandled argument, expected at most " + std::to_string(positionals_.size()) +
                  ": " + text(argument));
    // With positional fields at indices 1 and 3, positionals_ is {1, 3} and the second positional
    // argument goes to values_.values[3].
    values_.values[positionals_[positionalCount_++]] = std::string(argument);
  }

  // Held by reference, so the caller's objects must outlive the scanner; parseCommandLine creates
  // and runs it within one expression.
  const CommandLineDescription &description_;
  const std::vector<std::string> &arguments_;
  const ArgumentText &toText_;
  const std::vector<Flag> flags_;
  const std::vector<std::size_t> positionals_;
  FieldValues values_;
  // Index of the next unread argument, shared by run and the flag methods that take a value.
  std::size_t next_ = 0;
  std::size_t positionalCount_ = 0;
  std::optional<HelpFormat> help_;
  std::optional<std::string> error_;
};

} // namespace

CommandLineOutcome parseCommandLine(const CommandLineDescription &description,
                                    const std::vector<std::string> &arguments,
                                    const ArgumentText &toText) {
  return Scanner(description, arguments, toText).run();
}

} // namespace quib
