// The parser-combinator layer: outcomes, primitive parsers and the combining rules.
//
// A parser is a callable `Result<T>(Input &, std::size_t offset)`. Its result is
// one of four outcomes (success or failure, after consuming input or not); a
// success carries the report of what would also have been accepted where it
// stopped, a failure the report of why it failed. The combinators below combine
// those reports by one set of rules, so every report of the grammar follows
// from them:
//   - sequence: a consuming second parser stands alone; one that reads nothing
//     has its report merged behind the first parser's carried report;
//   - choice: the second alternative runs only after an empty failure of the
//     first, and the two reports merge unless the second consumes;
//   - atomic: a consuming failure becomes an empty one;
//   - repetition: ends at the first empty failure and carries its report;
//   - label: replaces the expected items of outcomes that read nothing.
#pragma once

#include "problem/detail/Input.h"
#include "problem/detail/Report.h"

#include <cassert>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quib::detail {

struct Unit {};

template <class T> struct Result {
  using Value = T;

  bool ok;
  bool consumed;
  /// Where the text continues after a success.
  std::size_t next;
  T value;
  /// The carried error of a success, the report of a failure.
  Report report;

  [[nodiscard]] static Result success(bool consumed, std::size_t next, T value, Report carried) {
    return {true, consumed, next, std::move(value), carried};
  }
  [[nodiscard]] static Result failure(bool consumed, Report report) {
    return {false, consumed, 0, T{}, report};
  }
};

template <class P>
using ValueOf = typename std::invoke_result_t<const P &, Input &, std::size_t>::Value;

// --- Primitive parsers -------------------------------------------------------

/// A character test reads one character of its class. It fails without
/// consuming, naming the character looked at (or the end of the text), when the
/// class does not hold. A label on the test is applied to that failure, the only
/// outcome of the test that reads nothing.
///
/// A class is a predicate over code points; it may offer `scan(text, offset)`,
/// the end of the longest run of its characters from `offset`, to read a run
/// faster than character by character.
template <class Class> struct CharTest {
  Class accepts;
  bool labelled = false;
  Label label{};

  Result<char32_t> operator()(Input &in, std::size_t at) const {
    if (!in.atEnd(at)) {
      const NextCharacter next = decodeAt(in.text, at);
      if (accepts(next.character))
        return Result<char32_t>::success(true, at + next.length, next.character,
                                         Report(at + next.length));
    }
    return Result<char32_t>::failure(false, failureAt(at));
  }

  /// The report of the test's failure at `at`, where the class does not hold
  /// (or the text has ended).
  [[nodiscard]] constexpr Report failureAt(std::size_t at) const {
    const Report failed = Report::unexpectedInput(at);
    return labelled ? failed.relabelled(label) : failed;
  }

  /// The end of the longest run of accepted characters from `at`.
  std::size_t scan(Input &in, std::size_t at) const {
    std::size_t end = at;
    if constexpr (requires { Class::scan(in.text, at); }) {
      end = Class::scan(in.text, at);
    } else {
      while (end < in.text.size()) {
        const NextCharacter next = decodeAt(in.text, end);
        if (!accepts(next.character))
          break;
        end += next.length;
      }
    }
    if (end == in.text.size())
      in.reachedEnd = true;
    return end;
  }
};

template <class Class> constexpr CharTest<Class> charTest(Class accepts) { return {accepts}; }
template <class Class> constexpr CharTest<Class> charTest(Class accepts, Label label) {
  return {accepts, true, label};
}

/// Matches an ASCII literal exactly. A mismatch or the end of the text fails at
/// that character, expecting the literal; the failure has consumed input when
/// some of the literal matched.
struct Literal {
  std::string_view text;
  Label label;

  Result<std::string_view> operator()(Input &in, std::size_t at) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (in.atEnd(at + i) || in.text[at + i] != text[i])
        return Result<std::string_view>::failure(
            i > 0, Report::unexpectedInput(at + i).withExpected(label));
    }
    return Result<std::string_view>::success(
        true, at + text.size(), in.text.substr(at, text.size()), Report(at + text.size()));
  }
};

constexpr Literal literal(std::string_view text, Label label) { return {text, label}; }

/// Succeeds without consuming at the end of the text; anywhere else fails
/// without consuming, expecting the end and naming the character found.
struct EndOfText {
  Result<Unit> operator()(Input &in, std::size_t at) const {
    if (in.atEnd(at))
      return Result<Unit>::success(false, at, {}, Report(at));
    return Result<Unit>::failure(false, Report::unexpected(at).relabelled(Label::EndOfInput));
  }
};

