#pragma once

// What a printed document should show, worked out from the document alone, apart from the
// code that prints it.

#include <string>
#include <vector>

namespace varlosk::testing {

// What each page of an ASCII document prints on its sheet, worked out from the document
// alone: lines end at CR LF, CR or LF, each is cut to 80 bytes, a page ends with the first
// line that holds a form feed anywhere, what stands after the first form feed of that line
// opens the next page's sheet, and tabs go to 8-column stops.
std::vector<std::vector<std::string>> expected_sheets(const std::string& document);

} // namespace varlosk::testing
