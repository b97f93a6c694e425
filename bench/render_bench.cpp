// Rendering speed: one long reference, many small declarations, a built Document tree.
#include "problem/Printer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quib;

class DiscardingSink final : public TextSink {
public:
  void write(std::string_view text) override {
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  std::size_t bytes = 0;
};

Quib numbersUpTo(int count) {
  Quib quib;
  quib.numbers.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n)
    quib.numbers.push_back(ProblemNumber::fromDigits(std::to_string(n)));
  return quib;
}

void renderInto(benchmark::State &state, const Document &document) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    DiscardingSink sink;
    renderDocument(document, 400, 1.0f, sink);
    bytes += sink.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ReferenceOfAMillionNumbers(benchmark::State &state) {
  DeclList decls;
  decls.push_back(numbersUpTo(1'000'000));
  renderInto(state, prettyDecls(decls));
}
BENCHMARK(BM_ReferenceOfAMillionNumbers)->Unit(benchmark::kMillisecond);

void BM_ReferenceOfAMillionNumbersAsTree(benchmark::State &state) {
  const Decl reference = numbersUpTo(1'000'000);
  renderInto(state, prettyDecl(reference));
}
BENCHMARK(BM_ReferenceOfAMillionNumbersAsTree)->Unit(benchmark::kMillisecond);

void BM_ManySmallDeclarations(benchmark::State &state) {
  const auto count = static_cast<int>(state.range(0));
  DeclList decls;
  for (int i = 0; i < count; ++i) {
    switch (i % 3) {
    case 0:
      decls.push_back(Other{"FOO", "x"});
      break;
    case 1:
      decls.push_back(Comment{"c"});
      break;
    default:
      decls.push_back(Quib{{ProblemNumber::fromDigits(std::to_string(i))}});
    }
  }
  renderInto(state, prettyDecls(decls));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ManySmallDeclarations)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
