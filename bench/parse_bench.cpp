// Parsing speed of the problem grammar, in nanoseconds per declaration: tiny
// declarations, ordinary ones as problem files hold them, and references.
#include "problem/Parse.h"

#include <benchmark/benchmark.h>

#include "bench/Corpora.h"

#include <cstdint>
#include <string>

namespace {

void parse(benchmark::State &state, const std::string &text) {
  std::size_t declarations = 0;
  for (auto _ : state) {
    const quib::ProblemParse parse = quib::parseProblemText(text, "bench.trs");
    declarations = std::get<quib::DeclSequence>(parse.outcome).size();
    benchmark::DoNotOptimize(declarations);
  }
  quib::bench::perDeclaration(state, declarations, text.size());
}

void parseTinyDeclarations(benchmark::State &state) {
  parse(state, quib::bench::tinyDeclarations(32'000'000));
}
void parseOrdinaryDeclarations(benchmark::State &state) {
  parse(state, quib::bench::ordinaryDeclarations(32'000'000));
}
void parseReferences(benchmark::State &state) { parse(state, quib::bench::references(32'000'000)); }
BENCHMARK(parseTinyDeclarations)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(parseOrdinaryDeclarations)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(parseReferences)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