inline constexpr EndOfText endOfText{};

// --- Combinators -------------------------------------------------------------

/// p, then q from where p ended; `combine` builds the value from both values.
template <class P, class Q, class Combine> constexpr auto sequence(P p, Q q, Combine combine) {
  using R = std::invoke_result_t<Combine, ValueOf<P>, ValueOf<Q>>;
  return [=](Input &in, std::size_t at) -> Result<R> {
    auto first = p(in, at);
    if (!first.ok)
      return Result<R>::failure(first.consumed, first.report);
    auto second = q(in, first.next);
    if (second.consumed) {
      if (!second.ok)
        return Result<R>::failure(true, second.report);
      return Result<R>::success(true, second.next,
                                combine(std::move(first.value), std::move(second.value)),
                                second.report);
    }
    const Report merged = merge(first.report, second.report);
    if (!second.ok)
      return Result<R>::failure(first.consumed, merged);
    return Result<R>::success(first.consumed, second.next,
                              combine(std::move(first.value), std::move(second.value)), merged);
  };
}

inline constexpr auto keepFirst = [](auto first, auto) { return first; };
inline constexpr auto keepSecond = [](auto, auto second) { return second; };

/// p, else q from the same point when p failed without consuming.
template <class P, class Q> constexpr auto choice(P p, Q q) {
  static_assert(std::same_as<ValueOf<P>, ValueOf<Q>>);
  using R = Result<ValueOf<P>>;
  return [=](Input &in, std::size_t at) -> R {
    auto first = p(in, at);
    if (first.ok || first.consumed)
      return first;
    auto second = q(in, at);
    if (second.consumed)
      return second;
    second.report = merge(first.report, second.report);
    return second;
  };
}

/// p, whose consuming failure counts as having read nothing.
template <class P> constexpr auto atomic(P p) {
  return [=](Input &in, std::size_t at) {
    auto result = p(in, at);
    if (!result.ok)
      result.consumed = false;
    return result;
  };
}

/// p with the fixed expected item `label` on the outcomes that read nothing.
template <class P> constexpr auto label(Label expected, P p) {
  return [=](Input &in, std::size_t at) {
    auto result = p(in, at);
    if (!result.consumed && (!result.ok || result.report.hasItems()))
      result.report = result.report.relabelled(expected);
    return result;
  };
}

/// p's value turned into another by `f`.
template <class P, class F> constexpr auto map(P p, F f) {
  using R = std::invoke_result_t<F, ValueOf<P>>;
  return [=](Input &in, std::size_t at) -> Result<R> {
    auto result = p(in, at);
    if (!result.ok)
      return Result<R>::failure(result.consumed, result.report);
    return Result<R>::success(result.consumed, result.next, f(std::move(result.value)),
                              result.report);
  };
}

namespace repetition {

/// The end of a repetition: where it stopped, whether an attempt consumed, and
/// either the report of the final empty failure (ok) or a consuming failure.
struct Ending {
  bool ok;
  bool consumed;
  std::size_t next;
  Report report;
};

/// Runs p while it succeeds after consuming, handing each value to `collect`.
/// A parser that is repeated must consume whenever it succeeds.
template <class P, class Collect>
Ending repeat(const P &p, Input &in, std::size_t at, Collect &&collect) {
  bool consumed = false;
  for (;;) {
    auto attempt = p(in, at);
    if (attempt.consumed) {
      if (!attempt.ok)
        return {false, true, 0, attempt.report};
      collect(std::move(attempt.value));
      consumed = true;
      at = attempt.next;
      continue;
    }
    assert(!attempt.ok && "a repeated parser succeeded without consuming");
    return {true, consumed, at, attempt.report};
  }
}

} // namespace repetition

/// One or more p: p, then zero or more p, combined as a sequence.
template <class Acc, class P, class Step> constexpr auto some(P p, Step step) {
  return [=](Input &in, std::size_t at) -> Result<Acc> {
    auto first = p(in, at);
    if (!first.ok)
      return Result<Acc>::failure(first.consumed, first.report);
    Acc acc{};
    step(acc, std::move(first.value));
    const auto rest = repetition::repeat(p, in, first.next,
                                         [&](ValueOf<P> &&value) { step(acc, std::move(value)); });
    if (!rest.ok)
      return Result<Acc>::failure(true, rest.report);
    if (rest.consumed)
      return Result<Acc>::success(true, rest.next, std::move(acc), rest.report);
    return Result<Acc>::success(first.consumed, rest.next, std::move(acc),
                                merge(first.report, rest.report));
  };
}

