/*
 * Prints a document on both sides in two passes: varlosk splits it in a work directory, the odd
 * pages go to lp, the user puts the stack back, and the even pages follow. run_job takes the steps
 * in that order and passes a shared PrintJob along. Each child's output goes through
 * run_with_output into a file of the work directory and is read back from there. A nonzero status
 * from varlosk or lp is not reported once a stop signal has come, since print_both_sides tells of
 * the stop at the end.
 */
#include "print/print_run.h"

#include "print/characters.h"
#include "print/media_size.h"
#include "print/page_layout.h"
#include "print/page_list.h"
#include "print/posix/child_process.h"
#include "print/posix/document_input.h"
#include "print/posix/named_character_set.h"
#include "print/posix/output_file.h"
#include "print/posix/program_location.h"
#include "print/posix/stop_signals.h"
#include "print/posix/turn_over_answer.h"
#include "print/posix/work_directory.h"
#include "print/print_messages.h"
#include "print/sheets.h"
#include "print/split_result.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace varlosk::print {

namespace {

constexpr int failure_status = 1;
constexpr int input_past_end = 62;

// One run's surroundings: what was asked, where it works, where it reports, and the job
// that went to the printer while a stop signal waited.
struct PrintJob {
  // The references must outlive the job: print_both_sides keeps the directory and the signals
  // alive until run_job is back.
  const PrintRequest& request;
  const WorkDirectory& work;
  const StopSignals& signals;
  std::ostream& out;
  std::ostream& err;
  // Filled by print_pass when lp took a pass although a stop signal had come; print_both_sides
  // puts it into its closing message. Empty when there is no such job to tell of.
  std::string sent_while_stopping;
};

// What varlosk made of the document.
struct SplitDocument {
  // The pages that document_pages cuts are views into these two strings, so they must stay
  // unchanged while run_job builds its sheets.
  std::string odd;
  std::string even;
  std::vector<std::size_t> page_lines;
  bool last_page_ended = false;
  // Whether varlosk split it whole (split_is_complete).
  bool complete = false;
};

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The words of a child's output, each as whitespace ends it.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> found;
  std::size_t start = 0;
  // After a last word with no blank behind it, end is npos: substr takes the rest, and the next
  // search, from npos, finds nothing and ends the loop.
  while ((start = text.find_first_not_of(" \t\n", start)) != std::string_view::npos) {
    const auto end = text.find_first_of(" \t\n", start);
    found.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return found;
}

// What a child wrote to its standard output in the work directory; its status.
int run_with_output(const PrintJob& job, ChildSetUp set_up, const std::string& name,
                    std::string& output, std::string& start_failure) {
  const std::string path = job.work.file(name);
  ChildEnd end;
  {
    OutputFile file(path);
    set_up.standard_output = file.descriptor();
    if (file.descriptor() == -1) {
      // Callers take -1 as "never ran" and print start_failure as the reason.
      start_failure = "cannot make " + path;
      return -1;
    }
    end = run_child(set_up);
  }
  start_failure = end.start_failure;
  read_whole_file(path, output);
  return end.status;
}

// The media value of the destination's defaults, as lpoptions lists them; empty when it
// names none.
std::string default_media(PrintJob& job) {
  std::vector<std::string> arguments{"lpoptions"};
  if (!job.request.destination.empty()) {
    arguments.insert(arguments.end(), {"-p", job.request.destination});
  }
  std::string options;
  std::string failure;
  ChildSetUp set_up;
  set_up.arguments = arguments;
  if (run_with_output(job, set_up, "lpoptions.txt", options, failure) != 0) {
    return {};
  }
  for (const std::string& word : words(options)) {
    // The first media= wins: "copies=1 media=a4 sides=one-sided" gives a4, the six characters of
    // "media=" being cut off.
    if (word.starts_with("media=")) {
      return word.substr(6);
    }
  }
  return {};
}

// The user's media comes before the queue's default, and a name that media_size gives no size for
// falls back on letter_or_a4. The size found here serves the layout only: print_pass names a media
// to lp just when the user did.
MediaSize chosen_media(PrintJob& job) {
  const std::string media = job.request.media.empty() ? default_media(job) : job.request.media;
  return media_size(media).value_or(letter_or_a4);
}

// Runs varlosk on the document in the work directory; its status, or none when it could
// not be run at all or left nothing to print (said on err).
std::optional<int> split(PrintJob& job, SplitDocument& split) {
  const std::string varlosk = find_varlosk();
  if (varlosk.empty()) {
    std::string places;
    const std::vector<std::string> looked = varlosk_places();
    for (std::size_t index = 0; index < looked.size(); ++index) {
      places += index == 0 ? "" : index + 1 == looked.size() ? " and " : ", ";
      places += looked[index];
    }
    job.err << "varlosk-print: cannot find varlosk (looked at " << places << ")\n";
    return std::nullopt;
  }
  DocumentInput document(job.request.document);
  if (document.descriptor() == -1) {
    job.err << "varlosk-print: unable to access \"" << job.request.document << "\" - "
            << document.failure() << "\n";
    return std::nullopt;
  }
  if (!document.prepare(job.work.file("DOCUMENT.TXT"))) {
    job.err << "varlosk-print: cannot read \"" << job.request.document << "\" - "
            << document.failure() << "\n";
    return std::nullopt;
  }
  split.page_lines = document.page_lines();
  std::string transcript;
  std::string start_failure;
  // The document comes in as standard input, so that no name rule stands between the
  // user's file and varlosk; varlosk reads a regular file there as the file itself.
  ChildSetUp set_up;
  set_up.arguments = {varlosk, "/dev/stdin"};
  set_up.directory = job.work.path();
  set_up.standard_input = document.descriptor();
  const int status = run_with_output(job, set_up, "transcript.txt", transcript, start_failure);
  if (status == -1) {
    job.err << "varlosk-print: cannot run " << varlosk << ": " << start_failure << "\n";
    return std::nullopt;
  }
  // A page file that cannot be opened leaves its string empty. That needs no message here: run_job
  // finds too few lines in it through document_pages and prints nothing.
  read_whole_file(job.work.file("ODD.TXT"), split.odd);
  read_whole_file(job.work.file("EVEN.TXT"), split.even);
  split.last_page_ended = document.last_page_ended();
  split.complete = split_is_complete(status, split.page_lines.size(), split.last_page_ended);
  if (!split.complete && job.signals.received() == 0) {
    job.err << "varlosk-print: varlosk could not split \"" << job.request.document << "\" (status "
            << status << "): " << report_line(transcript) << "\n";
    if (status == input_past_end) {
      job.err << "varlosk-print: its last page has no form feed, or lines follow its last "
                 "form feed; nothing was printed\n";
    } else {
      job.err << "varlosk-print: nothing was printed\n";
    }
  }
  return status;
}

// The job's name in lp's answer ("request id is office-12 (1 file(s))"), or empty.
std::string job_name(const std::string& lp_output) {
  const std::vector<std::string> said = words(lp_output);
  // Adding 3 to the index, rather than taking it from the size, keeps a short answer from wrapping
  // below zero. In "request id is office-12 (1 file(s))" index 0 matches and said[3], office-12,
  // is the name.
  for (std::size_t index = 0; index + 3 < said.size(); ++index) {
    if (said[index] == "request" && said[index + 1] == "id" && said[index + 2] == "is") {
      return said[index + 3];
    }
  }
  return {};
}

// Sends one pass's sheets to lp; lp's status, 0 when it took the job.
int print_pass(PrintJob& job, const std::vector<Sheet>& sheets, const std::string& pass,
               const PageLayout& layout) {
  const std::string copy = job.work.file(pass + ".txt");
  if (!write_new_file(copy, filter_text(sheets))) {
    job.err << "varlosk-print: cannot write " << copy << "\n";
    return failure_status;
  }
  std::vector<std::string> arguments{"lp"};
  if (!job.request.destination.empty()) {
    arguments.insert(arguments.end(), {"-d", job.request.destination});
  }
  if (!job.request.media.empty()) {
    arguments.insert(arguments.end(), {"-o", "media=" + job.request.media});
  }
  arguments.insert(arguments.end(),
                   {"-t", base_name(job.request.document) + " (" + pass + " pages)"});
  for (const std::string& value : lp_option_values(layout)) {
    arguments.insert(arguments.end(), {"-o", value});
  }
  // The -- ends lp's options, so the path after it is not read as one.
  arguments.insert(arguments.end(), {"--", copy});
  job.out.flush();
  std::string answer;
  std::string start_failure;
  // In a process group of its own, lp sends the whole job even when Ctrl-C comes meanwhile;
  // the stop then says that the job went.
  ChildSetUp set_up;
  set_up.arguments = arguments;
  set_up.process_group = ProcessGroup::own;
  const int status = run_with_output(job, set_up, "lp-" + pass + ".txt", answer, start_failure);
  if (status == -1) {
    job.err << "varlosk-print: cannot run lp: " << start_failure << "\n";
    return failure_status;
  }
  job.out << answer;
  // The job went although a stop had come, and the closing message has to say so, or the user
  // would not expect those pages. Without a name in lp's answer the message leaves out the "as
  // job" part.
  if (status == 0 && job.signals.received() != 0) {
    const std::string name = job_name(answer);
    job.sent_while_stopping =
        "the " + pass + " pages had gone to the printer" + (name.empty() ? "" : " as job " + name);
  }
  if (status != 0 && job.signals.received() == 0) {
    job.err << "varlosk-print: lp failed (status " << status << ") printing the " << pass
            << " pages\n";
  }
  return status;
}

// The character set the page files are read in without -o charset: UTF-8 when they are
// UTF-8, else the PC's code page.
std::unique_ptr<CharacterSet> guessed_character_set(const SplitDocument& split) {
  // One character set serves the whole document, so both files must pass: a single page file that
  // is not UTF-8 puts the other on code page 437 too.
  return is_utf8_page_file(split.odd) && is_utf8_page_file(split.even)
             ? utf8_character_set()
             : code_page_437_character_set();
}

// The first of the longest sheets, its page number and lines.
std::pair<std::size_t, std::size_t> longest_sheet(const std::vector<Sheet>& sheets,
                                                  const std::vector<std::size_t>& pages) {
  // pages runs parallel to sheets. The strict comparison keeps the first of equals: 50, 66 and 66
  // lines on pages 1, 3 and 5 give {3, 66}. No sheets, or only empty ones, give {0, 0}.
  std::pair<std::size_t, std::size_t> longest{0, 0};
  for (std::size_t index = 0; index < sheets.size(); ++index) {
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

// Returns the exit status, 0 only when lp took each pass that had pages. The checks return early,
// so nothing is printed before the document is split whole, matched against its page files and
// laid out.
int run_job(PrintJob& job) {
  // A character set that cannot be had is told before anything is split.
  std::unique_ptr<CharacterSet> character_set;
  if (!job.request.character_set.empty()) {
    std::string failure;
    character_set = named_character_set(job.request.character_set, failure);
    if (!character_set) {
      job.err << "varlosk-print: " << failure << "\n";
      return failure_status;
    }
  }
  SplitDocument document;
  const std::optional<int> varlosk_status = split(job, document);
  if (job.signals.received() != 0 || !varlosk_status) {
    return failure_status;
  }
  // This status is not 0, as split_is_complete takes 0 for a complete split.
  if (!document.complete) {
    return *varlosk_status;
  }
  const std::size_t page_count = document.page_lines.size();
  const std::optional<std::vector<std::string_view>> pages =
      document_pages(document.odd, document.even, document.page_lines);
  // last_page_ended is asked here as well, because a status of 0 makes a split complete without
  // it.
  if (!pages || !document.last_page_ended) {
    job.err << "varlosk-print: the page files do not hold the pages of \"" << job.request.document
            << "\" (was it changed while it was read?); nothing was printed\n";
    return failure_status;
  }
  const std::vector<std::size_t> sheets = sheets_asked(job.request.pages, page_count);
  if (sheets.empty()) {
    job.err << "varlosk-print: \"" << job.request.document << "\" has no page of that list (it has "
            << page_count << (page_count == 1 ? " page)\n" : " pages)\n");
    return failure_status;
  }
  PassPages passes;
  if (!job.request.pages.empty()) {
    passes.asked = pages_of_sheets(sheets, page_count);
  }
  for (std::size_t sheet : sheets) {
    // Sheet n carries pages 2n - 1 and 2n. Of 5 pages, sheets 1 to 3 give the odd pages 1, 3 and 5
    // and the even pages 2 and 4; there is no page 6, so sheet 3 gets no back.
    passes.odd.push_back(2 * sheet - 1);
    if (2 * sheet <= page_count) {
      passes.even.push_back(2 * sheet);
    }
  }
  if (!character_set) {
    character_set = guessed_character_set(document);
  }
  std::vector<Sheet> fronts;
  std::vector<Sheet> backs;
  for (std::size_t page : passes.odd) {
    // Pages count from 1 here and from 0 in page_sheet. It is given all the pages, since a sheet's
    // first line may come from the end of the page before, which stands in the other page file.
    fronts.push_back(page_sheet(*pages, page - 1, *character_set));
  }
  for (std::size_t page : passes.even) {
    backs.push_back(page_sheet(*pages, page - 1, *character_set));
  }

  // One layout for both passes, so that each back matches its front.
  const MediaSize media = chosen_media(job);
  const auto [front_page, front_lines] = longest_sheet(fronts, passes.odd);
  const auto [back_page, back_lines] = longest_sheet(backs, passes.even);
  const bool front_longest = front_lines >= back_lines;
  const std::size_t lines = std::max(front_lines, back_lines);
  const PageLayout layout =
      layout_for(std::max(widest_line(fronts), widest_line(backs)), lines, media);
  if (lines > lines_at_ten_to_the_inch(media)) {
    job.out << "varlosk-print: page " << (front_longest ? front_page : back_page) << " has "
            << lines << " lines: they print at " << decimal(layout.lpi_hundredths)
            << " lines to the inch\n";
  }

  job.out << odd_pass_text(passes);
  if (const int status = print_pass(job, fronts, "odd", layout); status != 0) {
    return status;
  }
  if (job.signals.received() != 0) {
    return failure_status;
  }
  // Without backs, only the document's last page was printed, alone on its sheet, so page_count is
  // also that page's number.
  if (backs.empty()) {
    if (page_count == 1) {
      job.out << "varlosk-print: the document has one page: there are no even pages to print\n";
    } else {
      job.out << "varlosk-print: page " << page_count
              << " is the document's last: there is no even page to print\n";
    }
    return 0;
  }
  job.out << turn_over_text(passes, job.request.even_page_order);
  // Unflushed, the question could stay in the buffer while the program waits for its answer.
  job.out.flush();
  const TurnOverReply reply = wait_for_turn_over(job.signals);
  // An answer that was not typed on the terminal leaves no line end after the question, so one is
  // written here. For a stop signal print_both_sides writes it.
  if (!reply.from_terminal && reply.answer != TurnOverAnswer::stopped) {
    job.out << "\n";
  }
  // The odd pages are out by now, so the messages speak of the even ones alone. The stopped case
  // is silent because print_both_sides reports it.
  switch (reply.answer) {
  case TurnOverAnswer::print:
    break;
  case TurnOverAnswer::stop:
    job.err << "varlosk-print: stopped; the even pages were not printed\n";
    return failure_status;
  case TurnOverAnswer::no_answer:
    job.err << "varlosk-print: no answer; the even pages were not printed\n"
            << "varlosk-print: run it on a terminal to be asked; -P "
            << pages_of_sheets(sheets, page_count) << " prints these sheets again\n";
    return failure_status;
  case TurnOverAnswer::stopped:
    return failure_status;
  }
  if (job.request.even_page_order == EvenPageOrder::reverse) {
    // Backs for pages 2, 4 and 6 go out as 6, 4, 2. Only the sheets turn round: passes.even keeps
    // the document's order, and the layout holds for them in either order.
    std::reverse(backs.begin(), backs.end());
  }
  job.out << even_pass_text(passes);
  return print_pass(job, backs, "even", layout);
}

} // namespace

int print_both_sides(const PrintRequest& request, std::ostream& out, std::ostream& err) {
  const StopSignals signals;
  WorkDirectory work;
  if (work.path().empty()) {
    err << "varlosk-print: " << work.failure() << "\n";
    return failure_status;
  }
  PrintJob job{request, work, signals, out, err, {}};
  const int status = run_job(job);
  // The work directory goes, and both streams are flushed, before end_by is called, so that
  // nothing is left behind or unsaid if it does not return.
  work.remove();
  if (const int signal_number = signals.received(); signal_number != 0) {
    out << "\n";
    out.flush();
    err << "varlosk-print: stopped; "
        << (job.sent_while_stopping.empty() ? "" : job.sent_while_stopping + "; ")
        << "nothing more was printed\n";
    err.flush();
    signals.end_by(signal_number);
  }
  return status;
}

} // namespace varlosk::print
