// A parse error report and its rendered text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quib {

enum class ReportItemKind { UnexpectedInput, Unexpected, Expected };

struct ReportItem {
  ReportItemKind kind;
  std::string text;
};

/// Where a parse failed (line and column from 1) and what was found and expected.
struct ParseError {
  std::string sourceName;
  std::int64_t line = 1;
  std::int64_t column = 1;
  std::vector<ReportItem> items;
};

/// The report as a user sees it: the position line, then the unexpected and
/// expecting lines; no final line feed. Never fails.
[[nodiscard]] std::string renderParseError(const ParseError &report);

} // namespace quib
