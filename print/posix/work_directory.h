#pragma once

// The private directory a run of varlosk-print works in, made with mkdtemp under TMPDIR
// (or /tmp) and removed with everything in it at the end.

#include <string>
#include <string_view>

namespace varlosk::print {

class WorkDirectory {
public:
  // An empty path() when no directory could be made; failure() says why.
  WorkDirectory();
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }
  [[nodiscard]] std::string file(std::string_view name) const;
  // Removes the directory now; the destructor then does nothing.
  void remove();

private:
  std::string path_;
  std::string failure_;
};

} // namespace varlosk::print
