/*
 * Plays DOS in memory for tests, answering calls from a simulated file system, queued keys and a
 * simulated screen. Each DOS call first goes through enter(), which logs it and fires at most one
 * planned fault, then does its work, and records its answer in the log through finish(), directly
 * or by way of refuse() or answer_fault(). Log entries are addressed by index, because a handler
 * run inside enter() may make calls of its own and grow the log. The last extended error is shared
 * state that later successes leave alone. A critical fault or an end from outside needs a handler
 * installed by take_over_vectors() first.
 */
#include "platform/sim/sim_node.h"
#include "platform/sim/sim_pc.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace varlosk::sim {

namespace {

using Node = SimFileSystem::Node;

constexpr std::uint16_t invalid_drive = 15;
// Bit 7 is clear, which marks a file and not a device, and the low bits hold the drive counted
// from A as 0.
constexpr std::uint16_t redirected_to_drive_c = 0x0002;

// Calls outside this list log handle 0 by default. Without the check in fault_matches(), a fault
// set for handle 0 would match them too.
bool takes_handle(DosFunction function) {
  switch (function) {
  case DosFunction::device_information:
  case DosFunction::set_device_information:
  case DosFunction::read:
  case DosFunction::write:
  case DosFunction::close:
  case DosFunction::is_same_file:
    return true;
  default:
    return false;
  }
}

bool takes_name(DosFunction function) {
  return function == DosFunction::open || function == DosFunction::create ||
         function == DosFunction::is_same_file;
}

// The calls inside which a host tells the run of an end from outside: none that writes.
bool may_end_from_outside(DosFunction function) {
  switch (function) {
  case DosFunction::open:
  case DosFunction::read:
  case DosFunction::pause:
  case DosFunction::flush_keyboard_and_read:
    return true;
  default:
    return false;
  }
}

// The calls whose answer can carry a DOS error code.
bool answers_with_error(DosFunction function) {
  switch (function) {
  case DosFunction::device_information:
  case DosFunction::set_device_information:
  case DosFunction::current_directory:
  case DosFunction::open:
  case DosFunction::create:
  case DosFunction::read:
  case DosFunction::write:
  case DosFunction::close:
    return true;
  default:
    return false;
  }
}

// A fault without a handle or name matches every call of its function. One that names a handle or
// a file never matches a function that takes none.
bool fault_matches(const Fault& fault, const DosCall& call) {
  if (fault.function != call.function) {
    return false;
  }
  if (fault.handle && !(takes_handle(call.function) && *fault.handle == call.handle)) {
    return false;
  }
  return !fault.name || (takes_name(call.function) && *fault.name == call.name);
}

// A short write also reaches the caller as a fault, so testing only that a fault is present would
// turn it into an error.
bool answered_by_error(const std::optional<Fault>& fault) {
  return fault && fault->kind == Fault::Kind::error;
}

// `count` holds whatever number the call carries: the buffer size for a read or write, the access
// code for an open, the attributes for a create, the drive for a current-directory call.
DosCall logged(DosFunction function, DosHandle handle = 0, std::string name = {},
               std::size_t count = 0) {
  DosCall call;
  call.function = function;
  call.handle = handle;
  call.name = std::move(name);
  call.count = count;
  return call;
}

// Builds the exception without throwing it, so that the throw stands visibly at the caller. It
// stops a test that relies on a standard handle the simulation cannot answer for, where a DOS
// error code could pass unnoticed.
std::logic_error unmodelled(DosFunction function, DosHandle handle) {
  return std::logic_error(std::string("the simulated PC does not model ") +
                          function_name(function) + " on standard handle " +
                          std::to_string(handle));
}

} // namespace

