#pragma once

// The folder a run of varlosk-print works in, made new in the user's temporary folder and
// removed with everything in it at the end.

#include <filesystem>
#include <string>

namespace varlosk::print::windows {

class WorkDirectory {
public:
  // An empty path() when no folder could be made; failure() says why.
  WorkDirectory();
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }

  // Removes the folder now; the destructor then does nothing.
  void remove();

private:
  std::filesystem::path path_;
  std::string failure_;
};

} // namespace varlosk::print::windows
