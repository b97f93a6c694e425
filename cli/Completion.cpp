// Bash and zsh completion scripts derived from the description.
#include "cli/Completion.h"

namespace quib {
namespace {

/// The program name quoted for the shell.
std::string quoted(std::string_view text) {
  // Nothing is special to the shell inside single quotes except the quote itself, which is written
  // by closing the string, adding an escaped quote and reopening it: "it's" becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

/// A shell function name for the program: letters, digits and "_" only.
std::string functionName(std::string_view programName) {
  // The leading "_" keeps a program name that begins with a digit from giving a function name that
  // does: "my-tool" becomes "_my_tool_complete".
  std::string name = "_";
  for (const char c : programName) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? c : '_';
  }
  return name + "_complete";
}

// Builds a pattern for the bash case statement, such as "-o|--out", which matches either spelling.
std::string flagPattern(const Flag &flag) {
  std::string pattern;
  if (flag.shortName)
    pattern = std::string("-") + *flag.shortName + "|";
  return pattern + "--" + flag.longName;
}

/// Escapes what _arguments treats specially inside a description or message.
std::string zshSpecText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Two layers of escaping apply. The backslash is for _arguments, so "a:b" becomes "a\:b"; the
    // quote is for the shell, because the text ends up inside a single-quoted word.
    if (c == ']' || c == ':' || c == '\\' || c == '[')
      out += '\\';
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out;
}

// The first positional field decides for all of them, since the bash script does not count which
// positional argument is being completed. Without any, files are offered.
bool positionalIsDirectory(const CommandLineDescription &description) {
  for (const FieldDescription &field : description.fields)
    if (field.positional)
      return field.completion == ValueCompletion::Directory;
  return false;
}

} // namespace

std::vector<HelpItem> bashCompletion(const CommandLineDescription &description) {
  const std::vector<Flag> flags = flagsOf(description);
  const std::string function = functionName(description.programName);
  // This list is placed between single quotes in the script without escaping, so flag names must
  // not contain a quote.
  std::string flagWords;
  for (const Flag &flag : flags) {
    if (flag.shortName)
      flagWords += std::string(flagWords.empty() ? "" : " ") + "-" + *flag.shortName;
    flagWords += std::string(flagWords.empty() ? "" : " ") + "--" + flag.longName;
  }
  std::vector<HelpItem> items;
  const auto line = [&items](std::string text) { items.emplace_back(HelpLine{std::move(text)}); };
  line(function + " () {");
  line("  local cur=${COMP_WORDS[COMP_CWORD]} prev=");
  // At word 0 there is no word before, and index -1 would not mean one, so prev stays empty.
  line("  (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}");
  // Bash splits --flag=value at "=": complete the value of the flag before it.
  line("  if [[ $cur == = ]]; then");
  // Right after "--out=" the current word is "=" and prev is already "--out", so only cur has to
  // be cleared.
  line("    cur=");
  line("  elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then");
  // For "--out=va" the words are "--out", "=" and "va": prev is "=", and the flag stands two words
  // back.
  line("    prev=${COMP_WORDS[COMP_CWORD-2]}");
  line("  fi");
  line("  case $prev in");
  for (const Flag &flag : flags) {
    // The help flag gets no case of its own, so the word after it is completed like any other.
    if (!flag.field)
      continue;
    const bool directory = description.fields[*flag.field].completion == ValueCompletion::Directory;
    line("    " + flagPattern(flag) + ")");
    // mapfile stores each line of compgen as one element, which keeps names with blanks whole. The
    // "--" stops a current word that begins with "-" from being read as an option of compgen.
    line(std::string("      mapfile -t COMPREPLY < <(compgen ") + (directory ? "-d" : "-f") +
         " -- \"$cur\")");
    line("      return 0 ;;");
  }
  line("  esac");
  line("  if [[ $cur == -* ]]; then");
  line("    mapfile -t COMPREPLY < <(compgen -W '" + flagWords + "' -- \"$cur\")");
  line("  else");
  line(std::string("    mapfile -t COMPREPLY < <(compgen ") +
       (positionalIsDirectory(description) ? "-d" : "-f") + " -- \"$cur\")");
  line("  fi");
  line("}");
  // With "-o filenames" bash treats the results as file names, adding a slash to directories and
  // quoting special characters. The function name needs no quoting, as functionName leaves only
  // letters, digits and "_".
  line("complete -o filenames -F " + function + " " + quoted(description.programName));
  return items;
}

std::vector<HelpItem> zshCompletion(const CommandLineDescription &description) {
  const std::string function = functionName(description.programName);
  std::string specs;
  for (const Flag &flag : flagsOf(description)) {
    const std::string shortName =
        flag.shortName ? std::string("-") + *flag.shortName : std::string();
    const std::string longName = "--" + flag.longName;
    // The help flag excludes every other flag and argument.
    const std::string excluded =
        flag.field ? shortName + (shortName.empty() ? "" : " ") + longName : "- :";
    // For "-o" and "--out" with label DIR and directory completion, the finished piece is '(-o
    // --out)'{-o+,--out=}'[help]:DIR:_files -/' with the flag's help text in the brackets. The
    // braces stay outside the quotes so that the shell expands them into one spec per name. "+"
    // accepts a value in the same word or the next, "=" one after an equals sign or in the next
    // word.
    specs += " '(" + excluded + ")'";
    std::string names;
    if (flag.field)
      names = shortName.empty() ? longName + "=" : "{" + shortName + "+," + longName + "=}";
    else
      names = shortName.empty() ? longName : "{" + shortName + "," + longName + "}";
    specs += names + "'[" + zshSpecText(flag.help) + "]";
    if (flag.field) {
      const FieldDescription &field = description.fields[*flag.field];
      specs += ":" + zshSpecText(field.label) + ":_files";
      if (field.completion == ValueCompletion::Directory)
        specs += " -/";
    }
    specs += "'";
  }
  for (const FieldDescription &field : description.fields) {
    if (!field.positional)
      continue;
    // One colon makes the argument required, two make it optional. The specs carry no position
    // number, so they apply in record order.
    specs += " '" + std::string(field.required ? ":" : "::") + zshSpecText(field.label) +
             ":_files" + (field.completion == ValueCompletion::Directory ? " -/" : "") + "'";
  }
  // "-s" lets single-letter flags be combined in one word, and "-S" stops flag completion after
  // "--". The ";" before "}" is needed because the function body is on one line.
  return {HelpLine{function + " () { _arguments -s -S" + specs + "; }; compdef " + function + " " +
                   quoted(description.programName)}};
}

} // namespace quib
