#pragma once

// Writing the page files: the record of a file open for output, the line writer that the
// main procedure calls, and the byte steps beneath it.

#include "runtime/open_file.h"
#include "runtime/string_space.h"

#include <cstdint>
#include <string_view>

namespace varlosk {

class RunContext;

// A page file has no line width, so the print logic's fitting rule never ends one of its
// lines before an item: a line is its item, then the line end.
class OutputFile : public OpenFile {
public:
  OutputFile(FileTable& table, std::uint16_t buffer_size)
      : OpenFile(table, FileMode::output, buffer_size) {}

  void put_string(std::string_view item);
  void line_end();
};

// `text` and the page files' line end (CR LF) into file `number`.
void write_line(RunContext& run, std::int16_t number, std::string_view text);
void write_line(RunContext& run, std::int16_t number, const SpaceString& text);

enum class Closing : bool { no, yes };

// A write that costs the file its place in the table: DOS took fewer bytes than it was
// given, or refused them while the file was closing. The caller of the write releases the
// file (FileTable::release) and raises `error`.
struct LostFile {
  std::uint16_t error = 0;
};

// One byte into the buffer, the buffer to DOS, and one DOS write with its checks; a refused
// write that leaves the file open raises its error, and one that loses the file throws
// LostFile.
void put_byte(OutputFile& file, std::uint8_t byte);
void flush(OutputFile& file, Closing closing = Closing::no);
void write_block(OutputFile& file, std::uint16_t count, Closing closing);

} // namespace varlosk
