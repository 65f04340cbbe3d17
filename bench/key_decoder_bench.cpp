// What the key decoder costs on floods the terminal may send: a long paste
// read a buffer at a time, and one sequence that never ends (its parameters
// are swallowed as they come, not held and parsed again with every read).
#include <benchmark/benchmark.h>

#include <string>

#include "terminal/key_decoder.h"

namespace {

constexpr std::size_t READ_BYTES = 1024;

// A paste of letters in reads of a buffer each; the keys are taken as the
// terminal layer takes them.
void BM_DecodePaste(benchmark::State& state) {
  const std::string read(READ_BYTES, 'a');
  const auto reads = static_cast<std::size_t>(state.range(0)) / READ_BYTES;
  for (auto _ : state) {
    terminal::KeyDecoder decoder;
    std::size_t keys = 0;
    for (std::size_t i = 0; i < reads; ++i) {
      decoder.feed(read, 0);
      while (decoder.takeKey()) ++keys;
    }
    benchmark::DoNotOptimize(keys);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reads * READ_BYTES));
  state.SetLabel("keys/s as items");
}
BENCHMARK(BM_DecodePaste)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// ESC [ and then only parameter bytes, in reads of a buffer each.
void BM_UnendedSequence(benchmark::State& state) {
  const std::string read(READ_BYTES, '1');
  const auto reads = static_cast<std::size_t>(state.range(0)) / READ_BYTES;
  for (auto _ : state) {
    terminal::KeyDecoder decoder;
    decoder.feed("\x1b[", 0);
    for (std::size_t i = 0; i < reads; ++i) decoder.feed(read, 0);
    decoder.feed("~", 0);
    benchmark::DoNotOptimize(decoder.hasKey());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reads * READ_BYTES));
}
BENCHMARK(BM_UnendedSequence)->Arg(3200 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
