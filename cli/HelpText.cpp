// Help text items and their plain-text and HTML layouts.
#include "cli/HelpText.h"

#include "cli/Completion.h"
#include "stream/Utf8.h"

#include <algorithm>
#include <map>

namespace quib {
namespace detail {
namespace {

/// A run of non-white-space characters and the count of white space after it.
struct Chunk {
  std::string_view run;
  // Counted in characters rather than bytes, because it is compared with a width in characters.
  std::int64_t runLength = 0;
  std::int64_t spaceAfter = 0;
};

/// The character at `at` of help text, which may hold the stand-ins of undecodable bytes.
utf8::NextCharacter characterAt(std::string_view text, std::size_t at) {
  return utf8::decodeLenient(text, at, utf8::Surrogates::Allowed);
}

// Leaves `at` on the next run or at the end of the line, so repeated calls walk the whole line.
// Only the first chunk can have an empty run, when the line begins with white space.
Chunk readChunk(std::string_view line, std::size_t &at) {
  Chunk chunk;
  const std::size_t start = at;
  for (utf8::NextCharacter next{}; at < line.size(); at += next.length) {
    next = characterAt(line, at);
    if (utf8::isWhiteSpace(next.character))
      break;
    ++chunk.runLength;
  }
  chunk.run = line.substr(start, at - start);
  // The loop above stops on the white space without stepping over it, so this one decodes that
  // character again and counts it.
  for (utf8::NextCharacter next{}; at < line.size(); at += next.length) {
    next = characterAt(line, at);
    if (!utf8::isWhiteSpace(next.character))
      break;
    ++chunk.spaceAfter;
  }
  return chunk;
}

// Fills lines greedily: a run that fits joins the current line, any other starts a new one. White
// space at a break or at the end is dropped. An empty line adds nothing, so "a\n\nb" wraps to two
// lines.
void wrapLine(std::string_view line, std::int64_t width, std::vector<std::string> &lines) {
  if (line.empty())
    return;
  std::size_t at = 0;
  const Chunk first = readChunk(line, at);
  std::string current(first.run);
  std::int64_t currentLength = first.runLength;
  std::int64_t spaceAfter = first.spaceAfter;
  while (at < line.size()) {
    const Chunk next = readChunk(line, at);
    // Strictly less, so a joined line has at most width - 1 characters. With width 10, runs of 4
    // and 4 around one blank make 9 and stay together; 4 and 5 make 10 and are split. A zero or
    // negative width splits at every gap.
    if (currentLength + spaceAfter + next.runLength < width) {
      // Each white-space character, a tab included, becomes one plain blank.
      current.append(static_cast<std::size_t>(spaceAfter), ' ');
      current.append(next.run);
      currentLength += spaceAfter + next.runLength;
    } else {
      lines.push_back(std::move(current));
      current.assign(next.run);
      currentLength = next.runLength;
    }
    spaceAfter = next.spaceAfter;
  }
  lines.push_back(std::move(current));
}

} // namespace

void wrapText(std::string_view text, std::int64_t width, std::vector<std::string> &lines) {
  const std::size_t before = lines.size();
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    wrapLine(text.substr(start, end - start), width, lines);
    // Steps over the line feed; after the last line this lies past the end of the text and ends
    // the loop.
    start = end + 1;
  }
  // Empty text still gives one line, so that appendLines prints the prefix, such as the front
  // cells of a row whose last cell is empty. `lines` may already hold entries, hence the
  // comparison with `before`.
  if (lines.size() == before)
    lines.emplace_back();
}

} // namespace detail

namespace {

/// Length in characters of the white space that starts `text`.
std::size_t leadingSpace(std::string_view text, std::size_t &characters) {
  // The result is an offset in bytes, for cutting the text, while `characters` serves the layout.
  // A no-break space adds two to the first and one to the second.
  std::size_t at = 0;
  characters = 0;
  for (utf8::NextCharacter next{}; at < text.size(); at += next.length) {
    next = detail::characterAt(text, at);
    if (!utf8::isWhiteSpace(next.character))
      return at;
    ++characters;
  }
  return at;
}

using ColumnWidths = std::map<std::size_t, std::vector<std::size_t>>;

// Keyed by cell count, so rows align only with rows of as many cells. The last cell is not
// measured, as no column follows it.
ColumnWidths columnWidths(const std::vector<HelpItem> &items) {
  ColumnWidths widths;
  for (const HelpItem &item : items) {
    const auto *row = std::get_if<HelpRow>(&item);
    if (row == nullptr || row->cells.empty())
      continue;
    std::vector<std::size_t> &columns = widths[row->cells.size()];
    columns.resize(row->cells.size() - 1);
    for (std::size_t i = 0; i + 1 < row->cells.size(); ++i)
      columns[i] = std::max(columns[i], utf8::characterCount(row->cells[i]));
  }
  return widths;
}

void appendLines(std::string &out, const std::vector<std::string> &lines,
                 std::string_view firstPrefix, std::string_view prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += i == 0 ? firstPrefix : prefix;
    out += lines[i];
    out += '\n';
  }
}

