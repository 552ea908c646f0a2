/*
 * Runs a cupsd as a child process in a scratch directory and drives it with lpadmin and lpstat,
 * which find it through environment(). The constructor writes the configuration, starts the daemon
 * and polls until it answers; failure() has to be looked at before anything else is used. Each
 * queue writes all its jobs to one PDF file, so take_output() compares the number of ended jobs
 * with the number already taken to know whose PDF the file holds. The destructor ends the daemon.
 */
#include "support/private_cupsd.h"

#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace varlosk::testing {

namespace {

constexpr const char* generic_pdf_ppd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
// Every wait here uses this pause; the destructor's 100 rounds of it allow about 10 seconds.
constexpr std::chrono::milliseconds poll_interval{100};
// Limits, not timings: a loaded machine with two cores may take this long.
constexpr std::chrono::seconds cupsd_start_limit{60};

} // namespace

// A cupsd that cannot be launched or does not answer is told through failure(), not by an
// exception.
PrivateCupsd::PrivateCupsd() {
  start();
}

PrivateCupsd::~PrivateCupsd() {
  // The value is -1 when nothing was started or start() has already collected the ended child.
  // Passing -1 to kill would signal every process the user may signal.
  if (daemon_ <= 0) {
    return;
  }
  kill(daemon_, SIGTERM);
  for (int waited = 0; waited < 100; ++waited) {
    int wait_status = 0;
    if (waitpid(daemon_, &wait_status, WNOHANG) == daemon_) {
      return;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  // A daemon that ignores SIGTERM is killed, and the blocking wait collects it so that no zombie
  // stays. scratch_ is destroyed only after this body, when the daemon is gone.
  kill(daemon_, SIGKILL);
  waitpid(daemon_, nullptr, 0);
}

// The socket is the one named in the Listen line of cupsd.conf; the two must change together. The
// home directory of its own keeps the user's saved lpoptions out of the tests.
std::vector<std::string> PrivateCupsd::environment() const {
  return {"CUPS_SERVER=" + scratch_.file("cups.sock"), "HOME=" + scratch_.file("home")};
}

void PrivateCupsd::start() {
  for (const char* program : {"/usr/sbin/cupsd", generic_pdf_ppd}) {
    if (!std::filesystem::exists(program)) {
      failure_ = std::string(program) + " is not installed";
      return;
    }
  }
  // Run as root, cupsd runs its filters as the user lp, who must reach the spool.
  std::filesystem::permissions(scratch_.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
  // These match the paths in cups-files.conf below, with "output" for the queues' PDFs and "home"
  // for environment(). Creating spool/tmp creates the spool as well.
  for (const char* directory : {"spool/tmp", "cache", "state", "log", "output", "home"}) {
    std::filesystem::create_directories(scratch_.path() / directory);
  }
  std::filesystem::permissions(scratch_.path() / "output", std::filesystem::perms::all);
  const std::string root = scratch_.path().string();
  // Listening on the socket alone takes no network port, so several of these can run side by side.
  // With no authentication asked for, lpadmin works without a password prompt.
  scratch_.write("cupsd.conf", "Listen " + root +
                                   "/cups.sock\n"
                                   "LogLevel warn\n"
                                   "Browsing Off\n"
                                   "WebInterface No\n"
                                   "DefaultAuthType None\n"
                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                   "  </Limit>\n</Policy>\n");
  // FileDevice: as root, cupsd takes file: devices only when told so.
  scratch_.write("cups-files.conf", "ServerRoot " + root + "\n" + "RequestRoot " + root +
                                        "/spool\n" + "TempDir " + root + "/spool/tmp\n" +
                                        "CacheDir " + root + "/cache\n" + "StateDir " + root +
                                        "/state\n" + "ErrorLog " + root + "/log/error_log\n" +
                                        "AccessLog " + root + "/log/access_log\n" + "PageLog " +
                                        root + "/log/page_log\n" + "FileDevice Yes\n" +
                                        "ServerBin /usr/lib/cups\n" + "DataDir /usr/share/cups\n");
  const std::string configuration = scratch_.file("cupsd.conf");
  const std::string files = scratch_.file("cups-files.conf");
  const std::string log = scratch_.file("log/cupsd-output");
  CommandSetUp daemon;
  // -f keeps cupsd in the foreground, so daemon_ is the process that waitpid and kill must reach;
  // one that went into the background would leave only its ended parent here.
  daemon.command = {"/usr/sbin/cupsd", "-f", "-c", configuration, "-s", files};
  daemon.standard_output_path = log;
  daemon.error_with_output = true;
  try {
    daemon_ = start_command(daemon);
  } catch (const std::exception& failure) {
    failure_ = failure.what();
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + cupsd_start_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int wait_status = 0;
    if (waitpid(daemon_, &wait_status, WNOHANG) == daemon_) {
      // waitpid has already collected the child, so the number may be reused by another process;
      // clearing it keeps the destructor from signalling that one.
      daemon_ = -1;
      failure_ = "cupsd ended with status " + std::to_string(status_of(wait_status)) + ": " +
                 scratch_.read("log/cupsd-output").value_or("") +
                 scratch_.read("log/error_log").value_or("");
      return;
    }
    // The socket file may exist before the scheduler answers, so lpstat -r asks it as well.
    // Looking for the file first saves running lpstat in vain.
    if (scratch_.exists("cups.sock") && run_command({"lpstat", "-r"}, environment()).status == 0) {
      return;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  // daemon_ stays set here, so the destructor still ends the process that did not answer.
  failure_ = "cupsd did not answer within " + std::to_string(cupsd_start_limit.count()) + " s";
}

std::string PrivateCupsd::output_file(const std::string& queue) const {
  return scratch_.file("output/" + queue + ".pdf");
}

std::string PrivateCupsd::add_queue(const std::string& queue, const std::string& default_media,
                                    const std::string& page_size) {
  // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs,
  // before it would ask for encryption.
  std::vector<std::string> command{"lpadmin", "-p",
                                   queue,     "-E",
                                   "-v",      "file://" + output_file(queue),
                                   "-P",      generic_pdf_ppd,
                                   "-o",      "media-default=" + default_media};
  if (!page_size.empty()) {
    command.insert(command.end(), {"-o", "PageSize=" + page_size});
  }
  const CommandResult added = run_command(command, environment());
  return added.status == 0 ? std::string() : "lpadmin: " + added.output;
}

std::string PrivateCupsd::make_default(const std::string& queue) {
  const CommandResult made = run_command({"lpadmin", "-d", queue}, environment());
  return made.status == 0 ? std::string() : "lpadmin: " + made.output;
}

bool PrivateCupsd::has_active_jobs(const std::string& queue) const {
  const CommandResult jobs = run_command({"lpstat", "-o", queue}, environment());
  // A failed lpstat counts as a job still active, so take_output() goes on waiting rather than
  // reading a PDF that may be unfinished.
  return jobs.status != 0 || !jobs.output.empty();
}

std::optional<std::string> PrivateCupsd::take_output(const std::string& queue,
                                                     std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // A queue not seen before starts at 0, so jobs that ended before the first call count too. With
  // 2 taken, 3 ended means the file holds the third job's PDF, and 4 means that the fourth has
  // already written over it.
  std::size_t& taken = taken_jobs_[queue];
  // The file device's file is opened, and emptied, when a job starts printing, so it is only
  // whole once the print system reports the job as ended; a job that starts before the file
  // is read could empty it, which the second look at the queue catches.
  while (std::chrono::steady_clock::now() < end) {
    const std::size_t ended = completed_jobs(queue);
    if (ended > taken + 1) {
      output_failure_ = std::to_string(ended - taken) + " jobs of " + queue +
                        " ended since its last PDF was taken";
      return std::nullopt;
    }
    if (ended == taken + 1 && !has_active_jobs(queue)) {
      std::optional<std::string> pdf = scratch_.read("output/" + queue + ".pdf");
      if (has_active_jobs(queue) || completed_jobs(queue) != ended) {
        output_failure_ = "another job of " + queue + " started before the PDF of job " +
                          std::to_string(ended) + " was read";
        return std::nullopt;
      }
      if (!pdf.has_value()) {
        output_failure_ =
            "job " + std::to_string(ended) + " of " + queue + " ended but wrote no file";
        return std::nullopt;
      }
      std::filesystem::remove(output_file(queue));
      // The count moves on only when a PDF is returned; after a failure the next call judges from
      // the same count as before.
      taken = ended;
      output_failure_.clear();
      return pdf;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  output_failure_ =
      "no further job of " + queue + " ended within " + std::to_string(deadline.count()) + " s";
  return std::nullopt;
}

std::size_t PrivateCupsd::completed_jobs(const std::string& queue) const {
  const CommandResult jobs = run_command({"lpstat", "-W", "completed", "-o", queue}, environment());
  std::size_t count = 0;
  std::istringstream lines(jobs.output);
  for (std::string line; std::getline(lines, line);) {
    // lpstat names a job by its queue and number, such as "A4-12"; an error message does not start
    // that way and is not counted.
    count += line.starts_with(queue + "-") ? 1 : 0;
  }
  return count;
}

} // namespace varlosk::testing
