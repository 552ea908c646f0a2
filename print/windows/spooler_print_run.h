#pragma once

// varlosk-print on Windows: the document split by varlosk.exe in a folder of its own, the
// passes printed through the print spooler, the question asked in the console window, and
// Ctrl-C obeyed once the folder is gone.

#include "print/print_options.h"

#include <ostream>

namespace varlosk::print::windows {

// The exit status, as print_document gives it; 1 after Ctrl-C.
int print_on_windows(const PrintRequest& request, std::ostream& out, std::ostream& err);

} // namespace varlosk::print::windows
