#pragma once

// The run's entry and its two ends.

#include "platform/dos.h"
#include "platform/screen.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace varlosk {

using MainProcedure = std::function<void(RunContext& run)>;

// Exit statuses besides 0 and an error's number.
inline constexpr int startup_failure_status = 1;
// After an end from outside, for a host that does not end the program by the signal
// itself.
inline constexpr int ended_from_outside_status = 128;

// Whether the heap has room to start a run: the records, names and blocks of its start,
// and the errors it raises, which travel as exceptions. Where it has not, nothing of the
// run can be done; the program ends with 7 "Out of memory" before it takes anything over.
[[nodiscard]] bool heap_can_start_a_run();

// Starts the run and enters `main`; returns the exit status once the run has finished.
// Reports name `main` by `module_name` (8 bytes, a shorter name padded with blanks) and
// give `code_segment` as the segment of its code.
int start_program(Dos& dos, Screen& screen, std::string_view module_name, const MainProcedure& main,
                  std::uint16_t code_segment, RunSettings settings = {});
// The same for a main procedure whose code segment is where the host loaded it.
int start_program(Dos& dos, Screen& screen, std::string_view module_name,
                  void (*main)(RunContext& run), RunSettings settings = {});

// The normal end, as the main procedure's last step: the main procedure returns from it to
// start-up, which finishes the run.
void end_program(RunContext& run);

// The closing key prompt.
void key_wait(RunContext& run);

// Writes the report of `error` to standard output through DOS.
void write_report(RunContext& run, RunError error);
// Writes the report of the start-up failure, "Requires DOS 2.10 or later", the same way.
void write_startup_failure(RunContext& run);

// The critical-error condition's error number.
[[nodiscard]] std::uint16_t critical_error_code(const CriticalError& error, bool sharing_noted);

} // namespace varlosk