const char* function_name(DosFunction function) {
  switch (function) {
  case DosFunction::version:
    return "version";
  case DosFunction::command_tail:
    return "command_tail";
  case DosFunction::take_over_vectors:
    return "take_over_vectors";
  case DosFunction::put_back_vectors:
    return "put_back_vectors";
  case DosFunction::ctrl_c_checking:
    return "ctrl_c_checking";
  case DosFunction::set_ctrl_c_checking:
    return "set_ctrl_c_checking";
  case DosFunction::device_information:
    return "device_information";
  case DosFunction::set_device_information:
    return "set_device_information";
  case DosFunction::current_drive:
    return "current_drive";
  case DosFunction::current_directory:
    return "current_directory";
  case DosFunction::open:
    return "open";
  case DosFunction::create:
    return "create";
  case DosFunction::read:
    return "read";
  case DosFunction::write:
    return "write";
  case DosFunction::close:
    return "close";
  case DosFunction::extended_error:
    return "extended_error";
  case DosFunction::disk_reset:
    return "disk_reset";
  case DosFunction::direct_console_output:
    return "direct_console_output";
  case DosFunction::flush_keyboard_and_read:
    return "flush_keyboard_and_read";
  case DosFunction::pause:
    return "pause";
  case DosFunction::is_same_file:
    return "is_same_file";
  }
  return "unknown";
}

// One open file or device. The node is shared with the directory and with other handles, so all of
// them see the same bytes, while the position belongs to this handle alone. `drive` counts from A
// as 0 and is what device_information() answers for a file.
struct SimDos::OpenHandle {
  enum class Access : std::uint8_t { read, write, read_write };

  std::shared_ptr<Node> node;
  Access access = Access::read;
  std::uint8_t drive = 2;
  std::size_t position = 0;
};

SimDos::SimDos(SimFileSystem& files, SimScreen& screen) : files_(files), screen_(screen) {}

// Defined here because destroying the owned handles needs the complete OpenHandle type.
SimDos::~SimDos() = default;

// These keys are waiting before the prompt appears, so flush_keyboard_and_read() discards them.
void SimDos::type_ahead(const std::string& keys) {
  type_ahead_.insert(type_ahead_.end(), keys.begin(), keys.end());
}

// These keys arrive after the flush, and flush_keyboard_and_read() delivers them one per call in
// the order given.
void SimDos::type_after_prompt(const std::string& keys) {
  after_prompt_.insert(after_prompt_.end(), keys.begin(), keys.end());
}

std::vector<DosCall> SimDos::calls_of(DosFunction function) const {
  std::vector<DosCall> result;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result),
               [function](const DosCall& call) { return call.function == function; });
  return result;
}

// A closed handle leaves a null slot behind, so the size of the table would count too many.
std::size_t SimDos::open_handles() const {
  return static_cast<std::size_t>(std::count_if(handles_.begin(), handles_.end(),
                                                [](const auto& open) { return open != nullptr; }));
}

bool SimDos::all_faults_fired() const {
  for (std::size_t index = 0; index < faults_.size(); ++index) {
    // The fired flags grow only in enter(). A fault added since the last call has no flag yet and
    // counts as not fired; with no faults at all the answer is true.
    if (index >= fault_fired_.size() || !fault_fired_[index]) {
      return false;
    }
  }
  return true;
}

