// The built program at the edges of a real host, one table: files that merely share a page
// file's DOS form, a file-size limit and a full disk at every length around a block, a run
// ended by SIGTERM or SIGHUP while it reads a slow FIFO or waits at the key prompt on a
// terminal, closed standard descriptors, standard output as a page file, a working
// directory named "...", and a document named with a trailing separator. What the user had
// stays byte for byte; what the run wrote is never lost.

#include "support/built_program.h"
#include "support/child_process.h"
#include "support/command_run.h"
#include "support/line_model.h"
#include "support/occurrences.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/tmux_harness.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace varlosk {
namespace {

using namespace std::chrono_literals;
using testing::banner;
using testing::occurrences;
using testing::report;
using testing::ScratchDirectory;
using testing::without_locations;

// How the run is seen through to its end.
enum class Stage : std::uint8_t {
  whole_run,           // to its own end
  reading_a_slow_fifo, // the document comes through a FIFO; the signal comes while it waits
  on_a_terminal,       // on a tmux pane: once it shows `shown`, keys `fed`, then the signal
};

// A tmpfs for the working directory, in a mount namespace of the case's own: `size` bytes,
// of which a filler takes all but `room`.
struct Disk {
  std::size_t size = 0;
  std::size_t room = 0;
};

struct HostCase {
  std::string why;
  // The name of the case's test.
  std::string name;
  // Files of the scratch directory before the run (a name ending in "/" is a directory).
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  // The working directory, inside the scratch directory.
  std::string directory = ".";
  // Standard output into this file of the working directory, opened as the shell's ">"
  // does; empty: into a transcript file apart.
  std::string standard_output;
  std::vector<int> closed_descriptors;
  std::optional<rlim_t> file_size_limit;
  std::optional<Disk> disk;
  Stage stage = Stage::whole_run;
  int signal_number = 0;
  // What the slow FIFO is given, or the terminal's keyboard types, before the signal.
  std::string fed;
  // On a terminal: what the pane shows before the keys are typed.
  std::string shown;

  // The outcome.
  int status = 0;
  // Each file of the scratch directory afterwards; none: it does not exist.
  std::map<std::string, std::optional<std::string>> after;
  // The reports in the transcript, in order, by their texts.
  std::vector<std::string> reports;
  // When given, the whole transcript (locations masked).
  std::optional<std::string> transcript;
};

// How a failing case is shown.
void PrintTo(const HostCase& c, std::ostream* out) {
  *out << c.name;
}

// A page of exactly `length` bytes (at least 3), lines of 70 characters, the last one
// holding the form feed, as the page file receives it.
std::string page_of_length(std::size_t length, char fill) {
  const std::size_t last = (length - 3) % 72 + 1; // the form-feed line's characters
  std::string page;
  for (std::size_t full = (length - 2 - last) / 72; full > 0; --full) {
    page += std::string(70, fill) + "\r\n";
  }
  return page + std::string(last - 1, fill) + "\f\r\n";
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void make_files(const std::filesystem::path& root,
                const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    if (name.ends_with('/')) {
      std::filesystem::create_directories(root / name);
    } else if (bytes == "<fifo>") {
      std::filesystem::create_directories((root / name).parent_path());
      mkfifo((root / name).c_str(), 0600);
    } else {
      write_file(root / name, bytes);
    }
  }
}

// The case's run, as `transcript` receives its standard output.
testing::CommandSetUp set_up_of(const HostCase& c, const std::filesystem::path& directory,
                                const std::filesystem::path& transcript) {
  testing::CommandSetUp set_up;
  set_up.command = c.arguments;
  set_up.directory = directory;
  set_up.standard_output_path =
      c.standard_output.empty() ? transcript.string() : (directory / c.standard_output).string();
  set_up.closed_descriptors = c.closed_descriptors;
  set_up.file_size_limit = c.file_size_limit;
  // The program itself is to meet the limit's signal.
  set_up.file_size_signal_ignored = false;
  return set_up;
}

struct Outcome {
  int status = -1;
  std::string transcript;
};

// What the child that mounts the disk answers when it cannot.
constexpr int cannot_mount = 1000;

// Mounts the case's disk on `directory` in a mount namespace of this process's own, and
// fills it to the room left. False when this host cannot.
bool mount_disk(const Disk& disk, const std::filesystem::path& directory) {
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return false;
  }
  std::filesystem::create_directories(directory);
  const std::string options = "size=" + std::to_string(disk.size);
  if (mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return false;
  }
  write_file(directory / "filler", std::string(disk.size - disk.room, 'f'));
  return true;
}

