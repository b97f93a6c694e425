// Argument files: an argument "@NAME" before any "--" stands for the lines of file NAME.
#pragma once

#include "cli/CommandLine.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

/// The lines of one open argument file, taken one at a time.
class ArgumentLines {
public:
  virtual ~ArgumentLines() = default;
  /// The next line as argument bytes; nullopt after the last. May throw (an
  /// IoFailure when the file cannot be read that far), which ends the expansion.
  [[nodiscard]] virtual std::optional<std::string> next() = 0;
};

/// Opens the argument file at `path`. May throw (an IoFailure when it cannot be
/// opened), which ends the expansion.
using ArgumentFileReader = std::function<std::unique_ptr<ArgumentLines>(const std::string &path)>;

/// Sixteen nested argument files are read; a reference inside the sixteenth fails.
inline constexpr std::size_t kMaxArgumentFileNesting = 16;

/// Replaces every "@NAME" before the first "--" by the lines of its file,
/// expanding references in those lines too, depth first: a line is taken from
/// its file only once every line in front of it has been expanded. A name on the
/// command line is looked for from "."; a name inside a file from the
/// directory part of that file's name as written. Throws MessageFailure for a
/// cycle (a name already open on the chain) or nesting too deep; its message
/// names which and lists the chain, one name a line, indented by two blanks.
[[nodiscard]] std::vector<std::string>
expandArgumentFiles(const std::vector<std::string> &arguments, const ArgumentFileReader &read,
                    const ArgumentText &toText = {});

namespace detail {
/// `name` when it is absolute, `directory` when it is empty, else the two
/// joined by one "/" (none added when `directory` already ends in one).
[[nodiscard]] std::string joinPath(std::string_view directory, std::string_view name);
/// "." for a name without "/"; else up to its last "/", trailing "/" removed
/// unless nothing but "/" is left.
[[nodiscard]] std::string_view directoryPart(std::string_view name);
} // namespace detail

} // namespace quib
