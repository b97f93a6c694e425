// Argument files: an argument "@NAME" before any "--" stands for the lines of file NAME.
#pragma once

#include "cli/CommandLine.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

/// The lines of the argument file at `path`, as argument bytes. May throw
/// (an IoFailure when the file cannot be read), which ends the expansion.
using ArgumentFileReader = std::function<std::vector<std::string>(const std::string &path)>;

/// Sixteen nested argument files are read; a reference inside the sixteenth fails.
inline constexpr std::size_t kMaxArgumentFileNesting = 16;

/// Replaces every "@NAME" before the first "--" by the lines of its file,
/// expanding references in those lines too, depth first. A name on the
/// command line is looked for from "."; a name inside a file from the
/// directory part of that file's name as written. Throws MessageFailure for a
/// cycle (a name already open on the chain) or nesting too deep; its message
/// names which and lists the chain, one name a line, indented by two blanks.
[[nodiscard]] std::vector<std::string>
expandArgumentFiles(const std::vector<std::string> &arguments, const ArgumentFileReader &read,
                    const ArgumentText &toText = {});

/// Splits a file's text into lines at line feeds, nothing trimmed; a final
/// line feed adds no empty line and an empty text gives none.
[[nodiscard]] std::vector<std::string_view> splitArgumentLines(std::string_view text);

namespace detail {
/// `name` when it is absolute, `directory` when it is empty, else the two
/// joined by one "/" (none added when `directory` already ends in one).
[[nodiscard]] std::string joinPath(std::string_view directory, std::string_view name);
/// "." for a name without "/"; else up to its last "/", trailing "/" removed
/// unless nothing but "/" is left.
[[nodiscard]] std::string_view directoryPart(std::string_view name);
} // namespace detail

} // namespace quib
