#include "runtime/message_table.h"
#include "runtime/program.h"

#include <string_view>

namespace varlosk {
namespace {

// The report and the key prompt go straight to DOS, past the console's print logic.
void write_text(Dos& dos, std::string_view text) {
  for (const char c : text) {
    dos.direct_console_output(static_cast<std::uint8_t>(c));
  }
}

void write_hex(Dos& dos, std::uint16_t value) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    dos.direct_console_output(static_cast<std::uint8_t>(digits[(value >> shift) & 0xF]));
  }
}

std::string_view text_of(std::uint16_t id) {
  const auto text = message_text(id);
  return text ? *text : *message_text(message_id::unprintable_error);
}

void write_line_break(RunContext& run, bool console_started) {
  write_text(run.dos, "\r\n");
  if (console_started) {
    run.console.follow_teletype();
  }
}

} // namespace

void write_report(RunContext& run, RunError error) {
  Dos& dos = run.dos;
  write_line_break(run, true);
  write_text(dos, text_of(static_cast<std::uint16_t>(message_id::numbered_error + error.code)));
  write_text(dos, text_of(message_id::in));
  write_text(dos, text_of(message_id::module));
  write_text(dos, run.state.module_name);
  write_text(dos, text_of(message_id::at_address));
  write_hex(dos, run.state.location_segment);
  dos.direct_console_output(':');
  write_hex(dos, run.state.location_offset);
  write_line_break(run, true);
}

// It comes before the console is started, and leaves it alone.
void write_startup_failure(RunContext& run) {
  write_line_break(run, false);
  write_text(run.dos, text_of(message_id::requires_dos));
  write_line_break(run, false);
}

void key_wait(RunContext& run) {
  write_line_break(run, true);
  write_text(run.dos, text_of(message_id::hit_any_key));
  // An end from outside during the wait finishes the console here: after the prompt, so
  // that the shell's next output cannot overwrite it.
  run.console.follow_teletype();
  run.dos.pause();
  (void)run.dos.flush_keyboard_and_read();
  write_line_break(run, true);
}

} // namespace varlosk
