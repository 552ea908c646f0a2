#pragma once

#include "runtime/run_context.h"
#include "runtime/string_space.h"

namespace varlosk {

// The command-line text: the command tail without its leading blanks, up to its CR or
// NUL, a to z in upper case.
[[nodiscard]] SpaceString command_tail(RunContext& run);

} // namespace varlosk