// A whole run. With a disk, a child of the test mounts it, runs the program on it and
// copies what the disk holds out of the mount namespace, which ends with that child.
Outcome run_whole(const HostCase& c, const ScratchDirectory& scratch) {
  const std::filesystem::path directory = scratch.path() / c.directory;
  const std::filesystem::path transcript =
      scratch.path().parent_path() / (scratch.path().filename().string() + ".transcript");
  const testing::CommandSetUp set_up = set_up_of(c, directory, transcript);
  Outcome outcome;
  if (!c.disk) {
    outcome.status = testing::run_built_program(set_up);
  } else {
    outcome.status = testing::run_in_child([&] {
      if (!mount_disk(*c.disk, directory)) {
        return cannot_mount;
      }
      make_files(scratch.path(), c.files);
      const int status = testing::run_built_program(set_up);
      for (const auto& [name, expected] : c.after) {
        const auto bytes = read_file(scratch.path() / name);
        const std::filesystem::path copy = scratch.path() / ".copies" / name;
        std::filesystem::create_directories(copy.parent_path());
        if (bytes) {
          write_file(copy, *bytes);
        }
      }
      return status;
    });
    EXPECT_NE(outcome.status, cannot_mount) << "the disk could not be mounted";
  }
  outcome.transcript = read_file(transcript).value_or("");
  std::filesystem::remove(transcript);
  return outcome;
}

// The process's state letter in /proc (S: asleep, waiting).
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const std::size_t after_name = stat.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= stat.size() ? '?'
                                                                          : stat[after_name + 2];
}

