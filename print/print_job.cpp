/*
 * Takes a document from its split to two printed passes, leaving to the host what touches the
 * system. print_document first settles what can fail without using paper: the named character set,
 * the split, the match between page files and line counts, and the pages asked for. It then builds
 * the sheets of both passes, so that one layout can fit the longest page and widest line of
 * either, sends the fronts, asks the question and sends the backs. A stop is looked for after the
 * split, after the odd pass and in the answer.
 */
#include "print/print_job.h"

#include "print/page_list.h"
#include "print/print_messages.h"
#include "print/split_result.h"

#include <algorithm>
#include <cctype>

namespace varlosk::print {

namespace {

constexpr int input_past_end = 62;

// The character set the page files are read in when none is named: UTF-8 when they are
// UTF-8, else the PC's code page.
std::unique_ptr<CharacterSet> guessed_character_set(const SplitDocument& split) {
  return is_utf8_page_file(split.odd) && is_utf8_page_file(split.even)
             ? utf8_character_set()
             : code_page_437_character_set();
}

// The first of the longest sheets: its page number and lines.
std::pair<std::size_t, std::size_t> longest_sheet(const std::vector<Sheet>& sheets,
                                                  const std::vector<std::size_t>& pages) {
  std::pair<std::size_t, std::size_t> longest{0, 0};
  for (std::size_t index = 0; index < sheets.size(); ++index) {
    // Only a longer sheet replaces the one held, so the first of equals wins; with no sheets the
    // result stays page 0 with 0 lines.
    if (sheets[index].lines.size() > longest.second) {
      longest = {pages[index], sheets[index].lines.size()};
    }
  }
  return longest;
}

std::size_t widest_line(const std::vector<Sheet>& sheets) {
  std::size_t widest = 0;
  for (const Sheet& sheet : sheets) {
    for (const PrintedLine& line : sheet.lines) {
      widest = std::max(widest, line.columns);
    }
  }
  return widest;
}

// Says why a split that varlosk did not finish prints nothing.
void tell_incomplete_split(const PrintRequest& request, const SplitDocument& split,
                           std::ostream& err) {
  err << "varlosk-print: varlosk could not split \"" << request.document << "\" (status "
      << split.status << "): " << report_line(split.transcript) << "\n";
  if (split.status == input_past_end) {
    err << "varlosk-print: its last page has no form feed, or lines follow its last "
           "form feed; nothing was printed\n";
  } else {
    err << "varlosk-print: nothing was printed\n";
  }
}

std::vector<Sheet> sheets_of(const std::vector<std::string_view>& pages,
                             const std::vector<std::size_t>& numbers,
                             const CharacterSet& character_set) {
  std::vector<Sheet> sheets;
  for (std::size_t page : numbers) {
    // Page numbers count from 1, the pages vector from 0.
    sheets.push_back(page_sheet(pages, page - 1, character_set));
  }
  return sheets;
}

} // namespace

TurnOverAnswer answer_of_line(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return TurnOverAnswer::print;
  }
  // tolower is undefined for a negative char, hence the cast. "  No thanks" gives n and stops;
  // "yes" gives y and prints.
  const int letter = std::tolower(static_cast<unsigned char>(line[first]));
  return letter == 'n' || letter == 'q' ? TurnOverAnswer::stop : TurnOverAnswer::print;
}

void tell_stopped(std::ostream& out, std::ostream& err, const std::string& sent_while_stopping) {
  out << "\n";
  // Flushed before err is written, so that the line end comes out ahead of the message when both
  // go to one terminal.
  out.flush();
  err << "varlosk-print: stopped; "
      << (sent_while_stopping.empty() ? "" : sent_while_stopping + "; ")
      << "nothing more was printed\n";
  err.flush();
}

std::string pass_title(std::string_view document_name, std::string_view pass) {
  return std::string(document_name) + " (" + std::string(pass) + " pages)";
}