/// Zero or more characters of a test, values dropped. A repeated character test
/// carries nothing from its successes, so the outcome is decided by where the
/// run ends and by the test's failure there (which the scan guarantees).
template <class Class> constexpr auto skipMany(CharTest<Class> test) {
  return [=](Input &in, std::size_t at) -> Result<Unit> {
    const std::size_t end = test.scan(in, at);
    return Result<Unit>::success(end > at, end, {}, test.failureAt(end));
  };
}

/// One or more characters of a test; the value is the text read. As `some`:
/// after one character its empty carried report merges with the stop's failure,
/// after more only the stop's failure is carried, the same report either way.
template <class Class> constexpr auto takeSome(CharTest<Class> test) {
  return [=](Input &in, std::size_t at) -> Result<std::string_view> {
    const auto first = test(in, at);
    if (!first.ok)
      return Result<std::string_view>::failure(false, first.report);
    const std::size_t end = test.scan(in, first.next);
    return Result<std::string_view>::success(true, end, in.text.substr(at, end - at),
                                             merge(first.report, test.failureAt(end)));
  };
}

/// Where balanced text stops (see `balanced`): the offset of the first unmatched
/// close character or the end of the text, and the count of groups still open there.
struct BalancedStop {
  std::size_t offset;
  std::size_t depth;
};

/// No shortcut: `balanced` reads every segment and group itself.
struct NoShortcut {};

/// Balanced text: zero or more of `segment` or of a group (open, balanced text,
/// close), in any order; the value is the text read. The definition nests, but
/// every open group is in the same state (inside its own repetition, waiting
/// for `close`), so a depth count stands in for the nested calls and no nesting
/// depth costs stack. The reports are those of the nested definition: the
/// repetition of a level ends at the empty failure of both alternatives, and the
/// group's `close` merges behind what the group's content carried.
///
/// `shortcut(text, offset)`, when given, finds the stop point directly; it is
/// only valid when `segment` reads every character but the open and close
/// characters. Up to the stop point every attempt consumes, so every report
/// made there is dropped; the outcome is decided at the stop point alone, where
/// the parsers then run as usual.
template <class Open, class Close, class Segment, class Shortcut = NoShortcut>
constexpr auto balanced(Open open, Close close, Segment segment, Shortcut shortcut = {}) {
  return [=](Input &in, std::size_t at) -> Result<std::string_view> {
    using R = Result<std::string_view>;
    std::size_t depth = 0;
    std::size_t cur = at;
    bool levelConsumed = false; // an attempt of the innermost open level consumed
    Report openCarried(at);     // carried by the innermost group's `open`
    if constexpr (!std::same_as<Shortcut, NoShortcut>) {
      const BalancedStop stop = shortcut(in.text, at);
      cur = stop.offset;
      depth = stop.depth;
      if (depth > 0) {
        // The innermost level has read something unless its group opened last.
        const auto lastOpen = open(in, cur - 1);
        levelConsumed = !lastOpen.ok;
        if (lastOpen.ok)
          openCarried = lastOpen.report;
      }
    }
    for (;;) {
      const auto opened = open(in, cur);
      if (opened.consumed) {
        if (!opened.ok)
          return R::failure(true, opened.report);
        ++depth;
        cur = opened.next;
        levelConsumed = false;
        openCarried = opened.report;
        continue;
      }
      assert(!opened.ok);
      const auto read = segment(in, cur);
      if (read.consumed) {
        if (!read.ok)
          return R::failure(true, read.report);
        cur = read.next;
        levelConsumed = true;
        continue;
      }
      assert(!read.ok);
      const Report ended = merge(opened.report, read.report);
      if (depth == 0)
        return R::success(cur > at, cur, in.text.substr(at, cur - at), ended);
      // The group's content ends here; its `close` follows in sequence.
      const Report inner = levelConsumed ? ended : merge(openCarried, ended);
      const auto closed = close(in, cur);
      if (!closed.ok)
        return R::failure(true, closed.consumed ? closed.report : merge(inner, closed.report));
      --depth;
      cur = closed.next;
      levelConsumed = true; // the enclosing level has just read a whole group
    }
  };
}

} // namespace quib::detail