// Whether the program has taken all the FIFO holds and waits, asleep, for more.
bool waits_for_more(int fifo_writer, pid_t program) {
  for (int tries = 0; tries < 2000; ++tries) {
    int unread = 1;
    if (ioctl(fifo_writer, FIONREAD, &unread) == 0 && unread == 0) {
      bool asleep = true;
      for (int look = 0; look < 5 && asleep; ++look) {
        std::this_thread::sleep_for(10ms);
        asleep = process_state(program) == 'S';
      }
      if (asleep) {
        return true;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The document through a FIFO that is given `fed` and no more; then the signal.
Outcome run_on_a_slow_fifo(const HostCase& c, const ScratchDirectory& scratch) {
  const std::filesystem::path directory = scratch.path() / c.directory;
  const std::filesystem::path transcript = scratch.path() / ".transcript";
  const pid_t program = testing::start_built_program(set_up_of(c, directory, transcript));
  Outcome outcome;
  const int writer =
      testing::open_fifo_for_writing((directory / c.arguments.front()).string(), program);
  const bool fed = writer >= 0 &&
                   write(writer, c.fed.data(), c.fed.size()) == static_cast<ssize_t>(c.fed.size());
  if (fed && waits_for_more(writer, program)) {
    kill(program, c.signal_number);
  } else {
    ADD_FAILURE() << c.why << ": the program never waited for more of its document";
    kill(program, SIGKILL);
  }
  outcome.status = testing::wait_for(program);
  if (writer >= 0) {
    close(writer);
  }
  outcome.transcript = read_file(transcript).value_or("");
  return outcome;
}

std::string terminal_modes(const std::string& tty) {
  const testing::CommandResult stty =
      testing::run_command({"/bin/sh", "-c", "stty -g < \"$0\"", tty});
  return stty.status == 0 ? stty.output : std::string();
}

bool pane_shows(const testing::PaneState& state, const std::string& text) {
  return std::any_of(state.rows.begin(), state.rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

// The program on a tmux pane: once the pane shows `shown`, the keys `fed` are typed, and
// when the program waits for more, the signal comes. The transcript is what the pane
// shows; the terminal's modes afterwards are those it had before the program.
Outcome run_on_a_terminal(const HostCase& c, const ScratchDirectory& scratch) {
  const std::filesystem::path directory = scratch.path() / c.directory;
  const std::string script =
      "stty -g > .modes-before; echo $$ > .pid; exec " + testing::program_command_line(c.arguments);
  testing::PaneOptions options;
  options.working_directory = directory.string();
  testing::TmuxPane pane({"/bin/sh", "-c", script}, options);
  Outcome outcome;
  const bool shown = pane_shows(
      pane.wait_until([&](const testing::PaneState& state) { return pane_shows(state, c.shown); }),
      c.shown);
  const auto pid = read_file(directory / ".pid");
  if (!pid || !shown) {
    ADD_FAILURE() << c.why << ": the pane never showed " << c.shown;
    return outcome;
  }
  const pid_t program_pid = std::stoi(*pid);
  pane.type(c.fed);
  bool waits = false;
  for (int tries = 0; tries < 2000 && !waits; ++tries) {
    std::this_thread::sleep_for(10ms);
    waits = true;
    for (int look = 0; look < 5 && waits; ++look) {
      std::this_thread::sleep_for(10ms);
      waits = process_state(program_pid) == 'S';
    }
  }
  EXPECT_TRUE(waits) << c.why << ": the program never waited";
  kill(program_pid, c.signal_number);
  outcome.status = pane.wait_for_exit().value_or(-1);
  const std::string before = read_file(directory / ".modes-before").value_or("");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(terminal_modes(pane.display("#{pane_tty}")), before)
      << c.why << ": the terminal's modes are back";
  std::filesystem::remove(directory / ".modes-before");
  std::filesystem::remove(directory / ".pid");
  for (const std::string& row : pane.state().rows) {
    if (!row.empty()) {
      outcome.transcript += row + "\n";
    }
  }
  return outcome;
}

// A case that runs `arguments` among `files` to its own end.
HostCase whole_run(std::string why, std::map<std::string, std::string> files,
                   std::vector<std::string> arguments) {
  HostCase c;
  c.why = std::move(why);
  c.files = std::move(files);
  c.arguments = std::move(arguments);
  return c;
}

std::vector<HostCase> host_cases() {
  const std::string two_pages = "odd page\f\r\neven page\f\r\n";
  const std::string one_page = "odd page\f\r\n";
  std::vector<HostCase> cases;

  // Files that merely share a page file's DOS form are never page files.
  // Nor are names that only end like one: a dot, two dots, a blank.
  for (const char* stranger : {".odd.txt", "odd.txt.bak", "odd.txt~", "Even.Txt.orig", "odd.txt.",
                               "ODD.TXT.", "even.txt.", "odd.txt..", "odd.txt "}) {
    HostCase& c = cases.emplace_back(whole_run(std::string("a file named ") + stranger,
                                               {{"doc.txt", two_pages}, {stranger, "the user's"}},
                                               {"doc.txt"}));
    c.after = {
        {stranger, "the user's"}, {"ODD.TXT", "odd page\f\r\n"}, {"EVEN.TXT", "even page\f\r\n"}};
  }
  // A name equal up to case is the page file, and keeps its name.
  {
    HostCase& c = cases.emplace_back(
        whole_run("odd.txt and Even.Txt",
                  {{"doc.txt", two_pages}, {"odd.txt", "old"}, {"Even.Txt", "old"}}, {"doc.txt"}));
    c.after = {{"odd.txt", "odd page\f\r\n"},
               {"Even.Txt", "even page\f\r\n"},
               {"ODD.TXT", std::nullopt},
               {"EVEN.TXT", std::nullopt}};
  }

  // A file-size limit and a full disk, with room for less than a block and for more: a
  // page file that fits is whole, one that does not ends with "Disk full" and holds what
  // fitted, whatever its length.
  for (const std::size_t room : {std::size_t{512} * 40, std::size_t{512} * 136}) {
    for (const std::size_t length :
         {room - 1, room, room + 1, room + 511, room + 512, room + 513}) {
      const std::string page = page_of_length(length, 'p');
      const bool fits = length <= room;
      const std::string odd = fits ? page : page.substr(0, room);
      // A full 512-byte block goes to the host when the next byte comes: the block past the
      // room goes there while the page is copied only when more follows it, and otherwise
      // at the close after the report of the missing even page.
      std::vector<std::string> reports{"Input past end of file"};
      if (length > room + 512) {
        reports = {"Disk full"};
      } else if (!fits) {
        reports.emplace_back("Disk full");
      }
      const std::string what =
          std::to_string(length) + "-byte ODD.TXT with room for " + std::to_string(room);

      HostCase& limited = cases.emplace_back(whole_run(
          what + " under a file-size limit",
          {{"doc.txt", page}, {"ODD.TXT", std::string(100000, 'o')}, {"EVEN.TXT", "earlier"}},
          {"doc.txt"}));
      limited.file_size_limit = rlim_t{room};
      limited.status = fits ? 62 : 61;
      limited.after = {{"ODD.TXT", odd}, {"EVEN.TXT", ""}};
      limited.reports = reports;

      HostCase& full = cases.emplace_back(
          whole_run(what + " on a full tmpfs", {{"doc.txt", page}}, {"../doc.txt"}));
      full.directory = "disk";
      full.disk = Disk{room + 64 * 1024, room};
      full.status = fits ? 62 : 61;
      full.after = {{"disk/ODD.TXT", odd}, {"disk/EVEN.TXT", ""}};
      full.reports = reports;
    }
  }

  // Ended from outside: the page files hold exactly the lines written, nothing earlier.
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    const std::string name = signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
    HostCase& fifo = cases.emplace_back(whole_run(name + " while the run waits for a slow FIFO",
                                                  {{"doc.fif", "<fifo>"},
                                                   {"ODD.TXT", "an earlier run's odd pages"},
                                                   {"EVEN.TXT", "an earlier run's even pages"}},
                                                  {"doc.fif"}));
    fifo.stage = Stage::reading_a_slow_fifo;
    fifo.signal_number = signal_number;
    fifo.fed = "one\r\ntwo\f\r\nthree\r\nfour\r\nfi";
    fifo.status = 128 + signal_number;
    fifo.after = {{"ODD.TXT", "one\r\ntwo\f\r\n"}, {"EVEN.TXT", "three\r\nfour\r\n"}};
    fifo.transcript = banner("DOC.FIF") + ".";

    HostCase& prompt = cases.emplace_back(
        whole_run(name + " at the key prompt", {{"doc.txt", one_page}, {"EVEN.TXT", "earlier"}},
                  {"doc.txt"}));
    prompt.stage = Stage::on_a_terminal;
    prompt.shown = "Hit any key to return to system";
    prompt.signal_number = signal_number;
    prompt.status = 128 + signal_number;
    prompt.after = {{"ODD.TXT", one_page}, {"EVEN.TXT", ""}};
    prompt.reports = {"Input past end of file"};

    HostCase& keyboard = cases.emplace_back(
        whole_run(name + " while the run waits for the keyboard",
                  {{"ODD.TXT", "an earlier run's"}, {"EVEN.TXT", "earlier"}}, {"KYBD:"}));
    keyboard.stage = Stage::on_a_terminal;
    keyboard.shown = "Now processing KYBD:";
    keyboard.signal_number = signal_number;
    keyboard.fed = "one\rtwo\f\rthree\rfo";
    keyboard.status = 128 + signal_number;
    keyboard.after = {{"ODD.TXT", "one\r\ntwo\f\r\n"}, {"EVEN.TXT", "three\r\n"}};
  }

  // Closed standard descriptors: opened on /dev/null, so that no file of the run takes one.
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1, 2}}) {
    std::string which;
    for (const int descriptor : closed) {
      which += std::to_string(descriptor);
    }
    const bool output_closed = closed.size() > 1 || closed.front() == 1;
    HostCase& c = cases.emplace_back(
        whole_run("descriptors " + which + " closed", {{"doc.txt", one_page}}, {"doc.txt"}));
    c.closed_descriptors = closed;
    c.status = 62;
    c.after = {{"ODD.TXT", one_page}, {"EVEN.TXT", ""}, {"doc.txt", one_page}};
    c.transcript =
        output_closed ? std::string() : banner("DOC.TXT") + "." + report("Input past end of file");
  }

  // Standard output as a page file: refused before any byte of it changes.
  for (const std::string output : {"ODD.TXT", "odd.txt", "EVEN.TXT"}) {
    HostCase& c = cases.emplace_back(whole_run("standard output as " + output,
                                               {{"doc.txt", two_pages}, {"EVEN.TXT", "earlier"}},
                                               {"doc.txt"}));
    c.standard_output = output;
    c.status = 55;
    c.after = {{output, report("File already open")}};
    if (output == "EVEN.TXT") {
      c.after["ODD.TXT"] = ""; // opened before, and emptied when the finishing closes it
    } else {
      c.after["EVEN.TXT"] = "earlier";
    }
  }

  // A working directory named "...": its own files, not its parent's.
  {
    HostCase& c = cases.emplace_back(
        whole_run("a working directory named ...",
                  {{"doc.txt", "the parent's\f\r\n"}, {".../doc.txt", two_pages}}, {"doc.txt"}));
    c.directory = "...";
    c.after = {{"doc.txt", "the parent's\f\r\n"},
               {"ODD.TXT", std::nullopt},
               {".../ODD.TXT", "odd page\f\r\n"},
               {".../EVEN.TXT", "even page\f\r\n"}};
  }

  // A trailing separator names a directory: after a regular file there is no such path.
  for (const char* name : {"doc/", "doc\\"}) {
    HostCase& c = cases.emplace_back(whole_run(name, {{"doc", two_pages}}, {name}));
    c.status = 76;
    c.after = {{"doc", two_pages}, {"ODD.TXT", std::nullopt}};
    c.transcript = report("Path not found");
  }
  return cases;
}

bool mounts_allowed() {
  return testing::run_in_child([] { return unshare(CLONE_NEWNS) == 0 ? 0 : 1; }) == 0;
}

// A test name of the case's words: letters and digits, and one '_' for each run of others.
std::string name_of(const std::string& why) {
  std::string name;
  for (const char c : why) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

// The cases with the names their tests are known by, each name once: a name that only
// punctuation told from an earlier one has the case's number after it.
std::vector<HostCase> named_host_cases() {
  std::vector<HostCase> cases = host_cases();
  std::set<std::string> taken;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    std::string name = name_of(cases[index].why);
    if (!taken.insert(name).second) {
      name += "_" + std::to_string(index);
      taken.insert(name);
    }
    cases[index].name = name;
  }
  return cases;
}

class HostSafety : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostSafety, NothingTheUserHasIsOverwrittenAndNothingTheRunWroteIsLost) {
  const HostCase& c = GetParam();
  SCOPED_TRACE(c.why);
  if (c.disk && !(geteuid() == 0 && mounts_allowed())) {
    GTEST_SKIP() << "a tmpfs needs root in a mount namespace of its own; the file-size limit "
                    "rows stand for this one";
  }
  if (!c.closed_descriptors.empty() && std::getenv("VARLOSK_RUNNER") != nullptr) {
    GTEST_SKIP() << "a runner in front of the program (valgrind) has descriptors of its own";
  }
  ScratchDirectory scratch;
  if (!c.disk) {
    make_files(scratch.path(), c.files);
  }
  Outcome outcome;
  switch (c.stage) {
  case Stage::whole_run:
    outcome = run_whole(c, scratch);
    break;
  case Stage::reading_a_slow_fifo:
    outcome = run_on_a_slow_fifo(c, scratch);
    break;
  case Stage::on_a_terminal:
    outcome = run_on_a_terminal(c, scratch);
    break;
  }
  EXPECT_EQ(outcome.status, c.status);
  const std::filesystem::path where = c.disk ? scratch.path() / ".copies" : scratch.path();
  for (const auto& [name, expected] : c.after) {
    auto found = read_file(where / name);
    if (found) {
      *found = without_locations(*found); // standard output as a page file holds a report
    }
    EXPECT_EQ(found.has_value(), expected.has_value()) << name;
    if (found && expected && *found != *expected) {
      ADD_FAILURE() << name << " holds " << found->size() << " bytes, not the " << expected->size()
                    << " expected; a prefix of them: " << expected->starts_with(*found);
    }
  }
  const std::string transcript = without_locations(outcome.transcript);
  if (c.transcript) {
    EXPECT_EQ(transcript, *c.transcript);
  } else if (c.stage == Stage::whole_run && c.standard_output.empty() &&
             std::find(c.closed_descriptors.begin(), c.closed_descriptors.end(), 1) ==
                 c.closed_descriptors.end()) {
    EXPECT_EQ(occurrences(transcript, " in module VARLOSK "), c.reports.size()) << transcript;
    std::size_t from = 0;
    for (const std::string& text : c.reports) {
      const std::size_t at = transcript.find(report(text), from);
      EXPECT_NE(at, std::string::npos) << text << " in " << transcript;
      from = at == std::string::npos ? from : at + 1;
    }
  }
  if (c.stage == Stage::on_a_terminal) {
    EXPECT_EQ(outcome.transcript.find(" in module VARLOSK") != std::string::npos,
              !c.reports.empty())
        << outcome.transcript;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostSafety, ::testing::ValuesIn(named_host_cases()),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                           return info.param.name;
                         });

} // namespace
} // namespace varlosk
