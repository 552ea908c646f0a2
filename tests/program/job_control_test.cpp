// The built program as a job of an interactive bash with job control on a tmux pane: in
// the background it never takes the terminal, a console run waits stopped for `fg` and
// then starts at the cursor, and `kill %1` ends a job that is stopped or blocked. Every
// row leaves the terminal's modes as it found them.

#include "support/scratch_directory.h"
#include "support/tmux_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varlosk::testing {
namespace {

const std::string document = "first\r\n\f\r\nsecond\r\n\f\r\n";
constexpr std::chrono::milliseconds poll_interval{20};

// The transcript of a run of `document` as the pane shows it, trailing blanks dropped.
const std::vector<std::string> transcript_rows = {
    "",
    "Varlosk",
    "Splits a paged text into ODD.TXT and EVEN.TXT for two-sided printing.",
    "",
    "Now processing DOC.TXT",
    "",
    ".",
    "Thank you.",
    "",
};

bool shows_row(const PaneState& state, const std::string& row) {
  return std::find(state.rows.begin(), state.rows.end(), row) != state.rows.end();
}

// The process state letter of `pid` ('T' stopped, 'S' sleeping); none once it is gone.
std::optional<char> process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return std::nullopt;
  }
  const std::size_t after_name = line.rfind(") ");
  if (after_name == std::string::npos || after_name + 2 >= line.size()) {
    return std::nullopt;
  }
  return line[after_name + 2];
}

bool is_the_program(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == "varlosk";
}

// The program running in `directory`; none while there is none.
std::optional<pid_t> program_in(const std::filesystem::path& directory) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stoi(name));
    std::error_code unreadable;
    if (is_the_program(pid) &&
        std::filesystem::read_symlink(entry.path() / "cwd", unreadable) == directory) {
      return pid;
    }
  }
  return std::nullopt;
}

// An interactive bash with job control in the scratch directory, the program on its path.
class JobShell {
public:
  explicit JobShell(const ScratchDirectory& work)
      : pane_({"bash", "--norc", "--noprofile", "-i"}, options(work)) {
    const PaneState ready = pane_.wait_until([](const PaneState& s) { return shows_row(s, "$"); });
    if (!shows_row(ready, "$")) {
      ADD_FAILURE() << "bash shows no prompt";
    }
  }

  ~JobShell() {
    // A job that a failed row left behind is not left to the machine.
    if (job_ > 0 && process_state(job_) && is_the_program(job_)) {
      kill(job_, SIGKILL);
      kill(job_, SIGCONT);
    }
  }

  JobShell(const JobShell&) = delete;
  JobShell& operator=(const JobShell&) = delete;

  void enter(const std::string& line) const { pane_.type(line + "\r"); }

  // Waits until a row of the pane is `row`; the pane then.
  PaneState wait_for_row(const std::string& row) const {
    return pane_.wait_until([&](const PaneState& s) { return shows_row(s, row); });
  }

  // Waits until a row of the pane is `row` and bash's next prompt stands below it, the
  // cursor after it; the pane then.
  PaneState wait_for_prompt_below(const std::string& row) const {
    return pane_.wait_until([&](const PaneState& s) {
      const auto found = std::find(s.rows.begin(), s.rows.end(), row);
      return found != s.rows.end() && found + 1 != s.rows.end() && found[1] == "$" &&
             s.cursor.row == static_cast<int>(found + 1 - s.rows.begin()) && s.cursor.column == 2;
    });
  }

  // Waits until the pane's rows are those of one of `layouts`, the rest blank; the pane
  // and the first layout it shows (the first of all when it shows none).
  std::pair<PaneState, std::vector<std::string>>
  wait_for_one_of(const std::vector<std::vector<std::string>>& layouts) const {
    const auto shows = [](const PaneState& s, const std::vector<std::string>& rows) {
      for (std::size_t row = 0; row < s.rows.size(); ++row) {
        if (s.rows[row] != (row < rows.size() ? rows[row] : "")) {
          return false;
        }
      }
      return true;
    };
    const PaneState seen = pane_.wait_until([&](const PaneState& s) {
      return std::any_of(layouts.begin(), layouts.end(),
                         [&](const std::vector<std::string>& rows) { return shows(s, rows); });
    });
    for (const std::vector<std::string>& rows : layouts) {
      if (shows(seen, rows)) {
        return {seen, rows};
      }
    }
    return {seen, layouts.front()};
  }

