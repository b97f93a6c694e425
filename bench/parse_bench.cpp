// Parsing speed of the problem grammar over a large text of ordinary declarations.
#include "problem/Parse.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

/// About `size` bytes of declarations as problem files hold them: references,
/// comments, rule blocks with nested terms, some non-ASCII text.
std::string corpus(std::size_t size) {
  std::string text;
  text.reserve(size + 256);
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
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

void parseLargeText(benchmark::State &state) {
  const std::string text = corpus(100'000'000);
  std::size_t declarations = 0;
  for (auto _ : state) {
    const quib::ProblemParse parse = quib::parseProblemText(text, "bench.trs");
    declarations = std::get<quib::DeclSequence>(parse.outcome).size();
    benchmark::DoNotOptimize(declarations);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["declarations"] = static_cast<double>(declarations);
}
BENCHMARK(parseLargeText)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
