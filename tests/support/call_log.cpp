/*
 * Answers questions about a finished run by walking its DOS call log from the first call on. A
 * handle number can be granted again after a close, so the functions that tie a handle to a name
 * or a state let the latest grant win. Most of them rest on granted_handle to tell which opens and
 * creates count.
 */
#include "support/call_log.h"

#include <algorithm>
#include <optional>

namespace varlosk::testing {

using sim::DosCall;
using sim::DosFunction;

// A call marked critical does not count as a grant, even when its answer is ok.
bool granted_handle(const DosCall& call) {
  return (call.function == DosFunction::open || call.function == DosFunction::create) &&
         call.answer.ok() && !call.critical;
}

std::map<std::string, std::size_t> accepted_bytes(const std::vector<DosCall>& calls,
                                                  std::size_t end) {
  // Nothing is removed at a close; the next grant of the number replaces the name. If 5 is granted
  // for one file, closed and granted for another, later writes to 5 count for the second.
  std::map<DosHandle, std::string> names;
  std::map<std::string, std::size_t> accepted;
  for (std::size_t index = 0; index < std::min(end, calls.size()); ++index) {
    const DosCall& call = calls[index];
    if (granted_handle(call)) {
      names[call.answer.value] = call.name;
    } else if (call.function == DosFunction::write && call.answer.ok() && !call.critical &&
               names.contains(call.handle)) {
      // The answer and not the requested count is added, so a write of 512 bytes of which DOS took
      // 100 adds 100.
      accepted[names[call.handle]] += call.answer.value;
    }
  }
  return accepted;
}

std::string file_of_call(const std::vector<DosCall>& calls, std::size_t index) {
  std::string name;
  for (std::size_t before = 0; before < index; ++before) {
    if (granted_handle(calls[before]) && calls[before].answer.value == calls[index].handle) {
      // No break here: the last grant before the call is the one its handle stands for.
      name = calls[before].name;
    }
  }
  return name;
}

// A write at a full buffer is always followed by more bytes, which the close still has to
// write, so it is never directly before the close.
bool write_while_closing(const std::vector<DosCall>& calls, std::size_t index) {
  const DosCall& write = calls[index];
  std::vector<const DosCall*> later;
  // Two later writes or closes of the same handle are enough to decide; calls on other handles
  // between them do not matter.
  for (std::size_t after = index + 1; after < calls.size() && later.size() < 2; ++after) {
    const DosCall& call = calls[after];
    if (call.handle == write.handle &&
        (call.function == DosFunction::write || call.function == DosFunction::close)) {
      later.push_back(&call);
    }
  }
  const auto is_close = [&](std::size_t at) {
    return later.size() > at && later[at]->function == DosFunction::close;
  };
  if (is_close(0)) {
    return true;
  }
  // A write of count 0 is the cut. In the sequence write 0, write 300, close, both writes belong
  // to the close; in write 512, write 300, close, only the second does.
  return write.count == 0 && later.size() == 2 && later[0]->function == DosFunction::write &&
         is_close(1);
}

HandleBalance balance_handles(const std::vector<DosCall>& calls) {
  enum class State { open, closed, refused };
  std::map<DosHandle, State> handles;
  for (const DosCall& call : calls) {
    if (granted_handle(call)) {
      handles[call.answer.value] = State::open;
    } else if (call.function == DosFunction::close && !call.critical &&
               handles.contains(call.handle) && handles[call.handle] == State::open) {
      // Only the first close after a grant settles the state, since a handle already closed or
      // refused no longer matches. Closes of handles that the log never granted are passed over.
      handles[call.handle] = call.answer.ok() ? State::closed : State::refused;
    }
  }
  HandleBalance balance;
  for (const auto& [handle, state] : handles) {
    if (state == State::open) {
      balance.never_closed.insert(handle);
    }
    balance.refused_closes += state == State::refused ? 1 : 0;
  }
  return balance;
}

std::set<DosHandle> device_handles(const std::vector<DosCall>& calls) {
  std::set<DosHandle> devices;
  for (const DosCall& call : calls) {
    if (call.function == DosFunction::device_information && call.answer.ok() &&
        (call.answer.value & device_info::char_device) != 0) {
      devices.insert(call.handle);
    }
  }
  return devices;
}

std::set<DosHandle> document_handles(const std::vector<DosCall>& calls) {
  std::set<DosHandle> handles;
  for (const DosCall& call : calls) {
    // For an open, count is compared with the access code, so opens for any other access are left
    // out.
    if (granted_handle(call) && call.function == DosFunction::open &&
        call.count == static_cast<std::size_t>(AccessCode::read)) {
      handles.insert(call.answer.value);
    }
  }
  return handles;
}

std::size_t count_of(const std::vector<DosCall>& calls, DosFunction function) {
  std::size_t count = 0;
  for (const DosCall& call : calls) {
    count += call.function == function ? 1 : 0;
  }
  return count;
}

} // namespace varlosk::testing
