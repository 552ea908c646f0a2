#include "print/posix/print_run.h"

#include "print/media_size.h"
#include "print/posix/captured_output.h"
#include "print/posix/child_run.h"
#include "print/posix/document_input.h"
#include "print/posix/named_character_set.h"
#include "print/posix/program_location.h"
#include "print/posix/stop_signals.h"
#include "print/posix/turn_over_answer.h"
#include "print/posix/work_directory.h"
#include "print/print_job.h"
#include "print/whole_file.h"

#include <memory>
#include <optional>

namespace varlosk::print {

namespace {

// One run's surroundings: what was asked, where it works, where it reports, and the job
// that went to the printer while a stop signal waited.
struct PrintJob {
  const PrintRequest& request;
  const WorkDirectory& work;
  const StopSignals& signals;
  std::ostream& out;
  std::ostream& err;
  std::string sent_while_stopping;
};

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The words of a child's output, each as whitespace ends it.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> found;
  std::size_t start = 0;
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
    CapturedOutput file(path);
    set_up.standard_output = file.descriptor();
    if (file.descriptor() == -1) {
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
    if (word.starts_with("media=")) {
      return word.substr(6);
    }
  }
  return {};
}

MediaSize chosen_media(PrintJob& job) {
  const std::string media = job.request.media.empty() ? default_media(job) : job.request.media;
  return media_size(media).value_or(letter_or_a4);
}

// Runs varlosk on the document in the work directory; none when it could not be run at
// all or the document could not be read (said on err).
std::optional<SplitDocument> split(PrintJob& job) {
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
  SplitDocument split;
  split.page_lines = document.page_lines();
  split.last_page_ended = document.last_page_ended();
  std::string start_failure;
  // The document comes in as standard input, so that no name rule stands between the
  // user's file and varlosk; varlosk reads a regular file there as the file itself.
  ChildSetUp set_up;
  set_up.arguments = {varlosk, "/dev/stdin"};
  set_up.directory = job.work.path();
  set_up.standard_input = document.descriptor();
  split.status = run_with_output(job, set_up, "transcript.txt", split.transcript, start_failure);
  if (split.status == -1) {
    job.err << "varlosk-print: cannot run " << varlosk << ": " << start_failure << "\n";
    return std::nullopt;
  }
  read_whole_file(job.work.file("ODD.TXT"), split.odd);
  read_whole_file(job.work.file("EVEN.TXT"), split.even);
  return split;
}

// The job's name in lp's answer ("request id is office-12 (1 file(s))"), or empty.
std::string job_name(const std::string& lp_output) {
  const std::vector<std::string> said = words(lp_output);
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
  arguments.insert(arguments.end(), {"-t", pass_title(base_name(job.request.document), pass)});
  for (const std::string& value : lp_option_values(layout)) {
    arguments.insert(arguments.end(), {"-o", value});
  }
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

// Printing through lp, the question asked on the terminal.
class LpPrintHost final : public PrintHost {
public:
  explicit LpPrintHost(PrintJob& job) : job_(job) {}

  std::unique_ptr<CharacterSet> named_character_set(const std::string& name,
                                                    std::string& failure) override {
    return print::named_character_set(name, failure);
  }
  std::optional<SplitDocument> split() override { return print::split(job_); }
  Paper paper() override { return Paper{chosen_media(job_)}; }
  int print_pass(const std::vector<Sheet>& sheets, std::string_view pass,
                 const PageLayout& layout) override {
    return print::print_pass(job_, sheets, std::string(pass), layout);
  }
  TurnOverReply wait_for_turn_over() override { return print::wait_for_turn_over(job_.signals); }
  [[nodiscard]] bool stopping() const override { return job_.signals.received() != 0; }
  [[nodiscard]] std::string page_list_option(const std::string& pages) const override {
    return "-P " + pages;
  }
  [[nodiscard]] std::string where_asked() const override { return "on a terminal"; }

private:
  PrintJob& job_;
};

} // namespace

int print_both_sides(const PrintRequest& request, std::ostream& out, std::ostream& err) {
  const StopSignals signals;
  WorkDirectory work;
  if (work.path().empty()) {
    err << "varlosk-print: " << work.failure() << "\n";
    return failure_status;
  }
  PrintJob job{request, work, signals, out, err, {}};
  LpPrintHost host(job);
  const int status = print_document(request, host, out, err);
  work.remove();
  if (const int signal_number = signals.received(); signal_number != 0) {
    tell_stopped(out, err, job.sent_while_stopping);
    signals.end_by(signal_number);
  }
  return status;
}

} // namespace varlosk::print
