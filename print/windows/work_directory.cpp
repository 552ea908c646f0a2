#include "print/windows/work_directory.h"

#include "print/windows/wide_text.h"

#include <windows.h>

#include <fstream>
#include <iterator>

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

bool read_whole_file(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

} // namespace varlosk::print::windows
