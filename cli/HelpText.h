// The help text: its items, derived from the description, and their rendering
// as wrapped plain text or as an HTML table.
#pragma once

#include "cli/Description.h"
#include "cli/HelpFormat.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quib {

/// A line of its own; leading white space stays in front of every wrapped line.
struct HelpLine {
  std::string text;
};

/// Cells laid out in columns; only the last cell is wrapped.
struct HelpRow {
  std::vector<std::string> cells;
};

using HelpItem = std::variant<HelpLine, HelpRow>;

/// Summary, usage line, group heading and one row per flag.
[[nodiscard]] std::vector<HelpItem> helpItems(const CommandLineDescription &description);

/// Plain text wrapped to `width` columns; every line ends with a line feed.
[[nodiscard]] std::string renderHelpText(const std::vector<HelpItem> &items, std::int64_t width);

/// One table row per item, one line per row.
[[nodiscard]] std::string renderHelpHtml(const std::vector<HelpItem> &items);

/// The text that the help flag prints for `format`.
[[nodiscard]] std::string renderHelp(const CommandLineDescription &description,
                                     const HelpFormat &format);

namespace detail {
/// Wraps `text` to `width` at white space; words longer than the width stay
/// whole. Appends at least one line to `lines`.
void wrapText(std::string_view text, std::int64_t width, std::vector<std::string> &lines);
} // namespace detail

} // namespace quib
