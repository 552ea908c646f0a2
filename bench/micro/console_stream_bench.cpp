// The console's redirected stream: items and line ends on standard output when it is a
// file or a device other than the terminal, one DOS write per byte.

#include "host_run.h"

#include <benchmark/benchmark.h>

namespace varlosk::bench {
namespace {

void print_to(benchmark::State& state, const std::string& path, const std::string& item,
              bool line_end) {
  ScratchDirectory directory;
  const StandardOutputTo redirected(path.empty() ? directory.file("STDOUT.TXT") : path);
  HostRun host(directory);
  Console& console = host.run().console;
  console.start();
  for (auto _ : state) {
    if (line_end) {
      console.print_line(item);
    } else {
      console.print_item(item);
    }
  }
  const auto bytes = static_cast<std::int64_t>(item.size() + (line_end ? 2 : 0));
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The progress mark, one per page pair.
void BM_ConsoleDotToDevice(benchmark::State& state) {
  print_to(state, "/dev/null", ".", false);
}
BENCHMARK(BM_ConsoleDotToDevice);

void BM_ConsoleLineToDevice(benchmark::State& state) {
  print_to(state, "/dev/null", text_line(60), true);
}
BENCHMARK(BM_ConsoleLineToDevice);

// Standard output into a file of the scratch directory.
void BM_ConsoleLineToFile(benchmark::State& state) {
  print_to(state, "", text_line(60), true);
}
BENCHMARK(BM_ConsoleLineToFile);

} // namespace
} // namespace varlosk::bench
