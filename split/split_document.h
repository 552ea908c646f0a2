#pragma once

#include "runtime/run_context.h"

namespace varlosk {

// The main procedure: copies the document's odd pages to ODD.TXT and its even pages to
// EVEN.TXT, reporting its progress on the console. It ends the program.
[[noreturn]] void split_document(RunContext& run);

} // namespace varlosk
