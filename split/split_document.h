#pragma once

#include "runtime/run_context.h"

#include <string_view>

namespace varlosk {

// The main procedure: copies the document's odd pages to ODD.TXT and its even pages to
// EVEN.TXT, reporting its progress on the console. It ends the program.
void split_document(RunContext& run);

// The main procedure's module, as the program's reports name it: 8 bytes, the blank
// included.
inline constexpr std::string_view split_module_name = "VARLOSK ";

} // namespace varlosk
