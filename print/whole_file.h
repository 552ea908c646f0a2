#pragma once

// Whole files of varlosk-print's work directory: the page files and transcript varlosk
// wrote there, and what goes to the print system.

#include <filesystem>
#include <string>
#include <string_view>

namespace varlosk::print {

// The whole of a file, or false.
bool read_whole_file(const std::filesystem::path& path, std::string& bytes);

// Writes `bytes` to a file of its own, or false.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace varlosk::print