// Logs the call, then decides what fault it meets. An error or a short write is returned for the
// caller to act on. A critical error or an end from outside is dealt with here, and if the handler
// returns, the caller carries on as if there had been no fault.
SimDos::CallStart SimDos::enter(DosCall call) {
  const std::size_t index = calls_.size();
  calls_.push_back(std::move(call));
  // Faults may have been added since the last call. Their counts start at zero and the older ones
  // keep theirs.
  fault_matches_.resize(faults_.size());
  fault_fired_.resize(faults_.size());

  // Every matching fault counts the call; one fault fires per call, the first added, and a
  // fault due on the same call fires on its next match.
  std::optional<std::size_t> firing;
  for (std::size_t fault = 0; fault < faults_.size(); ++fault) {
    if (fault_fired_[fault] || !fault_matches(faults_[fault], calls_[index])) {
      continue;
    }
    ++fault_matches_[fault];
    // The test is "at least" because a fault can be passed over when due. Take two faults on
    // write, both with nth 1: the first write counts for both and fires the first; the second
    // write raises the other's count to 2, and it fires then.
    if (!firing && fault_matches_[fault] >= faults_[fault].nth) {
      firing = fault;
    }
  }
  if (!firing) {
    return {index, std::nullopt};
  }
  // Marked before any handler runs, so a call made from inside the handler cannot fire the same
  // fault again.
  fault_fired_[*firing] = true;
  // A copy: the handler may add faults while it runs.
  const Fault fault = faults_[*firing];
  switch (fault.kind) {
  case Fault::Kind::error:
    // A fault that the call has no way to report is a mistake in the test, so it throws a
    // logic_error.
    if (!answers_with_error(fault.function)) {
      throw std::logic_error(std::string("DOS's ") + function_name(fault.function) +
                             " answers no error code");
    }
    // A fault that gives no extended code of its own reports its plain error code there as well.
    extended_ = fault.extended != 0 ? fault.extended : fault.error;
    return {index, fault};
  case Fault::Kind::short_write:
    if (fault.function != DosFunction::write) {
      throw std::logic_error("a short write fault on " +
                             std::string(function_name(fault.function)));
    }
    return {index, fault};
  case Fault::Kind::critical:
    // The log entry and the extended error are set before the handler runs: the handler can then
    // ask for extended_error(), and the mark stays in the log even if it throws.
    calls_[index].critical = true;
    extended_ = fault.extended;
    if (critical_handler_ == nullptr) {
      throw std::logic_error(std::string("a critical error in ") + function_name(fault.function) +
                             " with no critical-error handler installed");
    }
    // DOS carries on with the call when the handler answers; a handler that throws
    // abandons it before it has had any effect.
    critical_handler_->on_critical_error(fault.critical);
    return {index, std::nullopt};
  case Fault::Kind::end_from_outside:
    if (!may_end_from_outside(fault.function) || critical_handler_ == nullptr) {
      throw std::logic_error(std::string("an end from outside in ") +
                             function_name(fault.function) +
                             ", which writes or has no handler to tell");
    }
    critical_handler_->on_end_from_outside();
    return {index, std::nullopt};
  }
  return {index, std::nullopt};
}

// Leaves the extended error untouched, so a success does not erase the code of an earlier failure.
DosAnswer SimDos::finish(std::size_t index, DosAnswer answer) {
  calls_[index].answer = answer;
  return answer;
}

// The one way a method reports a failure of its own. An extended code of 0 means that the plain
// error doubles as the extended one.
DosAnswer SimDos::refuse(std::size_t index, std::uint16_t error, std::uint16_t extended) {
  extended_ = extended != 0 ? extended : error;
  return finish(index, {error, 0});
}

// Needs a start that holds a fault. The extended error was already set in enter(), so only the
// answer is recorded.
DosAnswer SimDos::answer_fault(const CallStart& start) {
  return finish(start.index, {start.fault->error, 0});
}

SimDos::OpenHandle* SimDos::find_handle(DosHandle handle) {
  // Standard handles have no slot, so they give null as closed ones do. Testing for them first
  // also keeps the subtraction from going below zero. The pointer stays good while the table
  // grows, because the table holds owning pointers and not the objects.
  if (handle < first_file_handle ||
      static_cast<std::size_t>(handle - first_file_handle) >= handles_.size()) {
    return nullptr;
  }
  return handles_[handle - first_file_handle].get();
}

// Finds the lowest free number, so a closed handle's number is given out again before higher ones.
// The limit itself is never granted. Nothing is reserved until grant() is called.
std::optional<DosHandle> SimDos::free_handle() const {
  for (std::size_t handle = first_file_handle; handle < handle_limit_; ++handle) {
    const std::size_t slot = handle - first_file_handle;
    if (slot >= handles_.size() || !handles_[slot]) {
      return static_cast<DosHandle>(handle);
    }
  }
  return std::nullopt;
}

// Expects a number from free_handle(); a slot still in use would lose its open file. The table
// grows only when the number lies past its end.
DosHandle SimDos::grant(DosHandle handle, std::unique_ptr<OpenHandle> open) {
  const std::size_t slot = handle - first_file_handle;
  if (slot >= handles_.size()) {
    handles_.resize(slot + 1);
  }
  handles_[slot] = std::move(open);
  return handle;
}