int print_document(const PrintRequest& request, PrintHost& host, std::ostream& out,
                   std::ostream& err) {
  // A character set that cannot be had is told before anything is split.
  std::unique_ptr<CharacterSet> character_set;
  // An empty name is no failure: the set is then guessed further down, once the split has given
  // page files to look at.
  if (!request.character_set.empty()) {
    std::string failure;
    character_set = host.named_character_set(request.character_set, failure);
    if (!character_set) {
      err << "varlosk-print: " << failure << "\n";
      return failure_status;
    }
  }
  const std::optional<SplitDocument> document = host.split();
  if (host.stopping() || !document) {
    return failure_status;
  }
  const std::size_t page_count = document->page_lines.size();
  if (!split_is_complete(document->status, page_count, document->last_page_ended)) {
    tell_incomplete_split(request, *document, err);
    return document->status;
  }
  const std::optional<std::vector<std::string_view>> pages =
      document_pages(document->odd, document->even, document->page_lines);
  if (!pages || !document->last_page_ended) {
    err << "varlosk-print: the page files do not hold the pages of \"" << request.document
        << "\" (was it changed while it was read?); nothing was printed\n";
    return failure_status;
  }
  // These are sheet numbers counted from 1, not pages: sheet 1 holds pages 1 and 2.
  const std::vector<std::size_t> sheets = sheets_asked(request.pages, page_count);
  if (sheets.empty()) {
    err << "varlosk-print: \"" << request.document << "\" has no page of that list (it has "
        << page_count << (page_count == 1 ? " page)\n" : " pages)\n");
    return failure_status;
  }
  PassPages passes;
  // Left empty when no list was given, which keeps " of ..." out of the pass messages.
  if (!request.pages.empty()) {
    passes.asked = pages_of_sheets(sheets, page_count);
  }
  // Sheet 3 carries pages 5 and 6. In a document of five pages it gives only page 5, so the even
  // pass can be one sheet shorter than the odd.
  for (std::size_t sheet : sheets) {
    passes.odd.push_back(2 * sheet - 1);
    if (2 * sheet <= page_count) {
      passes.even.push_back(2 * sheet);
    }
  }
  if (!character_set) {
    character_set = guessed_character_set(*document);
  }
  const std::vector<Sheet> fronts = sheets_of(*pages, passes.odd, *character_set);
  std::vector<Sheet> backs = sheets_of(*pages, passes.even, *character_set);

  // One layout for both passes, so that each back matches its front.
  const Paper paper = host.paper();
  const auto [front_page, front_lines] = longest_sheet(fronts, passes.odd);
  const auto [back_page, back_lines] = longest_sheet(backs, passes.even);
  const std::size_t lines = std::max(front_lines, back_lines);
  const PageLayout layout =
      layout_for(std::max(widest_line(fronts), widest_line(backs)), lines, paper);
  // Only a page too long for ten lines to the inch is announced. When the longest front and back
  // have equally many lines, the front's page is named.
  if (lines > lines_at_ten_to_the_inch(paper)) {
    out << "varlosk-print: page " << (front_lines >= back_lines ? front_page : back_page) << " has "
        << lines << " lines: they print at " << decimal(layout.lpi_hundredths)
        << " lines to the inch\n";
  }

  out << odd_pass_text(passes);
  if (const int status = host.print_pass(fronts, "odd", layout); status != 0) {
    return status;
  }
  // A stop during the odd pass must end the job here, before the user is asked to turn the stack
  // over.
  if (host.stopping()) {
    return failure_status;
  }
  // Only a last page with an odd number has no back, so this is a job of that one sheet, as when
  // page 7 of seven is asked for. Nothing is left to do, and that counts as success.
  if (backs.empty()) {
    if (page_count == 1) {
      out << "varlosk-print: the document has one page: there are no even pages to print\n";
    } else {
      out << "varlosk-print: page " << page_count
          << " is the document's last: there is no even page to print\n";
    }
    return 0;
  }
  out << turn_over_text(passes, request.even_page_order);
  // The question ends without a line end, so without the flush it could stay in the buffer while
  // the host waits.
  out.flush();
  const TurnOverReply reply = host.wait_for_turn_over();
  // A terminal has echoed the user's line end; otherwise the question's line is still open. For a
  // stop, tell_stopped writes the line end.
  if (!reply.from_terminal && reply.answer != TurnOverAnswer::stopped) {
    out << "\n";
  }
  switch (reply.answer) {
  case TurnOverAnswer::print:
    break;
  case TurnOverAnswer::stop:
    err << "varlosk-print: stopped; the even pages were not printed\n";
    return failure_status;
  case TurnOverAnswer::no_answer:
    // The list is worked out again because passes.asked is empty when the whole document was
    // printed, and the hint needs actual pages.
    err << "varlosk-print: no answer; the even pages were not printed\n"
        << "varlosk-print: run it " << host.where_asked() << " to be asked; "
        << host.page_list_option(pages_of_sheets(sheets, page_count))
        << " prints these sheets again\n";
    return failure_status;
  case TurnOverAnswer::stopped:
    return failure_status;
  }
  // Only the sheets are reversed. passes.even stays in document order, on which turn_over_text
  // relies to find the page printed first.
  if (request.even_page_order == EvenPageOrder::reverse) {
    std::reverse(backs.begin(), backs.end());
  }
  out << even_pass_text(passes);
  return host.print_pass(backs, "even", layout);
}

} // namespace varlosk::print
