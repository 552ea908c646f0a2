#pragma once

// What a run's DOS call log tells about its handles and files.

#include "platform/sim/sim_pc.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace varlosk::testing {

// An open or create that DOS granted a handle.
bool granted_handle(const sim::DosCall& call);

// The bytes that DOS took for each file name before call `end`, over every handle granted
// for the name.
std::map<std::string, std::size_t> accepted_bytes(const std::vector<sim::DosCall>& calls,
                                                  std::size_t end = SIZE_MAX);

// The name whose handle call `index` uses, or "".
std::string file_of_call(const std::vector<sim::DosCall>& calls, std::size_t index);

// Whether the write at `index` is a close's: the close of its handle follows, with at most
// the write of the buffer's bytes after a cut between them.
bool write_while_closing(const std::vector<sim::DosCall>& calls, std::size_t index);

struct HandleBalance {
  std::set<DosHandle> never_closed; // the run's own leak
  std::size_t refused_closes = 0;   // left open by DOS, which refused the close
};

HandleBalance balance_handles(const std::vector<sim::DosCall>& calls);

// The handles that DOS reported as character devices.
std::set<DosHandle> device_handles(const std::vector<sim::DosCall>& calls);

// The handles granted to opens for input: the document's.
std::set<DosHandle> document_handles(const std::vector<sim::DosCall>& calls);

std::size_t count_of(const std::vector<sim::DosCall>& calls, sim::DosFunction function);

} // namespace varlosk::testing
