#include "print/windows/work_directory.h"

#include "print/windows/wide_text.h"

#include <windows.h>

namespace varlosk::print::windows {

WorkDirectory::WorkDirectory() {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) {
    failure_ = "cannot find the temporary folder: " + error.message();
    return;
  }
  // A name no other run has: the process's number, and a count past any folder left there.
  const std::wstring start = L"varlosk-print-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::filesystem::path candidate = temporary / (start + std::to_wstring(attempt));
    if (CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
      path_ = std::move(candidate);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      failure_ = "cannot make a folder in " + utf8(temporary.wstring()) + ": " +
                 error_text(GetLastError());
      return;
    }
  }
  failure_ = "cannot make a folder in " + utf8(temporary.wstring()) + ": all names are taken";
}

WorkDirectory::~WorkDirectory() {
  remove();
}

void WorkDirectory::remove() {
  if (path_.empty()) {
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

} // namespace varlosk::print::windows