DosVersion SimDos::version() {
  const CallStart start = enter(logged(DosFunction::version));
  // The log packs the version into one word with the major number in the high byte: 3.30 is logged
  // as 3 * 256 + 30 = 798.
  finish(start.index, {0, static_cast<std::uint16_t>(version_.major << 8 | version_.minor)});
  return version_;
}

std::string SimDos::command_tail() {
  const CallStart start = enter(logged(DosFunction::command_tail));
  finish(start.index, {});
  // A carriage return ends the tail, even an empty one.
  return tail_ + '\r';
}

// Keeps only the handler's address, so the handler must live until put_back_vectors(). The handler
// is installed after enter(), so a critical fault on this very call cannot reach it.
void SimDos::take_over_vectors(CriticalErrorHandler& handler) {
  const CallStart start = enter(logged(DosFunction::take_over_vectors));
  critical_handler_ = &handler;
  vectors_taken_ = true;
  finish(start.index, {});
}

void SimDos::put_back_vectors() {
  const CallStart start = enter(logged(DosFunction::put_back_vectors));
  // Cleared after enter(), so a critical fault on this call still finds the handler.
  critical_handler_ = nullptr;
  vectors_taken_ = false;
  finish(start.index, {});
}

bool SimDos::ctrl_c_checking() {
  const CallStart start = enter(logged(DosFunction::ctrl_c_checking));
  finish(start.index, {0, ctrl_c_ ? std::uint16_t{1} : std::uint16_t{0}});
  return ctrl_c_;
}

void SimDos::set_ctrl_c_checking(bool enabled) {
  const CallStart start = enter(logged(DosFunction::set_ctrl_c_checking, 0, {}, enabled ? 1U : 0U));
  ctrl_c_ = enabled;
  finish(start.index, {});
}

DosAnswer SimDos::device_information(DosHandle handle) {
  const CallStart start = enter(logged(DosFunction::device_information, handle));
  if (answered_by_error(start.fault)) {
    return answer_fault(start);
  }
  if (handle == standard_input) {
    return finish(start.index,
                  {0, input_redirected_ ? redirected_to_drive_c : console_information_});
  }
  if (handle == standard_output) {
    return finish(start.index,
                  {0, output_redirected_ ? redirected_to_drive_c : console_information_});
  }
  // The remaining standard handles are not simulated, so asking about one is an error in the test
  // and not a DOS failure.
  if (handle < first_file_handle) {
    throw unmodelled(DosFunction::device_information, handle);
  }
  const OpenHandle* open = find_handle(handle);
  if (open == nullptr) {
    return refuse(start.index, dos_error::invalid_handle);
  }
  if (open->node->kind == Node::Kind::char_device) {
    return finish(start.index, {0, open->node->information});
  }
  // A drive number alone, with bit 7 clear, tells the caller that the handle is a file.
  return finish(start.index, {0, open->drive});
}

DosAnswer SimDos::set_device_information(DosHandle handle, std::uint16_t information) {
  const CallStart start =
      enter(logged(DosFunction::set_device_information, handle, {}, information));
  if (answered_by_error(start.fault)) {
    return answer_fault(start);
  }
  // DOS takes only the low byte of the word; the high byte stays as it was.
  const auto merge = [information](std::uint16_t old) {
    // Old 0x80D3 with new 0x1220 gives 0x8020.
    return static_cast<std::uint16_t>((old & 0xFF00U) | (information & 0x00FFU));
  };
  // Standard input and output share one console word, so a change made through either shows on
  // both. A redirected one accepts the call and changes nothing.
  if (handle == standard_input || handle == standard_output) {
    const bool redirected = handle == standard_input ? input_redirected_ : output_redirected_;
    if (!redirected) {
      console_information_ = merge(console_information_);
    }
    return finish(start.index, {});
  }
  if (handle < first_file_handle) {
    throw unmodelled(DosFunction::set_device_information, handle);
  }
  OpenHandle* open = find_handle(handle);
  if (open == nullptr) {
    return refuse(start.index, dos_error::invalid_handle);
  }
  if (open->node->kind == Node::Kind::char_device) {
    // The word lives in the node, so every handle open on this device sees the change. For a file
    // the call succeeds without effect.
    open->node->information = merge(open->node->information);
  }
  return finish(start.index, {});
}

