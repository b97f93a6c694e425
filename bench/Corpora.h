// Texts of declarations for the micro-benchmarks, and how they report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace quib::bench {

/// A fixed pseudo-random sequence: next(bound) is in 0..bound-1.
class Random {
public:
  std::uint64_t operator()(std::uint64_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state_ >> 33) % bound;
  }

private:
  std::uint64_t state_ = 12345;
};

/// About `size` bytes of the smallest declarations, "(K c)" and "(K)", one
/// to a line or side by side.
inline std::string tinyDeclarations(std::size_t size) {
  std::string text;
  text.reserve(size + 16);
  Random next;
  while (text.size() < size) {
    text += '(';
    text += static_cast<char>('A' + next(24));
    if (next(10) != 0) {
      text += ' ';
      text += "abcxyz019"[next(9)];
    }
    text += ')';
    const auto separator = next(10);
    if (separator < 8)
      text += '\n';
    else if (separator == 8)
      text += ' ';
  }
  return text;
}

/// About `size` bytes of declarations as problem files hold them: references,
/// comments, rule blocks with nested terms, some non-ASCII text.
inline std::string ordinaryDeclarations(std::size_t size) {
  std::string text;
  text.reserve(size + 256);
  Random next;
  const char *const symbols[] = {"f", "g", "h", "plus", "times", "s", "0", "cons", "nil", "app"};
  const auto term = [&](auto &&self, int depth) -> void {
    text += symbols[next(10)];
    if (depth > 0 && next(3) != 0) {
      text += '(';
      const auto arguments = 1 + next(3);
      for (std::uint64_t i = 0; i < arguments; ++i) {
        if (i > 0)
          text += ", ";
        self(self, depth - 1);
      }
      text += ')';
    }
  };
  while (text.size() < size) {
    switch (next(8)) {
    case 0:
      text += "(QUIB";
      for (std::uint64_t i = 0, n = 1 + next(4); i < n; ++i)
        text += ' ' + std::to_string(next(2000));
      text += ")\n";
      break;
    case 1:
      text += "(COMMENT Termination of the rewrite system below, proved by a polynomial "
              "interpretation (degree 2); see Gie\xC3\x9F"
              "en et al., \xE2\x80\x9C"
              "dependency "
              "pairs\xE2\x80\x9D.)\n";
      break;
    case 2:
      text += "(VAR x y z xs ys)\n";
      break;
    case 3:
      text += "(STRATEGY INNERMOST)\n";
      break;
    default:
      text += "(RULES\n";
      for (std::uint64_t i = 0, n = 2 + next(6); i < n; ++i) {
        text += "  ";
        term(term, 3);
        text += " -> ";
        term(term, 3);
        text += '\n';
      }
      text += ")\n";
      break;
    }
  }
  return text;
}

/// About `size` bytes of reference declarations of one to eight numbers.
inline std::string references(std::size_t size) {
  std::string text;
  text.reserve(size + 256);
  Random next;
  while (text.size() < size) {
    text += "(QUIB";
    for (std::uint64_t i = 0, n = 1 + next(8); i < n; ++i)
      text += ' ' + std::to_string(next(5000));
    text += ")\n";
  }
  return text;
}

/// Reports the time per declaration (and the bytes per second) of a benchmark
/// whose every iteration handles `declarations` declarations of `bytes` bytes.
inline void perDeclaration(benchmark::State &state, std::size_t declarations, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["per_declaration"] = benchmark::Counter(
      static_cast<double>(declarations),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["declarations"] = static_cast<double>(declarations);
}

} // namespace quib::bench
