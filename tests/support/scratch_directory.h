#pragma once

// A directory of its own for one test or benchmark, removed with everything in it at the
// end (made writable first, should the test have taken that away).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varlosk::testing {

class ScratchDirectory {
public:
  // In the directory for temporary files, or in `base`; named `prefix` and six letters
  // and digits.
  ScratchDirectory();
  explicit ScratchDirectory(const std::filesystem::path& base,
                            std::string_view prefix = "varlosk-");
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The full name of `name` inside the directory.
  [[nodiscard]] std::string file(std::string_view name) const;
  // Writes `bytes` to `name`, making the directories it names; the full name.
  std::string write(std::string_view name, std::string_view bytes) const;
  // What `name` holds; none when it does not exist.
  [[nodiscard]] std::optional<std::string> read(std::string_view name) const;
  [[nodiscard]] bool exists(std::string_view name) const;
  // Waits until `name` holds `text` (another process writes it), or the deadline passes;
  // whether it does.
  [[nodiscard]] bool wait_for_text(std::string_view name, std::string_view text,
                                   std::chrono::milliseconds deadline) const;

private:
  std::filesystem::path path_;
};

} // namespace varlosk::testing