std::uint8_t SimDos::current_drive() {
  const CallStart start = enter(logged(DosFunction::current_drive));
  const auto drive = static_cast<std::uint8_t>(files_.current_drive_ - 'A');
  finish(start.index, {0, drive});
  return drive;
}

std::optional<std::string> SimDos::current_directory(std::uint8_t drive) {
  const CallStart start = enter(logged(DosFunction::current_directory, 0, {}, drive));
  if (answered_by_error(start.fault)) {
    // The result is dropped because the caller gets an empty optional; the call still puts the
    // error code in the log.
    answer_fault(start);
    return std::nullopt;
  }
  // Drive 0 is the current drive, as DOS counts here.
  const char letter = drive == 0 ? files_.current_drive_ : static_cast<char>('A' + drive - 1);
  const auto directory = files_.current_directories_.find(letter);
  if (drive > 26 || directory == files_.current_directories_.end()) {
    refuse(start.index, invalid_drive);
    return std::nullopt;
  }
  finish(start.index, {});
  return directory->second;
}

DosAnswer SimDos::open(std::string_view name, AccessCode access) {
  const CallStart start =
      enter(logged(DosFunction::open, 0, std::string(name), static_cast<std::size_t>(access)));
  if (answered_by_error(start.fault)) {
    return answer_fault(start);
  }
  // Looked for before the name, so a full handle table is reported even when the file does not
  // exist. The failures after this need no clean-up, since the number is not taken yet.
  const std::optional<DosHandle> handle = free_handle();
  if (!handle) {
    return refuse(start.index, dos_error::too_many_open_files);
  }
  const SimFileSystem::Location location = files_.locate(name);
  if (location.error != 0) {
    return refuse(start.index, location.error);
  }
  if (!location.node) {
    return refuse(start.index, dos_error::file_not_found);
  }
  // A read-only file refuses writing but still opens for reading. Directories refuse both, and
  // devices pass.
  if (location.node->kind == Node::Kind::directory ||
      (location.node->kind == Node::Kind::file && location.node->read_only &&
       access == AccessCode::write)) {
    return refuse(start.index, dos_error::access_denied);
  }
  auto open = std::make_unique<OpenHandle>();
  open->node = location.node;
  // The two kinds are exclusive: write() refuses a handle opened for reading, and read() refuses
  // one opened for writing. Only create() gives a handle that does both.
  open->access = access == AccessCode::read ? OpenHandle::Access::read : OpenHandle::Access::write;
  open->drive = location.drive;
  return finish(start.index, {0, grant(*handle, std::move(open))});
}

DosAnswer SimDos::create(std::string_view name, std::uint8_t attributes) {
  const CallStart start = enter(logged(DosFunction::create, 0, std::string(name), attributes));
  if (answered_by_error(start.fault)) {
    return answer_fault(start);
  }
  const std::optional<DosHandle> handle = free_handle();
  if (!handle) {
    return refuse(start.index, dos_error::too_many_open_files);
  }
  const SimFileSystem::Location location = files_.locate(name);
  if (location.error != 0) {
    return refuse(start.index, location.error);
  }
  if (location.wildcard) {
    return refuse(start.index, dos_error::path_not_found);
  }
  const bool read_only = (attributes & 0x01U) != 0;
  std::shared_ptr<Node> node = location.node;
  // An existing file is emptied in place and keeps its node, so handles already open on it see the
  // empty contents while their positions stay where they were. A device is left as it is and
  // simply opened.
  if (node) {
    if (node->kind == Node::Kind::directory ||
        (node->kind == Node::Kind::file && node->read_only)) {
      return refuse(start.index, dos_error::access_denied);
    }
    if (node->kind == Node::Kind::file) {
      node->bytes.clear();
      node->read_only = read_only;
    }
  } else {
    // An unset count means no limit and compares unequal to 0. A count of 0 is a full directory:
    // the plain error is access denied, and only the extended one tells the reason. Reusing an
    // existing entry takes nothing from the count.
    std::optional<std::size_t>& free_entries = location.directory->free_entries;
    if (free_entries == std::size_t{0}) {
      return refuse(start.index, dos_error::access_denied,
                    extended_error::cannot_make_directory_entry);
    }
    if (free_entries) {
      --*free_entries;
    }
    node = std::make_shared<Node>(Node::Kind::file);
    node->read_only = read_only;
    location.directory->entries[location.last] = node;
  }
  // The handle of a create can read and write, whatever the attributes.
  auto open = std::make_unique<OpenHandle>();
  open->node = std::move(node);
  open->access = OpenHandle::Access::read_write;
  open->drive = location.drive;
  return finish(start.index, {0, grant(*handle, std::move(open))});
}