  // Whether the job has ended (a zombie or reaped) before the deadline.
  [[nodiscard]] bool job_ends() const {
    const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
    while (std::chrono::steady_clock::now() < give_up) {
      const std::optional<char> state = process_state(job_);
      if (!state || state == 'Z') {
        return true;
      }
      std::this_thread::sleep_for(poll_interval);
    }
    return false;
  }

  // Starts `command` as job 1 behind "marker", and the modes the terminal had before; the
  // job's process.
  pid_t start_job(const std::string& command) {
    enter("stty -g > stty-before; echo marker; " + command);
    const std::regex job_line(R"(\[1\] ([0-9]+))");
    const PaneState started = pane_.wait_until([&](const PaneState& s) {
      return std::any_of(s.rows.begin(), s.rows.end(),
                         [&](const std::string& row) { return std::regex_match(row, job_line); });
    });
    for (const std::string& row : started.rows) {
      std::smatch found;
      if (std::regex_match(row, found, job_line)) {
        job_ = static_cast<pid_t>(std::stoi(found[1].str()));
      }
    }
    return job_;
  }

  // Takes `pid`, started in the foreground, as job 1.
  void adopt_job(pid_t pid) { job_ = pid; }

  // Whether the job is stopped before the deadline.
  [[nodiscard]] bool job_stops() const {
    const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
    while (std::chrono::steady_clock::now() < give_up) {
      if (process_state(job_) == 'T') {
        return true;
      }
      std::this_thread::sleep_for(poll_interval);
    }
    return false;
  }

  // The modes the terminal has now, beside those it had before the job.
  void expect_modes_as_before(const ScratchDirectory& work, const std::string& why) const {
    enter("stty -g > stty-after; echo modes-read");
    wait_for_row("modes-read");
    EXPECT_EQ(work.read("stty-after"), work.read("stty-before")) << why;
  }

  [[nodiscard]] PaneState state() const { return pane_.state(); }

private:
  static PaneOptions options(const ScratchDirectory& work) {
    PaneOptions options;
    options.working_directory = work.path().string();
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    options.environment = {"PATH=" + std::filesystem::path(VARLOSK_BINARY).parent_path().string() +
                               ":" + path,
                           "PS1=$ ", "HISTFILE=/dev/null", "INPUTRC=/dev/null"};
    return options;
  }

  TmuxPane pane_;
  pid_t job_ = -1;
};

// The pane of `varlosk doc.txt` started in the foreground behind "marker".
PaneState foreground_run() {
  ScratchDirectory work;
  work.write("doc.txt", document);
  JobShell shell(work);
  shell.enter("stty -g > stty-before; echo marker; varlosk doc.txt; echo \"status=$?\"");
  // The cursor is compared, so the prompt after the status must be drawn.
  const PaneState ended = shell.wait_for_prompt_below("status=0");
  shell.expect_modes_as_before(work, "in the foreground");
  return ended;
}

// The shell runs the program by its name and tells its jobs by their process; under an
// emulator the name is a script's and the process the emulator's.
class JobControl : public ::testing::Test {
protected:
  void SetUp() override {
    if (VARLOSK_PROGRAM_EMULATED) {
      GTEST_SKIP() << "the program runs under an emulator, whose process the shell's jobs are";
    }
  }
};

