#pragma once

// Writing the page files: the record of a file open for output, which the print logic
// writes to as it writes to the console, the line writer that the main procedure calls,
// and the byte steps beneath it.

#include "runtime/open_file.h"
#include "runtime/print_target.h"
#include "runtime/string_space.h"

#include <cstdint>
#include <string_view>

namespace varlosk {

class RunContext;

// The PrintTarget first, so that the print logic reaches it without adjusting `this`.
class OutputFile : public PrintTarget, public OpenFile {
public:
  OutputFile(FileTable& table, std::uint16_t buffer_size)
      : OpenFile(table, FileMode::output, buffer_size) {}

  std::uint8_t column() override;
  std::uint8_t width() override;
  void put_string(std::string_view item) override;
  void line_end() override;

  std::uint8_t line_width = unlimited_width;
  // The column as far as it is counted: the buffer's bytes from uncounted_from on are
  // counted only when the column is asked for and before the buffer goes to DOS.
  std::uint8_t counted_column = 0;
  std::uint16_t uncounted_from = 0;
};

// `text` and the page files' line end (CR LF) into file `number`.
void write_line(RunContext& run, std::int16_t number, std::string_view text);
void write_line(RunContext& run, std::int16_t number, const SpaceString& text);

enum class Closing : bool { no, yes };

// One byte into the buffer, the buffer to DOS, and one DOS write with its checks.
void put_byte(OutputFile& file, std::uint8_t byte);
void flush(OutputFile& file, Closing closing = Closing::no);
void write_block(OutputFile& file, std::uint16_t count, Closing closing);

} // namespace varlosk