DosAnswer SimDos::read(DosHandle handle, std::span<std::uint8_t> buffer) {
  const CallStart start = enter(logged(DosFunction::read, handle, {}, buffer.size()));
  if (answered_by_error(start.fault)) {
    return answer_fault(start);
  }
  if (handle < first_file_handle) {
    throw unmodelled(DosFunction::read, handle);
  }
  OpenHandle* open = find_handle(handle);
  if (open == nullptr) {
    return refuse(start.index, dos_error::invalid_handle);
  }
  if (open->access == OpenHandle::Access::write) {
    return refuse(start.index, dos_error::access_denied);
  }
  Node& node = *open->node;
  const std::string& source = node.kind == Node::Kind::char_device ? node.input : node.bytes;
  // A device's input is consumed for all its handles together, so its position is kept in the
  // node. A file's position belongs to the handle.
  std::size_t& position =
      node.kind == Node::Kind::char_device ? node.input_delivered : open->position;
  // With 10 bytes, position 8 and a buffer of 5 this gives 2, and the next read gives 0, which is
  // end of file. The comparison also guards the subtraction when a create has emptied the file
  // behind this handle's position.
  const std::size_t count =
      position < source.size() ? std::min(buffer.size(), source.size() - position) : 0;
  std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
  position += count;
  return finish(start.index, {0, static_cast<std::uint16_t>(count)});
}

// Makes one read() per byte, so each byte has its own log entry and counts towards a fault. A
// first fault on the third read leaves 2 bytes delivered and its answer in `stop`. End of file
// also ends the run, with a successful answer of 0 bytes. If every read delivers, `stop` keeps its
// default.
DosRunAnswer SimDos::read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) {
  DosRunAnswer run;
  const std::size_t reads = std::min<std::size_t>(buffer.size(), largest_transfer);
  for (std::size_t index = 0; index < reads; ++index) {
    const DosAnswer answer = read(handle, buffer.subspan(index, 1));
    if (!answer.ok() || answer.value != 1) {
      run.stop = answer;
      break;
    }
    ++run.delivered;
  }
  return run;
}

DosAnswer SimDos::write(DosHandle handle, std::span<const std::uint8_t> bytes) {
  const CallStart start = enter(logged(DosFunction::write, handle, {}, bytes.size()));
  if (answered_by_error(start.fault)) {
    return answer_fault(start);
  }
  // Any fault left at this point is a short write. With 3 bytes to take out of 10, only the first
  // 3 are stored and 3 is the answer; the minimum keeps the cut within the data.
  if (start.fault) {
    bytes = bytes.first(std::min(start.fault->bytes_taken, bytes.size()));
  }
  const auto written = static_cast<std::uint16_t>(bytes.size());
  if (handle == standard_output) {
    for (const std::uint8_t byte : bytes) {
      if (output_redirected_) {
        output_.push_back(static_cast<char>(byte));
      } else {
        screen_.teletype(byte);
      }
    }
    return finish(start.index, {0, written});
  }
  if (handle < first_file_handle) {
    throw unmodelled(DosFunction::write, handle);
  }
  OpenHandle* open = find_handle(handle);
  if (open == nullptr) {
    return refuse(start.index, dos_error::invalid_handle);
  }
  if (open->access == OpenHandle::Access::read) {
    return refuse(start.index, dos_error::access_denied);
  }
  Node& node = *open->node;
  if (node.kind == Node::Kind::char_device) {
    node.output.append(bytes.begin(), bytes.end());
    return finish(start.index, {0, written});
  }
  // In DOS, writing no bytes sets the file's length to the current position: it cuts off what
  // follows, or fills up to the position with zeros.
  if (bytes.empty()) {
    node.bytes.resize(open->position);
    return finish(start.index, {});
  }
  // Grown first so that the copy stays in range: 4 bytes at position 8 of a 10-byte file make it
  // 12 long and overwrite the last 2. If the position lies past the end, the gap becomes zeros.
  if (node.bytes.size() < open->position + bytes.size()) {
    node.bytes.resize(open->position + bytes.size());
  }
  std::copy(bytes.begin(), bytes.end(),
            node.bytes.begin() + static_cast<std::ptrdiff_t>(open->position));
  open->position += bytes.size();
  return finish(start.index, {0, written});
}

