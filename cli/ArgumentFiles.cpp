// Expanding argument files without recursion: one frame per open file.
#include "cli/ArgumentFiles.h"

#include "cli/MessageFailure.h"

#include <algorithm>

namespace quib {
namespace detail {

// Expands references depth first with an explicit stack. expandArgumentFiles copies plain
// arguments and passes each reference to expandOne, which takes lines from the innermost open
// file, pushes a frame when a line is itself a reference and pops it when the file ends, so the
// output keeps reading order. joinPath and directoryPart turn a name into the path to open, and
// failChain turns the stack into the error message.
std::string joinPath(std::string_view directory, std::string_view name) {
  if (name.starts_with('/'))
    return std::string(name);
  if (name.empty())
    return std::string(directory);
  std::string path(directory);
  if (!directory.ends_with('/'))
    path += '/';
  path += name;
  return path;
}

std::string_view directoryPart(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  // The last "/" is kept at first so that the root survives: "/x" gives "/", while "a//b" gives
  // "a//" and is then cut to "a". The result is a view into `name`, which must outlive it.
  std::string_view directory = name.substr(0, slash + 1);
  const std::size_t last = directory.find_last_not_of('/');
  if (last == std::string_view::npos)
    return directory;
  return directory.substr(0, last + 1);
}

} // namespace detail

namespace {

struct OpenArgumentFile {
  std::string name; ///< as written in the reference
  std::unique_ptr<ArgumentLines> lines;
};

// `closing` is the repeated name that completes a cycle, listed after the open files; it is null
// when the nesting is too deep. An empty `toText` must not be called, so names are then shown as
// they are.
[[noreturn]] void failChain(std::string heading, const std::vector<OpenArgumentFile> &chain,
                            const std::string *closing, const ArgumentText &toText) {
  const auto shown = [&toText](const std::string &name) { return toText ? toText(name) : name; };
  for (const OpenArgumentFile &file : chain)
    heading += "\n  " + shown(file.name);
  if (closing != nullptr)
    heading += "\n  " + shown(*closing);
  throw MessageFailure{std::move(heading)};
}

void expandOne(std::string name, const ArgumentFileReader &read, const ArgumentText &toText,
               std::vector<std::string> &out) {
  std::vector<OpenArgumentFile> chain;
  // The path is built before `name` is moved into the frame below.
  std::unique_ptr<ArgumentLines> lines = read(detail::joinPath(".", name));
  chain.push_back({std::move(name), std::move(lines)});
  while (!chain.empty()) {
    // This reference dies with the pop_back or push_back below, so nothing may use it after
    // either.
    OpenArgumentFile &innermost = chain.back();
    std::optional<std::string> next = innermost.lines->next();
    if (!next) {
      chain.pop_back();
      continue;
    }
    if (!next->starts_with('@')) {
      // A "--" line is copied like any other and does not stop the expansion of lines after it.
      out.push_back(std::move(*next));
      continue;
    }
    std::string line = next->substr(1);
    const auto sameName = [&line](const OpenArgumentFile &file) { return file.name == line; };
    // Names are compared as written, not as paths. If file "a" refers to "./a", the cycle is found
    // one round later, when "./a" comes up again.
    if (std::any_of(chain.begin(), chain.end(), sameName))
      failChain("Argument files refer to each other in a cycle:", chain, &line, toText);
    // Tested before opening: with sixteen files on the chain, a seventeenth is never read.
    if (chain.size() == kMaxArgumentFileNesting)
      failChain("Argument files nested more than " + std::to_string(kMaxArgumentFileNesting) +
                    " deep:",
                chain, nullptr, toText);
    std::unique_ptr<ArgumentLines> nested =
        read(detail::joinPath(detail::directoryPart(innermost.name), line));
    chain.push_back({std::move(line), std::move(nested)});
  }
}

} // namespace

std::vector<std::string> expandArgumentFiles(const std::vector<std::string> &arguments,
                                             const ArgumentFileReader &read,
                                             const ArgumentText &toText) {
  std::vector<std::string> out;
  out.reserve(arguments.size());
  // Without a "--" this is the end of the list, and the insert below adds nothing. Otherwise the
  // "--" itself is passed on with everything behind it.
  const auto marker = std::find(arguments.begin(), arguments.end(), "--");
  for (auto argument = arguments.begin(); argument != marker; ++argument) {
    if (argument->starts_with('@'))
      expandOne(argument->substr(1), read, toText, out);
    else
      out.push_back(*argument);
  }
  out.insert(out.end(), marker, arguments.end());
  return out;
}

} // namespace quib
