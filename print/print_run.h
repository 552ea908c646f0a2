#pragma once

// The whole job a person does by hand to print a document on both sides: split it, print
// the odd pages, put the stack back, print the even pages.

#include "print/print_options.h"

#include <ostream>

namespace varlosk::print {

// The exit status: 0, varlosk's where it could not split the document, lp's where printing
// failed, 1 for any other failure.
int print_both_sides(const PrintRequest& request, std::ostream& out, std::ostream& err);

} // namespace varlosk::print
