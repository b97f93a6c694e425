// What a parser reports: a position in the text and the items found and expected there.
#pragma once

#include "problem/ParseError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quib::detail {

/// The fixed descriptions that labels and literals put into reports as expected items.
enum class Label : std::uint8_t {
  OpenParen,
  CloseParen,
  Space,
  WhiteSpace,
  EndOfInput,
  Digit,
  Quib,
  Comment,
};
inline constexpr std::size_t kLabelCount = 8;

/// The item text of a label: "\"(\"", "space", "\"QUIB\"", ...
[[nodiscard]] std::string_view labelText(Label label);

/// A report as the parsers pass it around: a byte offset and its items, in a
/// fixed-size value so that carrying one costs no allocation.
///
/// Every unexpected item of a report names the character at the report's own
/// position (or the end of the text): reports are only pooled when they stand at
/// the same position. So the two unexpected kinds are flags, and the text is
/// taken from the input when the report is converted. Expected items keep the
/// order in which they were first added; a repeat is not stored again, since
/// rendering shows each text once.
class Report {
public:
  /// A report without items.
  constexpr explicit Report(std::size_t offset) : offset_(offset) {}

  [[nodiscard]] static constexpr Report unexpectedInput(std::size_t offset) {
    Report report(offset);
    report.unexpectedInput_ = true;
    return report;
  }
  [[nodiscard]] static constexpr Report unexpected(std::size_t offset) {
    Report report(offset);
    report.unexpected_ = true;
    return report;
  }

  [[nodiscard]] constexpr std::size_t offset() const { return offset_; }
  [[nodiscard]] constexpr bool hasItems() const {
    return unexpectedInput_ || unexpected_ || expectedCount_ > 0;
  }
  [[nodiscard]] constexpr bool hasUnexpectedInput() const { return unexpectedInput_; }
  [[nodiscard]] constexpr bool hasUnexpected() const { return unexpected_; }
  [[nodiscard]] constexpr std::span<const Label> expected() const {
    return {expected_.data(), expectedCount_};
  }

  /// Adds an expected item behind the present ones.
  [[nodiscard]] constexpr Report withExpected(Label label) const {
    Report report = *this;
    report.addExpected(label);
    return report;
  }

  /// What a label does to a report: every expected item is replaced by `label`,
  /// in front of the other items.
  [[nodiscard]] constexpr Report relabelled(Label label) const {
    Report report = *this;
    report.expectedCount_ = 0;
    report.addExpected(label);
    return report;
  }

  /// Of two reports the one that got further wins; two of the same position pool
  /// their items, a's first. A report without items never wins over one with items.
  [[nodiscard]] friend constexpr Report merge(const Report &a, const Report &b) {
    if (!b.hasItems() && a.hasItems())
      return a;
    if (!a.hasItems() && b.hasItems())
      return b;
    if (a.offset_ != b.offset_)
      return a.offset_ > b.offset_ ? a : b;
    Report pooled = a;
    pooled.unexpectedInput_ = a.unexpectedInput_ || b.unexpectedInput_;
    pooled.unexpected_ = a.unexpected_ || b.unexpected_;
    for (const Label label : b.expected())
      pooled.addExpected(label);
    return pooled;
  }

  friend constexpr bool operator==(const Report &, const Report &) = default;

private:
  constexpr void addExpected(Label label) {
    for (std::size_t i = 0; i < expectedCount_; ++i)
      if (expected_[i] == label)
        return;
    expected_[expectedCount_++] = label;
  }

  std::size_t offset_;
  bool unexpectedInput_ = false;
  bool unexpected_ = false;
  std::uint8_t expectedCount_ = 0;
  std::array<Label, kLabelCount> expected_{};
};

/// The public report: line and column counted from the text, the unexpected
/// character shown in string form (UnexpectedInput) or character form (Unexpected).
[[nodiscard]] ParseError toParseError(const Report &report, std::string_view text,
                                      std::string_view sourceName);

/// A character as a report shows it: in string form ("x") or character form ('x').
enum class CharacterForm { String, Character };
void appendShownCharacter(std::string &out, char32_t character, CharacterForm form);

} // namespace quib::detail
