// Turning a parser's report into the public report, and rendering it.
#include "problem/ParseError.h"

#include "problem/detail/Input.h"
#include "problem/detail/Report.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quib {

namespace detail {

// The result becomes the text of an Expected item unchanged, so the quotes around a literal such
// as "(" are part of it, while names of character classes have none. The views refer to string
// literals and never expire.
std::string_view labelText(Label label) {
  switch (label) {
  case Label::OpenParen:
    return "\"(\"";
  case Label::CloseParen:
    return "\")\"";
  case Label::Space:
    return "space";
  case Label::WhiteSpace:
    return "white space";
  case Label::EndOfInput:
    return "end of input";
  case Label::Digit:
    return "digit";
  case Label::Quib:
    return "\"QUIB\"";
  case Label::Comment:
    return "\"COMMENT\"";
  }
  // A value that matches no case gives an empty text.
  return {};
}

// Appends one character in quotes, escaped where needed, so that the output is plain ASCII. In the
// String form a line feed (10) is looked up as entry 10 of the table, "n", and shown as "\n" in
// double quotes; any other form uses single quotes.
void appendShownCharacter(std::string &out, char32_t character, CharacterForm form) {
  static constexpr std::array<std::string_view, 32> controlNames = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
      "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  const char quote = form == CharacterForm::String ? '"' : '\'';
  out += quote;
  // Only the quote in use is escaped: an apostrophe stands bare between double quotes but gets a
  // backslash between single ones.
  if (character == U'\\' || character == static_cast<char32_t>(quote)) {
    out += '\\';
    out += static_cast<char>(character);
  } else if (character >= 0x20 && character < 0x7F) {
    out += static_cast<char>(character);
  } else if (character < 0x20) {
    out += '\\';
    // The test for values below 0x20 keeps the index within the 32 entries.
    out += controlNames[character];
  } else if (character == 0x7F) {
    out += "\\DEL";
  } else {
    out += '\\';
    // The code is written in decimal, not hexadecimal: U+00E9 becomes \233.
    out += std::to_string(static_cast<std::uint32_t>(character));
  }
  out += quote;
}

ParseError toParseError(const Report &report, std::string_view text, std::string_view sourceName,
                        LineColumn start) {
  ParseError error;
  error.sourceName = sourceName;
  const LineColumn at = lineColumnAt(text, report.offset(), start);
  error.line = at.line;
  error.column = at.column;
  // Nothing can be decoded at the end of the text, so the items there keep an empty text.
  // renderParseError relies on this to tell the end of input from a character.
  const bool atEnd = report.offset() >= text.size();
  const auto shown = [&](CharacterForm form) {
    std::string out;
    if (!atEnd)
      appendShownCharacter(out, decodeAt(text, report.offset()).character, form);
    return out;
  };
  if (report.hasUnexpectedInput())
    error.items.push_back({ReportItemKind::UnexpectedInput, shown(CharacterForm::String)});
  if (report.hasUnexpected())
    error.items.push_back({ReportItemKind::Unexpected, shown(CharacterForm::Character)});
  for (std::size_t i = 0; i < report.expectedCount(); ++i)
    error.items.push_back({ReportItemKind::Expected, std::string(labelText(report.expectedAt(i)))});
  return error;
}

} // namespace detail

namespace {

/// The texts of one kind in report order, each text once.
std::vector<std::string_view> textsOf(const ParseError &report, ReportItemKind kind) {
  // Keeps the order of first appearance. The views point into the report's items, so the report
  // must outlive the result.
  std::vector<std::string_view> texts;
  for (const ReportItem &item : report.items)
    if (item.kind == kind && std::find(texts.begin(), texts.end(), item.text) == texts.end())
      texts.push_back(item.text);
  return texts;
}

/// "a", "a or b", "a, b or c".
void appendList(std::string &out, const std::vector<std::string_view> &texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // With three texts, the second gets ", " before it and the third, being last, gets " or "; a
    // single text gets no separator.
    if (i > 0)
      out += i + 1 == texts.size() ? " or " : ", ";
    out += texts[i];
  }
}

} // namespace

std::string renderParseError(const ParseError &report) {
  std::string out = "\"";
  out += report.sourceName;
  out += "\" (line ";
  out += std::to_string(report.line);
  out += ", column ";
  out += std::to_string(report.column);
  out += "):";

  const auto unexpected = textsOf(report, ReportItemKind::Unexpected);
  const auto expected = textsOf(report, ReportItemKind::Expected);
  // Only the first item of this kind is used, however many the report holds.
  const auto firstInput =
      std::find_if(report.items.begin(), report.items.end(), [](const ReportItem &item) {
        return item.kind == ReportItemKind::UnexpectedInput;
      });
  // An unexpected item names what was found more precisely than unexpected input.
  if (unexpected.empty() && firstInput != report.items.end()) {
    out += "\nunexpected ";
    // An empty text means the parse stopped at the end of the text, so that is put into words.
    out += firstInput->text.empty() ? "end of input" : firstInput->text;
  }
  if (!unexpected.empty()) {
    out += "\nunexpected ";
    appendList(out, unexpected);
  }
  if (!expected.empty()) {
    out += "\nexpecting ";
    appendList(out, expected);
  }
  return out;
}

} // namespace quib
