/*
 * Builds the texts as plain strings and prints nothing itself; print_document writes the pass
 * texts to its output. The texts for the passes all draw on one PassPages, whose vectors give the
 * sheet counts and the page numbers, and share small helpers for singular and plural and for the
 * list asked for. The two usage texts describe the same job with different switches, so a change
 * in behaviour usually has to be told in both.
 */
#include "print/print_messages.h"

namespace varlosk::print {

namespace {

std::string sheets(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " sheet" : " sheets");
}

std::string page(std::size_t number) {
  return "page " + std::to_string(number);
}

// Brings its own leading blank, so that it can be joined on without a test: "the odd pages of
// 5-12", or just "the odd pages" when the list is empty.
std::string of_asked(const PassPages& pages) {
  return pages.asked.empty() ? "" : " of " + pages.asked;
}

} // namespace

// The options listed here are the ones parse_command_line takes, and the default character set is
// the choice made by guessed_character_set; they have to change together.
std::string usage_text() {
  return "Usage: varlosk-print [-d destination] [-P page-list] [-o media=size]\n"
         "                     [-o charset=name] [-o outputorder=reverse] document\n"
         "       varlosk-print --help | --version\n"
         "\n"
         "Prints a paged plain-text document on both sides of the paper with a printer that\n"
         "prints one side only, one page of the document a sheet. The document is split\n"
         "with varlosk in a directory of its own (ODD.TXT and EVEN.TXT in the current\n"
         "directory are not touched); the odd pages are printed with lp, then, once the\n"
         "printed sheets are back in the paper tray and Enter is pressed, the even pages on\n"
         "their backs. Lines that end with LF alone are read as ending with CR LF.\n"
         "\n"
         "  -d destination         the printer (default: lp's default destination)\n"
         "  -P page-list           only these pages and the other sides of their sheets,\n"
         "                         as in -P 5-12 or -P 3,7-9\n"
         "  -o media=size          the paper: Letter, A4, ... (default: the printer's)\n"
         "  -o charset=name        the document's character set: CP437, CP850, UTF-8,\n"
         "                         ISO-8859-1, ... (default: UTF-8 when the document is\n"
         "                         UTF-8, else CP437, the PC's)\n"
         "  -o outputorder=reverse print the even pages last page first, for a printer\n"
         "                         that stacks its sheets face up\n"
         "\n"
         "The question before the even pages is asked on the terminal, even when the\n"
         "document comes through a pipe; n, q or Ctrl-D there stop without printing more.\n"
         "\n"
         "Exit status: 0 when both passes went to the printer; varlosk's status when it\n"
         "could not split the document; lp's when printing failed; 1 for a usage error, a\n"
         "document that cannot be read, or even pages left unprinted.\n"
         "\n"
         "See the manual: man varlosk-print\n";
}

// Unlike the other usage, this one offers no choice of paper, and it gives Ctrl-Z then Enter as
// the end of input in place of Ctrl-D.
std::string slash_usage_text() {
  return "Usage: varlosk-print [/D:printer] [/P:page-list] [/C:charset] [/R] document\n"
         "       varlosk-print /? | --version\n"
         "\n"
         "Prints a paged plain-text document on both sides of the paper with a printer\n"
         "that prints one side only, one page of the document a sheet. The document is\n"
         "split with varlosk.exe in a folder of its own (ODD.TXT and EVEN.TXT in the\n"
         "current folder are not touched); the odd pages are printed, then, once the\n"
         "printed sheets are back in the paper tray and Enter is pressed, the even pages\n"
         "on their backs. Lines that end with LF alone are read as ending with CR LF.\n"
         "\n"
         "  /D:printer    the printer, as Windows names it (default: the default one)\n"
         "  /P:page-list  only these pages and the other sides of their sheets, as in\n"
         "                /P:5-12 or /P:3,7-9\n"
         "  /C:charset    the document's character set: CP437, CP850, UTF-8,\n"
         "                WINDOWS-1252, ISO-8859-1, ... (default: UTF-8 when the\n"
         "                document is UTF-8, else CP437, the PC's)\n"
         "  /R            print the even pages last page first, for a printer that stacks\n"
         "                its sheets face up\n"
         "\n"
         "The paper is the printer's own. The question before the even pages is asked in\n"
         "the console window; n, q, Ctrl-Z then Enter, or Ctrl-C there stop without\n"
         "printing more.\n"
         "\n"
         "Exit status: 0 when both passes went to the printer; varlosk's status when it\n"
         "could not split the document; 1 for a usage error, a document that cannot be\n"
         "read, a failure of the printer, or even pages left unprinted.\n"
         "\n"
         "See VARLOSK.TXT, beside varlosk-print.exe.\n";
}

std::string version_text() {
  // The version macro must be a string literal, since it is joined to its neighbours at compile
  // time.
  return "varlosk-print " VARLOSK_PRINT_VERSION "\n";
}

// One sheet goes through the printer for each odd page: for pages 5-12 these are 5, 7, 9 and 11,
// told as "4 sheets".
std::string odd_pass_text(const PassPages& pages) {
  return "varlosk-print: printing the odd pages" + of_asked(pages) + ", " +
         sheets(pages.odd.size()) + "\n";
}

// Needs at least one even page, because front() and back() are undefined on an empty vector;
// print_document returns before the question when there are no backs. Both vectors must be in
// document order, whatever the order of printing.
std::string turn_over_text(const PassPages& pages, EvenPageOrder order) {
  const std::size_t odd_sheets = pages.odd.size();
  const std::size_t even_sheets = pages.even.size();
  std::string text = odd_sheets == 1 ? "When the sheet is printed, "
                                     : "When all " + sheets(odd_sheets) + " are printed, ";
  // With five pages there are three fronts and two backs: the sheet of page 5 is to be taken out
  // and the other 2 sheets turned over. Left in the stack, that sheet would take a back meant for
  // another. It is the last front, as only the document's last page can lack a back.
  if (odd_sheets > even_sheets) {
    text += "take out the sheet of " + page(pages.odd.back()) + ": it has no back.\n" +
            "Turn the other " + sheets(even_sheets) +
            (even_sheets == 1 ? " over and put it" : " over and put them") +
            " back in the paper tray, so that\n";
  } else {
    text += "turn the stack over and put it back in the\npaper tray, so that ";
  }
  // The page that meets the first sheet fed: of pages 1 to 6, page 2 goes on the back of page 1 in
  // normal order, and page 6 on the back of page 5 in reverse.
  const std::size_t first_even =
      order == EvenPageOrder::reverse ? pages.even.back() : pages.even.front();
  text += page(first_even) + ", printed first, goes on the back of " + page(first_even - 1) +
          ".\nPress Enter to print the even pages" + of_asked(pages) + " (" + sheets(even_sheets) +
          "), or n to stop: ";
  // No line end follows, so that the answer is typed on the same line; the caller has to flush.
  return text;
}

// Counts the backs, not the stack: five pages give "2 sheets" here after "3 sheets" for the odd
// pass.
std::string even_pass_text(const PassPages& pages) {
  return "varlosk-print: printing the even pages" + of_asked(pages) + ", " +
         sheets(pages.even.size()) + "\n";
}

} // namespace varlosk::print
