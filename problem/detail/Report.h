// What a parser reports: a position in the text and the items found and expected there.
#pragma once

#include "problem/ParseError.h"
#include "problem/detail/Input.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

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

/// A report as the parsers pass it around: a byte offset and its items, packed
/// into two words so that carrying one costs no allocation and fits in registers.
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
    return Report(offset, kUnexpectedInput);
  }
  [[nodiscard]] static constexpr Report unexpected(std::size_t offset) {
    return Report(offset, kUnexpected);
  }

  [[nodiscard]] constexpr std::size_t offset() const { return offset_; }
  [[nodiscard]] constexpr bool hasItems() const { return items_ != 0; }
  [[nodiscard]] constexpr bool hasUnexpectedInput() const {
    return (items_ & kUnexpectedInput) != 0;
  }
  [[nodiscard]] constexpr bool hasUnexpected() const { return (items_ & kUnexpected) != 0; }
  [[nodiscard]] constexpr std::size_t expectedCount() const {
    return (items_ >> kCountShift) & 0xF;
  }
  [[nodiscard]] constexpr Label expectedAt(std::size_t i) const {
    return static_cast<Label>((items_ >> (kSlotShift + 4 * i)) & 0xF);
  }

  /// The same items at another offset: for a text that is read in parts,
  /// whose offsets count from the start of another part.
  [[nodiscard]] constexpr Report movedTo(std::size_t offset) const {
    return Report(offset, items_);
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
    return Report(offset_, (items_ & (kUnexpectedInput | kUnexpected)) |
                               std::uint64_t{1} << kCountShift |
                               std::uint64_t(label) << kSlotShift | presenceBit(label));
  }

  /// Of two reports the one that got further wins; two of the same position pool
  /// their items, a's first. A report without items never wins over one with items.
  [[nodiscard]] friend constexpr Report merge(const Report &a, const Report &b) {
    if (!b.hasItems())
      return a.hasItems() || a.offset_ >= b.offset_ ? a : b;
    if (!a.hasItems())
      return b;
    if (a.offset_ != b.offset_)
      return a.offset_ > b.offset_ ? a : b;
    Report pooled(a.offset_, a.items_ | (b.items_ & (kUnexpectedInput | kUnexpected)));
    for (std::size_t i = 0, n = b.expectedCount(); i < n; ++i)
      pooled.addExpected(b.expectedAt(i));
    return pooled;
  }

  friend constexpr bool operator==(const Report &, const Report &) = default;

private:
  static_assert(kLabelCount <= 8, "eight 4-bit slots and an 8-bit presence mask");
  static constexpr std::uint64_t kUnexpectedInput = 1;
  static constexpr std::uint64_t kUnexpected = 2;
  static constexpr unsigned kCountShift = 4;
  static constexpr unsigned kSlotShift = 8;
  static constexpr unsigned kPresenceShift = 40;

  constexpr Report(std::size_t offset, std::uint64_t items) : offset_(offset), items_(items) {}

  static constexpr std::uint64_t presenceBit(Label label) {
    return std::uint64_t{1} << (kPresenceShift + unsigned(label));
  }

  constexpr void addExpected(Label label) {
    if ((items_ & presenceBit(label)) != 0)
      return;
    const std::size_t count = expectedCount();
    items_ += std::uint64_t{1} << kCountShift;
    items_ |= std::uint64_t(label) << (kSlotShift + 4 * count) | presenceBit(label);
  }

  std::size_t offset_;
  /// Bit 0: unexpected input; bit 1: unexpected; bits 4-7: count of expected
  /// items; bits 8-39: their labels, 4 bits each; bits 40-47: which labels occur.
  std::uint64_t items_ = 0;
};

static_assert(std::is_trivially_copyable_v<Report> && sizeof(Report) == 16);

/// The public report: line and column counted from the text, which starts at
/// `start`; the unexpected character shown in string form (UnexpectedInput) or
/// character form (Unexpected).
[[nodiscard]] ParseError toParseError(const Report &report, std::string_view text,
                                      std::string_view sourceName, LineColumn start = {});

/// A character as a report shows it: in string form ("x") or character form ('x').
enum class CharacterForm { String, Character };
void appendShownCharacter(std::string &out, char32_t character, CharacterForm form);

} // namespace quib::detail
