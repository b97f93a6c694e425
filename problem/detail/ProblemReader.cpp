// Running the problem grammar over a text that arrives in pieces: the top level
// of the grammar by hand, one declaration at a time.
#include "problem/detail/ProblemReader.h"

#include "problem/detail/Grammar.h"
#include "stream/Interrupt.h"

#include <algorithm>
#include <cassert>

namespace quib::detail {
namespace {

/// Runs steps of the grammar over the text that has arrived. A step whose
/// outcome never asked for the character at the end of that text is final
/// whatever follows; one that did is run again, from its start, once more
/// text has arrived. Offsets into the whole text ("whole" offsets) stay valid
/// when the text that a step runs over moves to another buffer.
class StepRunner {
  static constexpr std::size_t kGrowth = 7; // text to read before a run, per text seen

public:
  explicit StepRunner(TextInput &input) : input_(input), in_{input.text()} {}

  /// Runs `parser` at the whole offset `start`. Before each further run the
  /// text the step sees grows at least eightfold, so all its runs together
  /// cost no more than 8/7 of the last: a step's value may cost more than
  /// reading it (each number of a long reference becomes a GNU MP number),
  /// while reading ahead of a malformed step stays within eight times its
  /// text. The outcome's offsets count from base().
  template <class Parser> auto run(const Parser &parser, std::size_t start) {
    for (;;) {
      in_.reachedEnd = false;
      auto result = parser(in_, start - input_.base());
      if (!in_.reachedEnd)
        return result;
      const std::size_t seen = input_.base() + in_.text.size() - start;
      if (!input_.readMore(start - input_.base(), std::max<std::size_t>(kGrowth * seen, 1))) {
        reachedEnd_ = true;
        return result;
      }
      in_.text = input_.text();
    }
  }

  /// readStanding over the text that has arrived, from the whole offset `at`;
  /// the whole offset behind the declarations read.
  std::size_t readStanding(std::size_t at, DeclSequence &decls) const {
    return whole(detail::readStanding(in_.text, at - input_.base(), decls));
  }

  [[nodiscard]] std::size_t whole(std::size_t offset) const { return input_.base() + offset; }
  [[nodiscard]] Report whole(const Report &report) const {
    return report.movedTo(whole(report.offset()));
  }
  /// Whether a step asked for the character at the end of the whole text.
  [[nodiscard]] bool reachedEnd() const { return reachedEnd_; }

  /// The public report of a report at a whole offset: its position counted
  /// through the parts of the text that earlier buffers keep.
  [[nodiscard]] ParseError toError(const Report &report, std::string_view sourceName) const {
    LineColumn start;
    std::size_t offset = report.offset();
    for (const std::string_view part : input_.earlierParts()) {
      if (offset < part.size())
        return toParseError(report.movedTo(offset), part, sourceName, start);
      start = lineColumnAt(part, part.size(), start);
      offset -= part.size();
    }
    return toParseError(report.movedTo(offset), input_.text(), sourceName, start);
  }

private:
  TextInput &input_;
  Input in_;
  bool reachedEnd_ = false;
};

} // namespace

ProblemParse parseProblemInput(TextInput &input, std::string_view sourceName) {
  // parseProblem = white space, then declaration+, then the end of the text,
  // as sequences and a repetition; here each step is run by itself, and the
  // reports merge as those combinators merge them (Combinators.h).
  StepRunner steps(input);
  ProblemParse parse;
  const auto failed = [&](const Report &report) {
    parse.outcome = steps.toError(report, sourceName);
    parse.reachedEnd = steps.reachedEnd();
    return std::move(parse);
  };

  const auto leading = steps.run(spaces, 0);
  const Report leadingCarried = steps.whole(leading.report);
  std::size_t at = steps.whole(leading.next);
  DeclSequence decls;
  Report carried(0); // what the declarations carry into the end-of-text check
  for (;;) {
    pollInterrupt();
    // Once the first declaration has set what is carried, the declarations
    // that stand whole in the text that has arrived need no step each: each
    // would succeed, final, and only move `at` on.
    if (!decls.empty())
      at = steps.readStanding(at, decls);
    auto decl = steps.run(parseDecl, at);
    if (!decl.ok) {
      const Report report = steps.whole(decl.report);
      if (decl.consumed)
        return failed(report);
      if (decls.empty()) // the white space's carried report merges in front
        return failed(merge(leadingCarried, report));
      // The first declaration's carried report survives only when no second
      // one followed; after that only the final attempt's report is carried.
      carried = decls.size() == 1 ? merge(carried, report) : report;
      break;
    }
    assert(decl.consumed && "a declaration that succeeds reads its parentheses");
    if (decls.empty())
      carried = steps.whole(decl.report);
    at = steps.whole(decl.next);
    decls.push_back(std::move(decl.value));
  }
  const auto end = steps.run(endOfText, at);
  if (!end.ok)
    return failed(merge(carried, steps.whole(end.report)));
  parse.outcome = std::move(decls);
  parse.reachedEnd = steps.reachedEnd();
  return parse;
}

} // namespace quib::detail
