/*
 * Makes a uniquely named directory, builds paths inside it and removes it, and reads and writes
 * whole files. An empty path_ means there is no directory, so remove() can be called early and
 * again by the destructor.
 */
#include "print/posix/work_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace varlosk::print {

WorkDirectory::WorkDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = base != nullptr && base[0] != '\0' ? base : "/tmp";
  pattern += "/varlosk-print-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    failure_ = "cannot make a directory like " + pattern + ": " + std::strerror(errno);
    return;
  }
  path_ = name.data();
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

std::string WorkDirectory::file(std::string_view name) const {
  // Needs a non-empty path_; without one the result would lie in the root directory.
  return path_ + "/" + std::string(name);
}

bool read_whole_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_new_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the stream's state.
  out.close();
  return static_cast<bool>(out);
}

} // namespace varlosk::print
