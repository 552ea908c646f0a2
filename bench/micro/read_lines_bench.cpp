// Reading a paginated document line by line from a disk file: the line reader's scan of
// the 512-byte buffer, the line built in the string space, and the host's read-ahead
// behind the 512-byte DOS reads.

#include "host_run.h"
#include "runtime/closing.h"
#include "runtime/input_file.h"
#include "runtime/string_space.h"

#include <benchmark/benchmark.h>

namespace varlosk::bench {
namespace {

constexpr std::int16_t document = 1;

void read_every_line(benchmark::State& state, const std::string& text) {
  ScratchDirectory directory;
  directory.write("DOC.TXT", text);
  HostRun host(directory);
  RunContext& run = host.run();
  std::int64_t lines = 0;
  for (auto _ : state) {
    run.files.open_file("DOC.TXT", document, -1, FileMode::input);
    while (!at_end(run, document)) {
      const SpaceString line = read_line(run, document);
      benchmark::DoNotOptimize(line.view().data());
      ++lines;
    }
    close_all(run);
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void BM_ReadLinesPaginated(benchmark::State& state) {
  read_every_line(state, paginated_document(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ReadLinesPaginated)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Lines of one length, to show the cost per line against the cost per byte.
void BM_ReadLinesOfLength(benchmark::State& state) {
  const std::string line = text_line(static_cast<std::size_t>(state.range(0))) + "\r\n";
  std::string text;
  while (text.size() < (std::size_t{1} << 20)) {
    text += line;
  }
  read_every_line(state, text);
}
BENCHMARK(BM_ReadLinesOfLength)
    ->Arg(0)
    ->Arg(20)
    ->Arg(80)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace varlosk::bench
