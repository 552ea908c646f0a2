/*
 * Runs the whole job: varlosk splits the document inside a private directory, the two page files
 * are read back and measured, and lp is run once for each side with a wait for Enter in between.
 * The steps share a PrintJob of references to the request, the directory, the noted signals and
 * the two streams. Each step reports its own failure on err and passes a status up. A stop signal
 * is only noted along the way; the outermost function removes the directory and then ends the
 * process by that signal.
 */
#include "print/print_run.h"

#include "print/media_size.h"
#include "print/page_file.h"
#include "print/page_layout.h"
#include "print/posix/child_process.h"
#include "print/posix/document_input.h"
#include "print/posix/output_file.h"
#include "print/posix/program_location.h"
#include "print/posix/stop_signals.h"
#include "print/posix/work_directory.h"
#include "print/print_messages.h"
#include "print/split_result.h"

#include <algorithm>
#include <optional>

namespace varlosk::print {

namespace {

constexpr int failure_status = 1;

// One run's surroundings: what was asked, where it works, where it reports.
struct PrintJob {
  // References only: the objects behind them have to outlive run_job.
  const PrintRequest& request;
  const WorkDirectory& work;
  const StopSignals& signals;
  std::ostream& out;
  std::ostream& err;
};

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The media value of the destination's defaults, as lpoptions lists them; empty when it
// names none.
std::string default_media(const PrintJob& job) {
  std::vector<std::string> arguments{"lpoptions"};
  if (!job.request.destination.empty()) {
    arguments.insert(arguments.end(), {"-p", job.request.destination});
  }
  const std::string listing = job.work.file("lpoptions.txt");
  std::string options;
  {
    OutputFile output(listing);
    // lpoptions writes straight to the descriptor, so its text is in the file once run_child
    // returns, before output is closed. A failure at any of the three steps counts as no default
    // media.
    if (output.descriptor() == -1 ||
        run_child({arguments, {}, -1, output.descriptor()}).status != 0 ||
        !read_whole_file(listing, options)) {
      return {};
    }
  }
  std::size_t start = 0;
  while (start < options.size()) {
    // Options end at a blank or a newline: "copies=1 media=A4 sides=one-sided" gives A4.
    auto end = options.find_first_of(" \n", start);
    if (end == std::string::npos) {
      end = options.size();
    }
    const std::string word = options.substr(start, end - start);
    if (word.starts_with("media=")) {
      return word.substr(6);
    }
    start = end + 1;
  }
  return {};
}

MediaSize chosen_media(const PrintJob& job) {
  // lpoptions is run only when the user named no media.
  const std::string media = job.request.media.empty() ? default_media(job) : job.request.media;
  // A size that media_size gives no value for affects the layout alone; lp still gets the user's
  // own word.
  return media_size(media).value_or(letter_or_a4);
}

// Runs varlosk on the document in the work directory; its status, or none when it could
// not be run at all (said on err).
std::optional<int> split(const PrintJob& job, SplitPages& pages) {
  const std::string varlosk = find_varlosk();
  if (varlosk.empty()) {
    std::string places;
    for (const std::string& candidate : varlosk_candidates()) {
      places += (places.empty() ? "" : " or ") + candidate;
    }
    job.err << "varlosk-print: cannot find varlosk (looked for " << places << ")\n";
    return std::nullopt;
  }
  // Must stay open until run_child returns, since the child takes its standard input from this
  // descriptor.
  const DocumentInput document(job.request.document);
  if (document.descriptor() == -1) {
    job.err << "varlosk-print: unable to access \"" << job.request.document << "\" - "
            << document.failure() << "\n";
    return std::nullopt;
  }
  const std::string transcript_path = job.work.file("transcript.txt");
  ChildEnd end;
  {
    OutputFile transcript(transcript_path);
    // The document comes in as standard input, so that no name rule stands between the
    // user's file and varlosk; varlosk reads a regular file there as the file itself.
    end = run_child(
        {{varlosk, "/dev/stdin"}, job.work.path(), document.descriptor(), transcript.descriptor()});
  }
  if (end.status == -1) {
    job.err << "varlosk-print: cannot run " << varlosk << ": " << end.start_failure << "\n";
    return std::nullopt;
  }
  // A page file that cannot be opened leaves its string empty; the check below and the sheet count
  // then decide what that means.
  read_whole_file(job.work.file("ODD.TXT"), pages.odd);
  read_whole_file(job.work.file("EVEN.TXT"), pages.even);
  // After a stop signal there is no report: Ctrl-C at a terminal reaches varlosk too, and its
  // status then says nothing about the document.
  if (!split_is_complete(end.status, pages) && job.signals.received() == 0) {
    std::string transcript;
    read_whole_file(transcript_path, transcript);
    job.err << "varlosk-print: varlosk could not split \"" << job.request.document << "\" (status "
            << end.status << "): " << report_line(transcript) << "\n";
    if (end.status == 62) {
      job.err << "varlosk-print: its last page has no form feed, or lines follow its last "
                 "form feed; nothing was printed\n";
    } else {
      job.err << "varlosk-print: nothing was printed\n";
    }
  }
  return end.status;
}

// Sends one page file to lp; lp's status, 0 when it took the job.
int print_pass(const PrintJob& job, std::string_view page_file, std::string_view pass,
               const PageLayout& layout, EvenPageOrder order) {
  const std::string copy = job.work.file(std::string(pass) + ".txt");
  if (!write_new_file(copy, printed_part(page_file))) {
    job.err << "varlosk-print: cannot write " << copy << "\n";
    return failure_status;
  }
  std::vector<std::string> arguments{"lp"};
  if (!job.request.destination.empty()) {
    arguments.insert(arguments.end(), {"-d", job.request.destination});
  }
  // Only media the user asked for is passed on. A default found through lpoptions serves the
  // layout, and lp applies the queue's own.
  if (!job.request.media.empty()) {
    arguments.insert(arguments.end(), {"-o", "media=" + job.request.media});
  }
  arguments.insert(arguments.end(),
                   {"-t", base_name(job.request.document) + " (" + std::string(pass) + " pages)"});
  for (const std::string& value : lp_option_values(layout)) {
    arguments.insert(arguments.end(), {"-o", value});
  }
  if (order == EvenPageOrder::reverse) {
    arguments.insert(arguments.end(), {"-o", "outputorder=reverse"});
  }
  arguments.insert(arguments.end(), {"--", copy});
  // lp shares varlosk-print's standard output, so text still buffered here could otherwise appear
  // after lp's.
  job.out.flush();
  const ChildEnd end = run_child({arguments, {}, -1, -1});
  if (end.status == -1) {
    job.err << "varlosk-print: cannot run lp: " << end.start_failure << "\n";
    return failure_status;
  }
  if (end.status != 0 && job.signals.received() == 0) {
    job.err << "varlosk-print: lp failed (status " << end.status << ") printing the " << pass
            << " pages\n";
  }
  return end.status;
}

int run_job(const PrintJob& job) {
  SplitPages pages;
  const std::optional<int> varlosk_status = split(job, pages);
  // Checked before varlosk's status, because a stop can be what made the split fail. The value
  // returned here does not become the exit status, as print_both_sides then ends by the signal.
  if (job.signals.received() != 0) {
    return failure_status;
  }
  if (!varlosk_status) {
    return failure_status;
  }
  // The status is not 0 here, since a split that ended with 0 counts as complete.
  if (!split_is_complete(*varlosk_status, pages)) {
    return *varlosk_status;
  }
  const SheetCount odd = count_sheets(printed_part(pages.odd));
  const SheetCount even = count_sheets(printed_part(pages.even));
  if (odd.sheets == 0) {
    job.err << "varlosk-print: \"" << job.request.document << "\" has no pages to print\n";
    return failure_status;
  }
  // One layout for both passes, so that each back matches its front.
  const PageLayout layout =
      layout_for(std::max(odd.longest_sheet, even.longest_sheet), chosen_media(job));

  job.out << odd_pass_text(odd.sheets);
  // The odd pages always go in normal order; the requested order applies to the even pass and to
  // the text that explains it.
  if (const int status = print_pass(job, pages.odd, "odd", layout, EvenPageOrder::normal);
      status != 0) {
    return status;
  }
  // Has to come before the turn-over text, which needs at least one even sheet.
  if (even.sheets == 0) {
    job.out << "varlosk-print: the document has one page: there are no even pages to print\n";
    return 0;
  }
  job.out << turn_over_text(odd.sheets, even.sheets, job.request.even_page_order);
  // The question does not end in a newline, so it is flushed before the wait.
  job.out.flush();
  switch (wait_for_enter(job.signals)) {
  case EnterAnswer::enter:
    // A terminal has already echoed the Enter; otherwise the line of the question is ended here.
    if (!input_is_terminal()) {
      job.out << "\n";
    }
    break;
  case EnterAnswer::end_of_input:
    job.out << "\n";
    job.err << "varlosk-print: no answer; the even pages were not printed\n";
    return failure_status;
  case EnterAnswer::stopped:
    return failure_status;
  }
  job.out << "varlosk-print: printing the even pages, " << even.sheets
          << (even.sheets == 1 ? " sheet\n" : " sheets\n");
  return print_pass(job, pages.even, "even", layout, job.request.even_page_order);
}

} // namespace

int print_both_sides(const PrintRequest& request, std::ostream& out, std::ostream& err) {
  // Made before the directory, so that signals are already noted when there is something to
  // remove. Destructors run in reverse order, so the directory also goes before the signals'
  // default actions return.
  const StopSignals signals;
  WorkDirectory work;
  if (work.path().empty()) {
    err << "varlosk-print: " << work.failure() << "\n";
    return failure_status;
  }
  const int status = run_job({request, work, signals, out, err});
  // Has to come before end_by, which ends the process without running the destructors of these
  // locals.
  work.remove();
  if (const int signal_number = signals.received(); signal_number != 0) {
    out << "\n";
    out.flush();
    err << "varlosk-print: stopped; nothing more was printed\n";
    err.flush();
    signals.end_by(signal_number);
  }
  return status;
}

} // namespace varlosk::print
