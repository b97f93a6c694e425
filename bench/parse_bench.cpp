// Parsing speed of the problem grammar, in nanoseconds per declaration: tiny
// declarations, ordinary ones as problem files hold them, and references;
// each held in memory, and read in pieces as a file is.
#include "problem/Parse.h"
#include "problem/detail/ProblemReader.h"
#include "stream/FileInput.h"

#include <benchmark/benchmark.h>

#include "bench/Corpora.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

/// The same text read as a file is: in pieces of 1 MiB through a TextInput,
/// with the declarations that stand whole in each piece taken in one loop.
void parseInPieces(benchmark::State &state, const std::string &text) {
  const auto codec = quib::Codec::forCodesetName("UTF-8");
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += 1 << 20)
    pieces.push_back(text.substr(at, 1 << 20));
  std::size_t declarations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto source = std::make_unique<quib::PieceSource>(pieces);
    state.ResumeTiming();
    quib::TextInput input(std::move(source), *codec, "bench.trs");
    const quib::ProblemParse parse = quib::detail::parseProblemInput(input, "bench.trs");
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

void readTinyDeclarations(benchmark::State &state) {
  parseInPieces(state, quib::bench::tinyDeclarations(32'000'000));
}
void readOrdinaryDeclarations(benchmark::State &state) {
  parseInPieces(state, quib::bench::ordinaryDeclarations(32'000'000));
}
void readReferences(benchmark::State &state) {
  parseInPieces(state, quib::bench::references(32'000'000));
}
BENCHMARK(readTinyDeclarations)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readOrdinaryDeclarations)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readReferences)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
