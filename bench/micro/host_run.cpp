/*
 * Swaps process-wide state, standard output and the working directory, for an object's lifetime,
 * and builds the text that the benchmarks read and write. Each guard saves the old state in its
 * constructor and restores it in its destructor, so nested ones must end in reverse order. The
 * text depends on the arguments alone, which keeps runs comparable.
 */
#include "host_run.h"
#include "runtime/closing.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace varlosk::bench {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

StandardOutputTo::StandardOutputTo(const std::string& path) : saved_(dup(STDOUT_FILENO)) {
  const int target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (saved_ < 0 || target < 0 || dup2(target, STDOUT_FILENO) < 0) {
    fail("redirecting standard output");
  }
  close(target);
}

StandardOutputTo::~StandardOutputTo() {
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
}

HostRun::HostRun(const ScratchDirectory& directory)
    : saved_directory_(std::filesystem::current_path().string()), host_({}) {
  std::filesystem::current_path(directory.path());
  run_.emplace(host_.dos(), host_.screen());
  run_->state.dos_version = host_.dos().version();
}

HostRun::~HostRun() {
  // Closing needs the run alive, so the reset follows it. The error code overload keeps a failed
  // directory change from throwing out of the destructor.
  close_all(*run_);
  run_.reset();
  std::error_code ignored;
  std::filesystem::current_path(saved_directory_, ignored);
}

std::string text_line(std::size_t length) {
  static constexpr std::string_view words = "the quick brown fox jumps over a lazy dog; ";
  std::string line;
  line.reserve(length);
  while (line.size() < length) {
    line += words[line.size() % words.size()];
  }
  return line;
}

std::string paginated_document(std::size_t bytes) {
  constexpr std::size_t lines_per_page = 60;
  std::string document;
  // The overshoot stays below two pages: a page's 60 line lengths all differ, so it takes at most
  // 2970 + 120 + 3 = 3093 bytes.
  document.reserve(bytes + 8192);
  std::size_t pages = 0;
  while (document.size() < bytes || pages % 2 != 0) {
    for (std::size_t line = 0; line < lines_per_page; ++line) {
      document += text_line((line * 37 + pages * 11) % 80);
      document += "\r\n";
    }
    document += "\f\r\n";
    ++pages;
  }
  return document;
}

} // namespace varlosk::bench
