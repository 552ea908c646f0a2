#pragma once

// How a host errno becomes DOS's answer: an error code with its extended error, a short
// transfer, or a critical error for the run-time's handler.

#include "platform/host/host_failure.h"

#include <cstdint>

namespace varlosk::posix {

DosFailure dos_failure_for(int error_number, HostOperation operation);

} // namespace varlosk::posix
