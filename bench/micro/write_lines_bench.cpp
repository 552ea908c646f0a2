// Writing page lines to a disk file: the print logic with the file as its target, the
// 512-byte buffer and its column, and the host's write-behind behind the 512-byte DOS
// writes.

#include "host_run.h"
#include "runtime/closing.h"
#include "runtime/open_file.h"
#include "runtime/output_file.h"
#include "runtime/string_space.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace varlosk::bench {
namespace {

constexpr std::int16_t page_file = 2;
constexpr std::size_t lines_per_file = 20000;

void write_lines(benchmark::State& state, const std::vector<std::string>& lines) {
  ScratchDirectory directory;
  HostRun host(directory);
  RunContext& run = host.run();
  // Strings of the string space, as the main procedure writes them.
  std::vector<SpaceString> strings;
  strings.reserve(lines.size());
  for (const std::string& line : lines) {
    strings.emplace_back(run.strings, line);
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    run.files.open_file("PAGE.TXT", page_file, -1, FileMode::output);
    for (std::size_t i = 0; i < lines_per_file; ++i) {
      const SpaceString& line = strings[i % strings.size()];
      write_line(run, page_file, line);
      bytes += static_cast<std::int64_t>(line.size() + 2);
    }
    close_all(run);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines_per_file));
  state.SetBytesProcessed(bytes);
}

// Lines as a paginated text has them: 0 to 79 characters, now and then a form feed.
void BM_WritePageLines(benchmark::State& state) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 61; ++i) {
    lines.push_back(i == 60 ? std::string("\f") : text_line((i * 37) % 80));
  }
  write_lines(state, lines);
}
BENCHMARK(BM_WritePageLines)->Unit(benchmark::kMillisecond);

// Every line of one length, up to the cut of 80.
void BM_WriteLinesOfLength(benchmark::State& state) {
  write_lines(state, {text_line(static_cast<std::size_t>(state.range(0)))});
}
BENCHMARK(BM_WriteLinesOfLength)->Arg(0)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace varlosk::bench
