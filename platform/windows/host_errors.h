#pragma once

// How a Win32 error code becomes DOS's answer: an error code with its extended error, a
// short transfer, or a critical error for the run-time's handler.

#include "platform/host/host_failure.h"

#include <cstdint>

namespace varlosk::windows {

DosFailure dos_failure_for(std::uint32_t win32_error, HostOperation operation);

} // namespace varlosk::windows
