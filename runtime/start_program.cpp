#include "runtime/program.h"

#include "platform/code_segment.h"
#include "runtime/closing.h"
#include "runtime/run_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>

namespace varlosk {
namespace {

// Closes the files, prompts after an error on the console, and puts back what start-up
// took over. A RunError raised here is reported and finishing starts again.
void finish_run(RunContext& run) {
  if (run.state.shutdown_hook) {
    run.state.shutdown_hook();
  }
  // Whoever ended the run from outside is not there to answer a prompt.
  if (run.state.current_error != 0 && !run.state.ended_from_outside && !run.console.redirected() &&
      !run.state.input_redirected) {
    key_wait(run);
  }
  run.console.finish();
  run.dos.set_ctrl_c_checking(run.state.saved_ctrl_c_checking);
  run.dos.put_back_vectors();
}

// Runs the main procedure and every end that follows it.
int run_to_the_end(RunContext& run, const MainProcedure& main) {
  std::optional<RunError> pending;
  try {
    main(run);
  } catch (const RunError& raised) {
    pending = raised;
  } catch (const std::bad_alloc&) {
    pending = RunError{error::out_of_memory};
  }
  for (;;) {
    if (pending) {
      run.state.current_error = pending->code;
      // An end from outside finishes as after a fatal error, without a report; an error
      // met while finishing is still reported.
      if (pending->code == error::ended_from_outside) {
        run.state.ended_from_outside = true;
      } else {
        write_report(run, *pending);
      }
    }
    try {
      finish_run(run);
      return run.state.ended_from_outside ? ended_from_outside_status : run.state.current_error;
    } catch (const RunError& raised) {
      pending = raised;
    } catch (const std::bad_alloc&) {
      pending = RunError{error::out_of_memory};
    }
  }
}

int fail_start_up(RunContext& run) {
  write_startup_failure(run);
  if (run.state.shutdown_hook) {
    run.state.shutdown_hook();
  }
  return startup_failure_status;
}

} // namespace

bool heap_can_start_a_run() {
  // More than the run's start takes, and more than the C++ run-time keeps for throwing
  // when the heap is exhausted: without that store, the first error raised would abort.
  // Asked of malloc itself, since the C++ run-time's own nothrow allocation throws
  // inside, and that aborts where the store is missing.
  // The pointer passes through a volatile, so that no optimiser may take the pair of calls
  // away and the answer for granted (clang does, for a plain malloc and free).
  constexpr std::size_t room_to_start = 128 * 1024;
  void* volatile probe = std::malloc(room_to_start);
  void* const got = probe;
  std::free(got);
  return got != nullptr;
}

// The segment of the main procedure's code is where the host loaded it, so the same for
// every report of one run and different between runs where addresses are randomised.
int start_program(Dos& dos, Screen& screen, std::string_view module_name,
                  void (*main)(RunContext& run), RunSettings settings) {
  const std::uint16_t segment = page_segment(reinterpret_cast<std::uintptr_t>(main));
  return start_program(dos, screen, module_name, MainProcedure(main), segment, settings);
}

int start_program(Dos& dos, Screen& screen, std::string_view module_name, const MainProcedure& main,
                  std::uint16_t code_segment, RunSettings settings) {
  RunContext run(dos, screen, settings);
  run.state.module_name = module_name;
  run.state.location_segment = code_segment;
  run.state.dos_version = dos.version();
  const DosVersion version = run.state.dos_version;
  if (version.major < 2) {
    // DOS 1 ends the program at once, without a word.
    return startup_failure_status;
  }
  register_file_hooks(run);
  if (version.major == 2 && version.minor < 10) {
    return fail_start_up(run);
  }
  dos.take_over_vectors(run);
  run.console.start();
  run.state.input_redirected = is_redirected_device(dos.device_information(standard_input));
  run.state.saved_ctrl_c_checking = dos.ctrl_c_checking();
  dos.set_ctrl_c_checking(false);
  return run_to_the_end(run, main);
}

void end_program(RunContext& run) {
  run.state.current_error = 0;
}

} // namespace varlosk
