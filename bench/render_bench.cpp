// Rendering speed, in nanoseconds per declaration for parsed texts of tiny
// declarations, ordinary ones and references; and one long reference.
#include "bench/Corpora.h"
#include "problem/Parse.h"
#include "problem/Printer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quib;

// Measures how fast a document is rendered to text. The declarations and the document made from
// them are built before the timed loop, so neither generating nor parsing them is measured.
// renderInto renders that one document again in each iteration, into a fresh sink that keeps a
// byte count and drops the text. The count is handed back for the throughput figures, which
// therefore refer to rendered bytes and not to the size of the source text.
class DiscardingSink final : public TextSink {
public:
  void write(std::string_view text) override {
    bytes += text.size();
    // Nothing else here uses the characters, so this keeps the optimiser from treating the
    // rendered text as unneeded.
    benchmark::DoNotOptimize(text.data());
  }
  std::size_t bytes = 0;
};

std::size_t renderInto(benchmark::State &state, const Document &document) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    DiscardingSink sink;
    renderDocument(document, 400, 1.0f, sink);
    // The count of the last iteration stands for all of them, because each one renders the same
    // document.
    bytes = sink.bytes;
  }
  return bytes;
}

void renderParsed(benchmark::State &state, const std::string &text) {
  const auto parsed = parseString(text);
  // std::get throws if the text did not parse, so the generated texts must be valid. The reference
  // points into `parsed`, which has to stay alive until the count is reported.
  const DeclList &decls = std::get<DeclList>(parsed);
  const std::size_t bytes = renderInto(state, prettyDecls(decls));
  bench::perDeclaration(state, decls.size(), bytes);
}

void renderTinyDeclarations(benchmark::State &state) {
  renderParsed(state, bench::tinyDeclarations(32'000'000));
}
void renderOrdinaryDeclarations(benchmark::State &state) {
  renderParsed(state, bench::ordinaryDeclarations(32'000'000));
}
void renderReferences(benchmark::State &state) {
  renderParsed(state, bench::references(32'000'000));
}
BENCHMARK(renderTinyDeclarations)->Unit(benchmark::kMillisecond);
BENCHMARK(renderOrdinaryDeclarations)->Unit(benchmark::kMillisecond);
BENCHMARK(renderReferences)->Unit(benchmark::kMillisecond);

void renderReferenceOfAMillionNumbers(benchmark::State &state) {
  DeclList decls;
  Quib quib;
  // The numbers have one to seven digits, 5,888,896 digits in all before any separators.
  for (int n = 1; n <= 1'000'000; ++n)
    quib.numbers.push_back(ProblemNumber::fromDigits(std::to_string(n)));
  decls.push_back(std::move(quib));
  const std::size_t bytes = renderInto(state, prettyDecls(decls));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(renderReferenceOfAMillionNumbers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
