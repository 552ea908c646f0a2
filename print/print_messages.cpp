/*
 * Builds the texts shown to the user as strings and leaves printing them to the caller. Small
 * helpers put sheet counts and page numbers into words; the turn-over text works out from the two
 * counts and the even pages' order which sheet has no back and which page prints first.
 */
#include "print/print_messages.h"

namespace varlosk::print {

namespace {

std::string sheets(std::size_t count) {
  // Only 1 takes the singular; 0 gives "0 sheets".
  return std::to_string(count) + (count == 1 ? " sheet" : " sheets");
}

std::string page(std::size_t number) {
  return "page " + std::to_string(number);
}

} // namespace

std::string usage_text() {
  return "Usage: varlosk-print [-d destination] [-o media=size] [-o outputorder=reverse] "
         "document\n"
         "       varlosk-print --help | --version\n"
         "\n"
         "Prints a paged plain-text document on both sides of the paper with a printer that\n"
         "prints one side only. The document is split with varlosk in a directory of its\n"
         "own (ODD.TXT and EVEN.TXT in the current directory are not touched); the odd\n"
         "pages are printed with lp, then, once the printed sheets are back in the paper\n"
         "tray and Enter is pressed, the even pages on their backs. Every page goes on one\n"
         "sheet.\n"
         "\n"
         "  -d destination         the printer (default: lp's default destination)\n"
         "  -o media=size          the paper: Letter, A4, ... (default: the printer's)\n"
         "  -o outputorder=reverse print the even pages last page first, for a printer\n"
         "                         that stacks its sheets face up\n"
         "\n"
         "Exit status: 0 when both passes went to the printer; varlosk's status when it\n"
         "could not split the document; lp's when printing failed; 1 for a usage error, a\n"
         "document that cannot be read, or no answer before the even pages.\n"
         "\n"
         "See the manual: man varlosk-print\n";
}

std::string version_text() {
  return "varlosk-print " VARLOSK_PRINT_VERSION "\n";
}

std::string odd_pass_text(std::size_t odd_sheets) {
  return "varlosk-print: printing the odd pages, " + sheets(odd_sheets) + "\n";
}

// Expects as many odd sheets as even ones, or one more. With three odd and two even sheets, page 5
// is taken out and two sheets are turned over.
std::string turn_over_text(std::size_t odd_sheets, std::size_t even_sheets, EvenPageOrder order) {
  std::string text = "When all " + sheets(odd_sheets) + " are printed, ";
  if (odd_sheets > even_sheets) {
    text += "take out the sheet of " + page(2 * odd_sheets - 1) + ": it has no back.\n" +
            "Turn the other " + sheets(even_sheets) +
            (even_sheets == 1 ? " over and put it" : " over and put them") +
            " back in the paper tray, so that\n";
  } else {
    text += "turn the stack over and put it back in the\npaper tray, so that ";
  }
  // With two even sheets, normal order starts with page 2 on the back of page 1, and reverse order
  // with page 4 on the back of page 3. With no even sheets, reverse would name page 0, so the
  // caller has to return before asking for this text.
  const std::size_t first_even = order == EvenPageOrder::reverse ? 2 * even_sheets : 2;
  text += page(first_even) + ", printed first, goes on the back of " + page(first_even - 1) +
          ".\nPress Enter to print the even pages (" + sheets(even_sheets) +
          "), or Ctrl-C to stop: ";
  return text;
}

} // namespace varlosk::print
