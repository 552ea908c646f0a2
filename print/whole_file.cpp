/*
 * Reads and writes files whole, in binary mode so that CR LF and other bytes stay as they are.
 */
#include "print/whole_file.h"

#include <fstream>
#include <iterator>

namespace varlosk::print {

bool read_whole_file(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so that a failure in writing out the buffer counts too.
  out.close();
  return static_cast<bool>(out);
}

} // namespace varlosk::print
