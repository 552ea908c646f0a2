#pragma once

// A print system of the test's own: cupsd started by the test, with its configuration,
// spool and Unix socket in a scratch directory, and queues of the Generic PDF printer
// that write each job's PDF to a file there. Programs reach it through CUPS_SERVER; the
// machine's own print system is never asked.

#include "support/command_run.h"
#include "support/scratch_directory.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace varlosk::testing {

class PrivateCupsd {
public:
  PrivateCupsd();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Why the print system could not start; empty once it runs.
  [[nodiscard]] const std::string& failure() const { return failure_; }

  // The settings that send lp, lpstat and lpoptions to this print system, with a home
  // directory of their own.
  [[nodiscard]] std::vector<std::string> environment() const;

  // Adds an enabled queue of the Generic PDF printer whose paper is `default_media` (an
  // IPP media name) and, for programs that read the printer's PPD as wine does,
  // `page_size` (its PageSize: "A4", "Letter"); the error's text, or empty.
  std::string add_queue(const std::string& queue, const std::string& default_media,
                        const std::string& page_size = {});
  // Makes `queue` this print system's default destination, for lp without -d; the error's
  // text, or empty.
  std::string make_default(const std::string& queue);

  // Waits until the next job of `queue` has ended, as the print system reports it, with no
  // other job after it; the PDF it wrote, which is removed so that the next job's is told
  // apart. None at the deadline, or when more than one job ended or a later one started
  // since the last PDF taken: their PDFs share one file. output_failure() tells which.
  std::optional<std::string> take_output(const std::string& queue,
                                         std::chrono::seconds deadline = std::chrono::seconds(180));

  // Why the last take_output() returned none; empty once one returns a PDF.
  [[nodiscard]] const std::string& output_failure() const { return output_failure_; }

  // The jobs of `queue` that have ended.
  [[nodiscard]] std::size_t completed_jobs(const std::string& queue) const;

  [[nodiscard]] const ScratchDirectory& scratch() const { return scratch_; }

private:
  void start();
  [[nodiscard]] std::string output_file(const std::string& queue) const;
  [[nodiscard]] bool has_active_jobs(const std::string& queue) const;

  ScratchDirectory scratch_;
  std::string failure_;
  std::string output_failure_;
  std::map<std::string, std::size_t> taken_jobs_; // the queue's jobs whose PDF was taken
  pid_t daemon_ = -1;
};

} // namespace varlosk::testing