DosAnswer SimDos::close(DosHandle handle) {
  const CallStart start = enter(logged(DosFunction::close, handle));
  if (answered_by_error(start.fault)) {
    return answer_fault(start);
  }
  if (handle < first_file_handle) {
    throw unmodelled(DosFunction::close, handle);
  }
  if (find_handle(handle) == nullptr) {
    return refuse(start.index, dos_error::invalid_handle);
  }
  // Empties the slot without removing it, because removal would shift the numbers of the handles
  // above. The file itself stays in its directory.
  handles_[handle - first_file_handle].reset();
  return finish(start.index, {});
}

std::uint16_t SimDos::extended_error() {
  const CallStart start = enter(logged(DosFunction::extended_error));
  finish(start.index, {0, extended_});
  // Reading the code does not clear it, so asking twice gives the same answer.
  return extended_;
}

// Changes nothing in the simulated disk; the log entry lets a test check that the reset was asked
// for, and when.
void SimDos::disk_reset() {
  const CallStart start = enter(logged(DosFunction::disk_reset));
  finish(start.index, {});
}

void SimDos::direct_console_output(std::uint8_t byte) {
  const CallStart start = enter(logged(DosFunction::direct_console_output, 0, {}, byte));
  // Follows the redirection of standard output just as write() does, so both kinds of output land
  // in the same place in the order they were made.
  if (output_redirected_) {
    output_.push_back(static_cast<char>(byte));
  } else {
    screen_.teletype(byte);
  }
  finish(start.index, {});
}

std::uint8_t SimDos::flush_keyboard_and_read() {
  const CallStart start = enter(logged(DosFunction::flush_keyboard_and_read));
  // The flush comes after enter(), so a handler that throws there leaves both key queues as they
  // were.
  type_ahead_.clear();
  if (after_prompt_.empty()) {
    // A real PC would wait here for ever; the exception makes the test fail at once.
    throw std::logic_error("the key prompt waits for a key that the test never typed");
  }
  const std::uint8_t key = after_prompt_.front();
  after_prompt_.pop_front();
  ++keys_read_;
  finish(start.index, {0, key});
  return key;
}

// Does no waiting. Its effect comes from enter(), where a planned end from outside can reach the
// handler.
void SimDos::pause() {
  const CallStart start = enter(logged(DosFunction::pause));
  finish(start.index, {});
}

bool SimDos::is_same_file(std::string_view name, DosHandle handle) {
  const CallStart start = enter(logged(DosFunction::is_same_file, handle, std::string(name)));
  const OpenHandle* open = find_handle(handle);
  bool same = false;
  if (open != nullptr) {
    const SimFileSystem::Location location = files_.locate(name);
    // Compares nodes and not names, so two spellings that lead to the same file count as the same.
    // A name that leads to no node never matches, since an open handle always has one. A standard
    // or closed handle answers false without looking up the name.
    same = location.error == 0 && location.node == open->node;
  }
  finish(start.index, {0, same ? std::uint16_t{1} : std::uint16_t{0}});
  return same;
}

} // namespace varlosk::sim
