#pragma once

// The run-time on the host, for micro-benchmarks of its hot paths: a scratch directory
// that is the working directory while the run lives, the host platform, and a run
// context whose services the benchmarks call directly.

#include "platform/host_platform.h"
#include "runtime/run_context.h"
#include "support/scratch_directory.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varlosk::bench {

using testing::ScratchDirectory;

// Standard output sent to `path` for the object's life (the benchmark library's own
// report goes out before and after).
class StandardOutputTo {
public:
  explicit StandardOutputTo(const std::string& path);
  ~StandardOutputTo();
  StandardOutputTo(const StandardOutputTo&) = delete;
  StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
  int saved_;
};

// A run of the run-time in `directory`, DOS 5 on the host. The console is not started:
// only a benchmark of it starts it, with standard output redirected.
class HostRun {
public:
  explicit HostRun(const ScratchDirectory& directory);
  ~HostRun();
  HostRun(const HostRun&) = delete;
  HostRun& operator=(const HostRun&) = delete;

  RunContext& run() { return *run_; }

private:
  std::string saved_directory_;
  HostPlatform host_;
  std::optional<RunContext> run_;
};

// A paginated CR LF document of about `bytes` bytes: lines of 0 to 79 printable
// characters, a form-feed line after every 60 lines, an even number of pages.
std::string paginated_document(std::size_t bytes);
// A line of `length` printable characters.
std::string text_line(std::size_t length);

} // namespace varlosk::bench