void renderRow(const HelpRow &row, const std::vector<std::size_t> &widths, std::int64_t width,
               std::string &out) {
  std::string front;
  std::size_t indent = 0;
  for (std::size_t i = 0; i + 1 < row.cells.size(); ++i) {
    front += row.cells[i];
    // The subtraction cannot wrap below zero as long as `widths` was computed from items that
    // include this row.
    front.append(widths[i] - utf8::characterCount(row.cells[i]), ' ');
    indent += widths[i];
  }
  const std::string &last = row.cells.back();
  std::size_t lastIndent = 0;
  leadingSpace(last, lastIndent);
  // Continuation lines start under the text of the last cell, not under its leading blanks. With
  // columns of 4 and 12 and two leading blanks the indent is 18, which leaves 62 of a width of 80.
  indent += lastIndent;
  std::vector<std::string> lines;
  detail::wrapText(last, width - static_cast<std::int64_t>(indent), lines);
  appendLines(out, lines, front, std::string(indent, ' '));
}

void renderLine(const HelpLine &line, std::int64_t width, std::string &out) {
  std::size_t indent = 0;
  const std::string_view text = line.text;
  const std::string_view lead = text.substr(0, leadingSpace(text, indent));
  std::vector<std::string> lines;
  // The lead is cut off before wrapping and put back as the prefix of each line, so its own
  // characters survive unchanged.
  detail::wrapText(text.substr(lead.size()), width - static_cast<std::int64_t>(indent), lines);
  appendLines(out, lines, lead, lead);
}

void appendHtmlCell(std::string_view text, std::size_t span, std::string &out) {
  std::size_t indent = 0;
  const std::string_view content = text.substr(leadingSpace(text, indent));
  out += "<td";
  if (span > 1)
    out += " colspan='" + std::to_string(span) + "'";
  std::string style;
  if (indent > 0)
    style = "padding-left:" + std::to_string(indent) + "ex;";
  // Text that starts with a dash, such as a flag name, must not be broken at its hyphens by the
  // browser.
  if (!content.empty() && content.front() == '-')
    style += style.empty() ? "white-space:nowrap;" : " white-space:nowrap;";
  if (!style.empty())
    out += " style='" + style + "'";
  out += '>';
  if (content.empty())
    out += "&nbsp;";
  // Going byte by byte is enough: the characters replaced here are ASCII and never occur inside a
  // multi-byte UTF-8 sequence.
  for (const char c : content) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '\n':
      out += "<br />";
      break;
    default:
      out += c;
    }
  }
  out += "</td>";
}

} // namespace

std::vector<HelpItem> helpItems(const CommandLineDescription &description) {
  const std::vector<Flag> flags = flagsOf(description);
  std::vector<HelpItem> items;
  items.emplace_back(HelpLine{description.summary});
  items.emplace_back(HelpLine{});
  std::string usage = description.programName;
  if (!flags.empty())
    usage += " [OPTIONS]";
  for (const std::size_t field : positionalsOf(description))
    usage += " " + description.fields[field].label;
  items.emplace_back(HelpLine{std::move(usage)});
  items.emplace_back(HelpLine{});
  items.emplace_back(HelpLine{description.groupName + ":"});
  for (const Flag &flag : flags) {
    // A flag without a short name keeps this blank cell, so that its row still has three cells and
    // shares the columns of the others.
    std::string shortNames = "  ";
    if (flag.shortName)
      shortNames += std::string("-") + *flag.shortName;
    std::string longNames = " --" + flag.longName;
    if (flag.field)
      longNames += "=" + flag.label;
    items.emplace_back(HelpRow{{std::move(shortNames), std::move(longNames), "  " + flag.help}});
  }
  return items;
}

std::string renderHelpText(const std::vector<HelpItem> &items, std::int64_t width) {
  // Needs all items before the first row is laid out, since a later row can widen a column.
  const ColumnWidths widths = columnWidths(items);
  std::string out;
  for (const HelpItem &item : items) {
    if (const auto *row = std::get_if<HelpRow>(&item)) {
      // columnWidths records nothing for a row without cells, so at() would throw for it.
      if (!row->cells.empty())
        renderRow(*row, widths.at(row->cells.size()), width, out);
    } else {
      renderLine(std::get<HelpLine>(item), width, out);
    }
  }
  return out;
}

std::string renderHelpHtml(const std::vector<HelpItem> &items) {
  std::size_t columns = 1;
  for (const HelpItem &item : items)
    if (const auto *row = std::get_if<HelpRow>(&item))
      columns = std::max(columns, row->cells.size());
  std::string out = "<table>\n";
  for (const HelpItem &item : items) {
    out += "<tr>";
    if (const auto *row = std::get_if<HelpRow>(&item)) {
      for (std::size_t i = 0; i < row->cells.size(); ++i) {
        const bool last = i + 1 == row->cells.size();
        // The last cell spans the columns its row leaves over: with 3 columns, the second cell of
        // a two-cell row spans 2.
        appendHtmlCell(row->cells[i], last ? columns - i : 1, out);
      }
    } else {
      appendHtmlCell(std::get<HelpLine>(item).text, columns, out);
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  return out;
}

std::string renderHelp(const CommandLineDescription &description, const HelpFormat &format) {
  std::vector<HelpItem> items;
  switch (format.content) {
  case HelpFormat::Content::Bash:
    items = bashCompletion(description);
    break;
  case HelpFormat::Content::Zsh:
    items = zshCompletion(description);
    break;
  // Default, All and One all end here.
  default:
    items = helpItems(description);
  }
  if (format.form == HelpFormat::Form::Html)
    return renderHelpHtml(items);
  return renderHelpText(items, format.width);
}

} // namespace quib
