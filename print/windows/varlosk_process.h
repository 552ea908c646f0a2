#pragma once

// varlosk.exe, found beside varlosk-print.exe, run on a document in a folder.

#include <filesystem>
#include <optional>
#include <string>

namespace varlosk::print::windows {

// varlosk.exe in the folder of the running program; it may not exist.
std::filesystem::path varlosk_beside_this_program();

struct VarloskRun {
  // Its exit status; none when it could not be started, `failure` saying why.
  std::optional<int> status;
  std::string failure;
};

// Runs `program` on `document_name` with `folder` as its current folder, no keys
// (standard input is NUL) and its transcript written to `transcript`.
VarloskRun run_varlosk(const std::filesystem::path& program, const std::wstring& document_name,
                       const std::filesystem::path& folder,
                       const std::filesystem::path& transcript);

} // namespace varlosk::print::windows
