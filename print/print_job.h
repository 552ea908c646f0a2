#pragma once

// The whole job a person does by hand to print a document on both sides: split it, print
// the odd pages, put the stack back, print the even pages. The same on every host.

#include "print/print_host.h"
#include "print/print_options.h"

#include <ostream>
#include <string>
#include <string_view>

namespace varlosk::print {

// Failures that are neither varlosk's nor the print system's.
inline constexpr int failure_status = 1;

// The exit status: 0, varlosk's where it could not split the document, the print system's
// where printing failed, failure_status for any other failure.
int print_document(const PrintRequest& request, PrintHost& host, std::ostream& out,
                   std::ostream& err);

// Says that a stop ended the job, below the question it may have cut short: what went to
// the printer meanwhile, if anything.
void tell_stopped(std::ostream& out, std::ostream& err, const std::string& sent_while_stopping);

// The title of a pass's print job: the document's name without its directory, and the pass
// ("report.txt (odd pages)").
std::string pass_title(std::string_view document_name, std::string_view pass);

} // namespace varlosk::print
