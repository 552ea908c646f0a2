/*
 * Makes a randomly named directory, gives tests file access inside it by relative name, and
 * deletes the tree on destruction. Each member works from path_, which the constructor sets once a
 * name has been won. Nothing is cached: read and exists look at the disk each time, which lets
 * wait_for_text follow a file that another process is writing.
 */
#include "support/scratch_directory.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace varlosk::testing {

// temp_directory_path honours TMPDIR (TMP on Windows).
ScratchDirectory::ScratchDirectory() : ScratchDirectory(std::filesystem::temp_directory_path()) {}

ScratchDirectory::ScratchDirectory(const std::filesystem::path& base, std::string_view prefix) {
  // A name nobody has taken yet, made by this process alone.
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  // The array's size counts the closing null: 37 bytes, so the last usable index is 35.
  std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) {
      name += letters[letter(random)];
    }
    std::error_code error;
    // Gives false for a name that already exists, so testing and claiming are one step. Errors
    // also lead to another attempt, and 100 failures to the exception.
    if (std::filesystem::create_directory(base / name, error)) {
      std::filesystem::permissions(base / name, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory in " + base.string());
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Deleting entries needs write and search permission on the directory itself. Both calls take an
  // error code because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::file(std::string_view name) const {
  return (path_ / name).string();
}

std::string ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path full = path_ / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + full.string());
  }
  return full.string();
}

// An existing empty file gives an empty string, not none.
std::optional<std::string> ScratchDirectory::read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchDirectory::exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}

bool ScratchDirectory::wait_for_text(std::string_view name, std::string_view text,
                                     std::chrono::milliseconds deadline) const {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // A file not there yet counts as empty. The look comes before the deadline check, so even a
    // deadline of zero gets one.
    if (read(name).value_or("").find(text) != std::string::npos) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace varlosk::testing
