// LexBlock on real Pascal source, tokens in the queue included.
#include <benchmark/benchmark.h>

#include "bench/corpus.h"
#include "highlight/lexer.h"
#include "highlight/token_queue.h"

namespace {

void BM_LexBlock(benchmark::State& state) {
    const std::string source =
        lumarix::bench::PascalCorpus(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Clearing first makes every pass start from an empty queue, so the count below holds one
        // lex of the source only.
        lumarix::tokenQueue.Clear();
        lumarix::LexBlock(source);
        benchmark::DoNotOptimize(lumarix::tokenQueue.Empty());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    std::size_t tokens = 0;
    // Counts the tokens the last pass left in the queue.
    lumarix::tokenQueue.ForEach([&tokens](std::uint8_t, std::size_t) { ++tokens; });
    state.counters["tokens"] = static_cast<double>(tokens);
    // For example, 1,048,576 bytes lexed into 262,144 tokens gives 4 bytes per token.
    state.counters["bytes/token"] =
        static_cast<double>(source.size()) / static_cast<double>(tokens);
}
// The corpus is requested at 1 << 20, which is 1 MiB.
BENCHMARK(BM_LexBlock)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