TEST_F(JobControl, ARedirectedRunInTheBackgroundFinishesWithoutStopping) {
  ScratchDirectory work;
  work.write("doc.txt", document);
  JobShell shell(work);
  shell.start_job("varlosk doc.txt > log 2>&1 &");
  // bash's wait ends at a stop too, with 128 and the signal.
  shell.enter("wait %1; echo \"status=$?\"");
  const PaneState ended = shell.wait_for_row("status=0");
  EXPECT_TRUE(shows_row(ended, "status=0")) << "the job stopped or failed";
  EXPECT_EQ(work.read("ODD.TXT"), "first\r\n\f\r\n");
  EXPECT_EQ(work.read("EVEN.TXT"), "second\r\n\f\r\n");
  const std::string stream = " \r\nVarlosk\r\n";
  EXPECT_EQ(work.read("log").value_or("").substr(0, stream.size()), stream);
  shell.expect_modes_as_before(work, "redirected in the background");
}

TEST_F(JobControl, AConsoleRunInTheBackgroundStopsAndStartsAtTheCursorOnceInTheForeground) {
  ScratchDirectory work;
  work.write("doc.txt", document);
  JobShell shell(work);
  const pid_t pid = shell.start_job("varlosk doc.txt &");
  ASSERT_TRUE(shell.job_stops());
  // Stopped before it wrote anything, or asked for the cursor (whose answer bash would
  // have read as typed keys).
  const std::vector<std::string> command_rows = {
      "$ stty -g > stty-before; echo marker; varlosk doc.txt &", "marker",
      "[1] " + std::to_string(pid)};
  // bash draws its prompt, and tells of the stop above it when it has seen the stop
  // first, so the stop may come before or after the prompt.
  std::vector<std::string> prompt_first = command_rows;
  prompt_first.emplace_back("$");
  std::vector<std::string> stop_first = command_rows;
  stop_first.insert(stop_first.end(), {"", "[1]+  Stopped                 varlosk doc.txt", "$"});
  const auto [stopped, before_fg] = shell.wait_for_one_of({prompt_first, stop_first});
  for (std::size_t row = 0; row < stopped.rows.size(); ++row) {
    EXPECT_EQ(stopped.rows[row], row < before_fg.size() ? before_fg[row] : "") << "row " << row;
  }
  EXPECT_FALSE(work.exists("ODD.TXT"));

  shell.enter("fg; echo \"status=$?\"");
  const PaneState ended = shell.wait_for_prompt_below("status=0");
  // bash shows the job's command before it continues it; the transcript starts on the
  // row below, and the marker above stays.
  std::vector<std::string> above(before_fg.begin(), before_fg.end() - 1);
  above.insert(above.end(), {"$ fg; echo \"status=$?\"", "varlosk doc.txt"});
  ASSERT_GE(ended.rows.size(), above.size() + transcript_rows.size());
  for (std::size_t row = 0; row < above.size(); ++row) {
    EXPECT_EQ(ended.rows[row], above[row]) << "row " << row;
  }
  EXPECT_EQ(ended.rows.at(2).rfind("[1] ", 0), 0U);

  // From there on, cell for cell what the same run started in the foreground shows below
  // its marker.
  const PaneState reference = foreground_run();
  constexpr std::size_t reference_start = 2;
  const std::size_t start = above.size();
  for (std::size_t row = 0; start + row < ended.rows.size(); ++row) {
    const std::string expected =
        reference_start + row < reference.rows.size() ? reference.rows[reference_start + row] : "";
    EXPECT_EQ(ended.rows[start + row], expected) << "row " << start + row;
  }
  for (std::size_t row = 0; row < transcript_rows.size(); ++row) {
    EXPECT_EQ(reference.rows.at(reference_start + row), transcript_rows[row]);
  }
  EXPECT_EQ(ended.cursor.row - static_cast<int>(start),
            reference.cursor.row - static_cast<int>(reference_start));
  EXPECT_EQ(ended.cursor.column, reference.cursor.column);
  EXPECT_EQ(work.read("ODD.TXT"), "first\r\n\f\r\n");
  shell.expect_modes_as_before(work, "brought to the foreground");
}

