#pragma once

// varlosk-print on a POSIX host: the document split in a directory under TMPDIR, the passes
// printed through lp, the question asked on the terminal, and a stop signal obeyed once the
// directory is gone.

#include "print/print_options.h"

#include <ostream>

namespace varlosk::print {

// The exit status, as print_document gives it; a stop signal ends the process by that signal.
int print_both_sides(const PrintRequest& request, std::ostream& out, std::ostream& err);

} // namespace varlosk::print
