#pragma once

// The services as the main procedure calls them. Each call through `services(run, site)`
// marks its call site, so that a report raised anywhere beneath it (a nested service, the
// critical-error handler, the closing after it) names the main procedure's call.

#include "runtime/closing.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "runtime/program.h"
#include "runtime/run_context.h"
#include "runtime/string_space.h"
#include "split/command_tail.h"

#include <cstdint>
#include <string_view>

namespace varlosk {

class MainServices {
public:
  explicit MainServices(RunContext& run) : run_(run) {}

  SpaceString command_tail() { return varlosk::command_tail(run_); }
  // The first `count` characters of `text`, as a new string.
  SpaceString left(const SpaceString& text, std::size_t count) {
    return SpaceString::left_of(run_.strings, text, count);
  }
  void open_file(std::string_view name, std::int16_t number, FileMode mode) {
    run_.files.open_file(name, number, -1, mode);
  }
  void print_item(std::string_view item) { run_.console.print_item(item); }
  void print_line(std::string_view item) { run_.console.print_line(item); }
  SpaceString read_line(std::int16_t number) { return varlosk::read_line(run_, number); }
  bool at_end(std::int16_t number) { return varlosk::at_end(run_, number); }
  void write_line(std::int16_t number, const SpaceString& text) {
    varlosk::write_line(run_, number, text);
  }
  void close_all() { varlosk::close_all(run_); }
  void end_program() { varlosk::end_program(run_); }

private:
  RunContext& run_;
};

// The offset that a report names for a call of the main procedure: a constant of the
// program, one for each call site.
enum class CallSite : std::uint16_t {};

inline MainServices services(RunContext& run, CallSite site) {
  run.state.location_offset = static_cast<std::uint16_t>(site);
  return MainServices(run);
}

} // namespace varlosk
