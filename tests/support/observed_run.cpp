/*
 * Runs the splitter once on a simulated PC and gathers what can be seen of it. observe_run sets up
 * the document, the output, one key and the faults, then calls start_program, whose main function
 * first hands the run to WatchingDos and then splits the document. WatchingDos notes the run's
 * state before it passes a call on to SimDos. After the run, the results are copied out of the PC,
 * which lasts only as long as the call.
 */
#include "support/observed_run.h"

#include "runtime/program.h"
#include "runtime/run_context.h"
#include "split/split_document.h"

#include <exception>

namespace varlosk::testing {
namespace {

using sim::Fault;
using sim::SimDos;

constexpr const char* device_name = "DOC";

// The simulated DOS, watching the run it serves: the report location and the page files'
// buffers at each call that a fault can answer, and the run's string space and file table
// as it ends.
class WatchingDos final : public SimDos {
public:
  using SimDos::SimDos;

  void watch(RunContext& run) { run_ = &run; }

  // Keyed by the number of calls logged so far, which is the index that the next logged call gets,
  // so a state can be matched with its entry in the log.
  std::map<std::size_t, CallState> states;
  // This and files_open stay empty when the vectors are never put back while a run is watched.
  std::optional<std::size_t> strings_in_use;
  std::optional<std::size_t> files_open;

  std::optional<std::string> current_directory(std::uint8_t drive) override {
    note();
    return SimDos::current_directory(drive);
  }
  DosAnswer set_device_information(DosHandle handle, std::uint16_t information) override {
    note();
    return SimDos::set_device_information(handle, information);
  }
  DosAnswer open(std::string_view name, AccessCode access) override {
    note();
    return SimDos::open(name, access);
  }
  DosAnswer create(std::string_view name, std::uint8_t attributes) override {
    note();
    return SimDos::create(name, attributes);
  }
  DosAnswer read(DosHandle handle, std::span<std::uint8_t> buffer) override {
    note();
    return SimDos::read(handle, buffer);
  }
  DosAnswer write(DosHandle handle, std::span<const std::uint8_t> bytes) override {
    note();
    return SimDos::write(handle, bytes);
  }
  DosAnswer close(DosHandle handle) override {
    note();
    return SimDos::close(handle);
  }
  void put_back_vectors() override {
    // Counted before the vectors go back; if this is called more than once, the last counts stand.
    if (run_ != nullptr) {
      strings_in_use = run_->strings.used();
      files_open = run_->files.size();
    }
    SimDos::put_back_vectors();
  }

private:
  void note() {
    // Calls made before main hands over the run leave no state.
    if (run_ == nullptr) {
      return;
    }
    const auto held = [this](int number) -> std::uint16_t {
      const OpenFile* file = run_->files.find(number);
      // A file number that is not open, or not open for output, counts as 0.
      return file != nullptr && file->mode == FileMode::output ? file->position : 0;
    };
    states[calls().size()] = {run_->state.location_offset, held(2), held(3)};
  }

  // Null until watch is called, which note and put_back_vectors both check.
  RunContext* run_ = nullptr;
};

struct WatchedPc {
  sim::SimFileSystem files;
  sim::SimScreen screen;
  // Declared last, because members are built in order of declaration and this one is given the
  // other two.
  WatchingDos dos{files, screen};
};

} // namespace

ObservedRun observe_run(const RunSetUp& set_up, const std::optional<Fault>& fault) {
  // No fault becomes an empty list, so both forms take the same path.
  return observe_run(set_up, fault ? std::vector<Fault>{*fault} : std::vector<Fault>{});
}

ObservedRun observe_run(const RunSetUp& set_up, const std::vector<Fault>& faults) {
  WatchedPc pc;
  pc.dos.set_version(set_up.version);
  pc.dos.set_command_tail(document_name);
  if (set_up.document_on_device) {
    pc.files.add_char_device(device_name, set_up.document);
  } else {
    pc.files.write_file(document_path, set_up.document);
  }
  if (set_up.output_redirected) {
    pc.dos.redirect_output();
  }
  // One key for the one prompt a run may show; a second prompt finds none and fails.
  pc.dos.type_after_prompt("k");
  for (const Fault& fault : faults) {
    pc.dos.add_fault(fault);
  }

  ObservedRun observed;
  const auto main = [&pc](RunContext& run) {
    // Has to come before split_document, or the splitter's first calls would go unnoted.
    pc.dos.watch(run);
    split_document(run);
  };
  try {
    observed.status = start_program(pc.dos, pc.screen, split_module_name, main, sweep_segment);
  } catch (const RunError& error) {
    // An error with code 7 that gets out of start_program is kept as "RunError 7"; status then
    // keeps its initial value.
    observed.escaped = "RunError " + std::to_string(error.code);
  } catch (const std::exception& exception) {
    observed.escaped = exception.what();
  }

  observed.calls = pc.dos.calls();
  observed.states = pc.dos.states;
  for (std::size_t index = 0; index < observed.calls.size(); ++index) {
    if (observed.calls[index].function == sim::DosFunction::direct_console_output) {
      // For direct console output the log's count holds the character itself. The two lists grow
      // together: character i of the stream came from the call at console_stream_calls[i].
      observed.console_stream.push_back(static_cast<char>(observed.calls[index].count));
      observed.console_stream_calls.push_back(index);
    }
  }
  observed.odd = pc.files.read_file(odd_path);
  observed.even = pc.files.read_file(even_path);
  // For a device this is what was written to it, not its input; for a disk file, "(gone)" tells a
  // missing document from an empty one.
  observed.document_after = set_up.document_on_device
                                ? pc.files.device_output(device_name)
                                : pc.files.read_file(document_path).value_or("(gone)");
  observed.keys_read = pc.dos.keys_read();
  observed.open_handles = pc.dos.open_handles();
  observed.vectors_put_back = !pc.dos.vectors_taken_over();
  observed.ctrl_c_put_back = pc.dos.ctrl_c_state();
  observed.fault_fired = pc.dos.all_faults_fired();
  observed.strings_in_use = pc.dos.strings_in_use;
  observed.files_open = pc.dos.files_open;
  return observed;
}

} // namespace varlosk::testing
