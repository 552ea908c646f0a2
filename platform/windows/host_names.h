#pragma once

// Names between DOS and Windows: a path's DOS form through the volume's short names, the
// current drive and directories, and the command tail.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varlosk::windows {

// `path` (OEM bytes) with each component in its DOS form: the volume's 8.3 short name
// for a long one, upper-cased; the DOS form rule where the volume keeps no short name.
// Separators, "." and ".." stay as they are. The path as given when it does not exist.
std::string short_dos_path(const std::string& path);

// Whether Windows takes `path` (OEM bytes) for one of its serial ports or printers, or for
// the console (COM3, LPT1.TXT, PRN, CON), in whatever directory it stands. NUL is a file.
bool is_windows_device(const std::string& path);

// The current drive, 0 for A.
std::uint8_t current_drive_index();
// The current directory of the drive (0 for A) in its DOS form, without drive, leading
// or trailing "\"; nothing when Windows has no such drive.
std::optional<std::string> current_directory_of(std::uint8_t drive_index);

// The program's arguments joined by single blanks.
std::wstring joined_arguments(const std::vector<std::wstring>& arguments);

// The command tail's text from the program's arguments: joined by single blanks, in the
// OEM code page; when that text names an existing file, its short path instead, so that
// a long or non-OEM name reaches its file. A name of one of the run-time's devices, and
// of one of Windows' own, goes as typed.
std::string command_tail_text(const std::vector<std::wstring>& arguments);

// The program's arguments after its name, as Windows gave them.
std::vector<std::wstring> program_arguments();

// The long name of the last component of `path` as the directory spells it, when it
// exists.
std::optional<std::string> stored_name(const std::string& path);

} // namespace varlosk::windows
