/*
 * Makes a uniquely named directory, reads and writes files in it by name, and removes it with
 * everything inside when the object goes. The methods share only the directory's path, and each
 * builds a full name from it.
 */
#include "terminal/scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace varlosk::test {

ScratchDirectory::ScratchDirectory() {
  // An empty TMPDIR counts as unset; taken as it is, it would put the directory at the root.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/varlosk-test-XXXXXX";
  // mkdtemp writes the final name over the Xs, so it needs a writable copy ending in a zero byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory from " + pattern);
  }
  path_ = name.data();
}

ScratchDirectory::~ScratchDirectory() {
  // With an error_code, a failed removal is reported there and does not throw out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  const std::string full = file(name);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + full);
  }
  return full;
}

// A file that cannot be opened reads as empty. wait_for_text relies on this to poll for a file
// that its writer has not made yet.
std::string ScratchDirectory::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::exists(std::string_view name) const {
  return std::filesystem::exists(file(name));
}

bool ScratchDirectory::wait_for_text(std::string_view name, std::string_view text,
                                     std::chrono::milliseconds deadline) const {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (read(name).find(text) != std::string::npos) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace varlosk::test
