/*
 * Carries out one print run. print_on_windows sets up the stop handler, the printer and the work
 * folder, and hands print_document a host that does the platform's part: splitting the document
 * with varlosk.exe, printing a pass and waiting for the answer. Afterwards the folder is removed,
 * and only then is a waiting stop handler released.
 */
#include "print/windows/spooler_print_run.h"

#include "print/print_job.h"
#include "print/whole_file.h"
#include "print/windows/code_page_character_set.h"
#include "print/windows/console_answer.h"
#include "print/windows/document_copy.h"
#include "print/windows/gdi_pass.h"
#include "print/windows/varlosk_process.h"
#include "print/windows/wide_text.h"
#include "print/windows/work_directory.h"

#include <filesystem>

namespace varlosk::print::windows {

namespace {

// The name of the document the user gave, without its folder, for the job's title.
std::string base_name(const std::string& path) {
  // Both kinds of slash and the drive's colon end the folder part: "C:\docs\a.txt" and "C:a.txt"
  // both give "a.txt".
  const auto slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds references only, so the request, folder, stop, printer and stream must outlive it;
// print_on_windows declares its own before the host.
class SpoolerPrintHost final : public PrintHost {
public:
  SpoolerPrintHost(const PrintRequest& request, const WorkDirectory& work, const ConsoleStop& stop,
                   SpoolerPrinter& printer, std::ostream& err)
      : request_(request), work_(work), stop_(stop), printer_(printer), err_(err) {}

  std::unique_ptr<CharacterSet> named_character_set(const std::string& name,
                                                    std::string& failure) override {
    return code_page_character_set(name, failure);
  }

  std::optional<SplitDocument> split() override {
    const std::filesystem::path varlosk = varlosk_beside_this_program();
    // Checked before the copy, so that a missing program is reported without reading the document.
    if (GetFileAttributesW(varlosk.c_str()) == INVALID_FILE_ATTRIBUTES) {
      err_ << "varlosk-print: cannot find varlosk.exe (looked at " << utf8(varlosk.wstring())
           << ")\n";
      return std::nullopt;
    }
    const DocumentCopy copy =
        copy_document(wide(request_.document), work_.path() / L"DOCUMENT.TXT");
    if (!copy.failure.empty()) {
      err_ << "varlosk-print: " << (copy.not_opened ? "unable to access" : "cannot read") << " \""
           << request_.document << "\" - " << copy.failure << "\n";
      return std::nullopt;
    }
    const VarloskRun run =
        run_varlosk(varlosk, L"DOCUMENT.TXT", work_.path(), work_.path() / L"TRANSCRIPT.TXT");
    // No status means that the program did not start. An exit status other than 0 is no failure
    // here: it travels on in the result with the transcript.
    if (!run.status) {
      err_ << "varlosk-print: cannot run " << utf8(varlosk.wstring()) << ": " << run.failure
           << "\n";
      return std::nullopt;
    }
    SplitDocument split;
    split.page_lines = copy.page_lines;
    split.last_page_ended = copy.last_page_ended;
    split.status = *run.status;
    // The child ran with the work folder as its current directory, so its output files are looked
    // for there.
    read_whole_file(work_.path() / L"TRANSCRIPT.TXT", split.transcript);
    read_whole_file(work_.path() / L"ODD.TXT", split.odd);
    read_whole_file(work_.path() / L"EVEN.TXT", split.even);
    return split;
  }

  Paper paper() override { return printer_.paper(); }

  int print_pass(const std::vector<Sheet>& sheets, std::string_view pass,
                 const PageLayout& layout) override {
    const std::string failure =
        printer_.print(sheets, pass_title(base_name(request_.document), pass), layout,
                       [this] { return stop_.asked(); });
    // Also empty when a stop cancelled the job: the pass then returns 0, and stopping() tells the
    // difference.
    if (failure.empty()) {
      return 0;
    }
    err_ << "varlosk-print: " << failure << "\n"
         << "varlosk-print: the " << pass << " pages were not printed on \"" << printer_.name()
         << "\"\n";
    return failure_status;
  }

  // The qualified name is needed, as the member hides the free function of the same name.
  TurnOverReply wait_for_turn_over() override { return windows::wait_for_turn_over(stop_); }
  [[nodiscard]] bool stopping() const override { return stop_.asked(); }
  [[nodiscard]] std::string page_list_option(const std::string& pages) const override {
    return "/P:" + pages;
  }
  [[nodiscard]] std::string where_asked() const override { return "in a console window"; }

private:
  const PrintRequest& request_;
  const WorkDirectory& work_;
  const ConsoleStop& stop_;
  SpoolerPrinter& printer_;
  std::ostream& err_;
};

} // namespace

int print_on_windows(const PrintRequest& request, std::ostream& out, std::ostream& err) {
  // Declared first and so destroyed last: on the early returns too, its destructor releases a
  // waiting handler only after the printer and the folder are done with.
  const ConsoleStop stop;
  // The printer is asked for first: without one there is nothing to split the document for.
  SpoolerPrinter printer(request.destination);
  if (!printer.failure().empty()) {
    err << "varlosk-print: " << printer.failure() << "\n";
    return failure_status;
  }
  WorkDirectory work;
  if (work.path().empty()) {
    err << "varlosk-print: " << work.failure() << "\n";
    return failure_status;
  }
  SpoolerPrintHost host(request, work, stop, printer, err);
  const int status = print_document(request, host, out, err);
  // The order matters: when the console closes, Windows may end the process as soon as the handler
  // returns, and the signal below lets it return.
  work.remove();
  stop.cleaned_up_after_stop();
  // A stop outweighs the status of print_document, even one of success.
  if (stop.asked()) {
    tell_stopped(out, err, {});
    return failure_status;
  }
  return status;
}

} // namespace varlosk::print::windows