// A run that has taken the terminal in the foreground, stopped and sent to the background
// (`bg`), puts the terminal back from there when it ends, without a stop of its own.
TEST_F(JobControl, ARunSentToTheBackgroundPutsTheTerminalBackWithoutStopping) {
  ScratchDirectory work;
  const std::string fifo = work.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  JobShell shell(work);
  shell.enter("stty -g > stty-before; echo marker; varlosk fifo");
  // Its open of the FIFO ends once the FIFO has a writer.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::optional<pid_t> pid;
  const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
  while (!(pid = program_in(work.path())) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(poll_interval);
  }
  ASSERT_TRUE(pid.has_value());
  shell.adopt_job(*pid);
  ASSERT_TRUE(shell.wait_for_row("Now processing FIFO").rows.size() > 0);
  kill(*pid, SIGSTOP);
  ASSERT_TRUE(shell.job_stops());
  shell.enter("bg");
  ASSERT_TRUE(shows_row(shell.wait_for_row("[1]+ varlosk fifo &"), "[1]+ varlosk fifo &"));
  EXPECT_EQ(write(writer, document.data(), document.size()), static_cast<ssize_t>(document.size()));
  close(writer);
  // In the background the run still draws its last rows where it left its cursor, over
  // what bash showed meanwhile; the wait is typed once it has ended, so that its rows
  // come after the run's. A run that stopped instead is still waited for below.
  EXPECT_TRUE(shell.job_ends()) << "the run did not end in the background";
  // bash's wait ends at a stop too, with 128 and the signal.
  shell.enter("wait " + std::to_string(*pid) + "; echo \"status=$?\"");
  EXPECT_TRUE(shows_row(shell.wait_for_row("status=0"), "status=0"));
  EXPECT_EQ(work.read("ODD.TXT"), "first\r\n\f\r\n");
  EXPECT_EQ(work.read("EVEN.TXT"), "second\r\n\f\r\n");
  shell.expect_modes_as_before(work, "sent to the background");
}

struct KilledJob {
  const char* why;
  std::string command;
  char waiting_state; // 'T' stopped, 'S' blocked in a call
  bool page_files_made;
};

// `kill %1` sends SIGTERM and then SIGCONT; the job ends by the SIGTERM within the second
// that the shell gives it, whether stopped for the terminal or blocked on a FIFO.
TEST_F(JobControl, KillEndsAStoppedOrBlockedJobBySigterm) {
  const KilledJob jobs[] = {
      {"a console run stopped for the foreground", "varlosk doc.txt &", 'T', false},
      {"a console run of a FIFO, stopped for the foreground", "varlosk fifo &", 'T', false},
      {"a redirected run blocked on opening a FIFO", "varlosk fifo > log 2>&1 &", 'S', false},
      // It stops when it sets the terminal's modes for reading it, its page files made.
      {"a redirected run of the terminal", "varlosk /dev/tty > log 2>&1 &", 'T', true},
  };
  for (const KilledJob& job : jobs) {
    ScratchDirectory work;
    work.write("doc.txt", document);
    ASSERT_EQ(mkfifo(work.file("fifo").c_str(), 0600), 0);
    JobShell shell(work);
    const pid_t pid = shell.start_job(job.command);
    ASSERT_GT(pid, 0) << job.why;
    const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
    while (process_state(pid) != job.waiting_state && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(poll_interval);
    }
    EXPECT_EQ(process_state(pid), job.waiting_state) << job.why;
    shell.enter("kill %1; sleep 1; kill -0 " + std::to_string(pid) +
                " 2>/dev/null && echo still-running; wait $!; echo \"status=$?\"");
    const PaneState ended = shell.wait_for_row("status=143");
    EXPECT_TRUE(shows_row(ended, "status=143")) << job.why;
    EXPECT_FALSE(shows_row(ended, "still-running")) << job.why;
    EXPECT_EQ(work.read("ODD.TXT"),
              job.page_files_made ? std::optional<std::string>("") : std::optional<std::string>())
        << job.why;
    shell.expect_modes_as_before(work, job.why);
  }
}

} // namespace
} // namespace varlosk::testing
