// The writes by which whole runs reach a terminal, watched with strace: one for each console
// operation that draws something, so that every dot shows as it is printed and no
// operation's drawing arrives in pieces. The simulated PC counts the same operations.

#include "platform/sim/sim_pc.h"
#include "runtime/program.h"
#include "split/split_document.h"
#include "support/pty_session.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace varlosk::testing {

using varlosk::testing::ScratchDirectory;
namespace {

const std::string program = VARLOSK_BINARY;
constexpr std::chrono::milliseconds deadline{20000};
constexpr std::string_view cursor_request = "\x1b[6n";

std::string pages(int count) {
  std::string document;
  for (int page = 1; page <= count; ++page) {
    document += "page " + std::to_string(page) + "\r\nits end\f\r\n";
  }
  return document;
}

// The bytes of each write to standard output in an strace log taken with -xx.
std::vector<std::string> standard_output_writes(const std::string& log_path) {
  static const std::regex write_call(R"re(^write\(1, "((?:\\x[0-9a-f]{2})*)")re");
  std::vector<std::string> writes;
  std::ifstream log(log_path);
  for (std::string line; std::getline(log, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, write_call)) {
      continue;
    }
    const std::string escaped = match[1];
    std::string bytes;
    for (std::size_t at = 0; at + 4 <= escaped.size(); at += 4) {
      bytes.push_back(static_cast<char>(std::stoi(escaped.substr(at + 2, 2), nullptr, 16)));
    }
    writes.push_back(bytes);
  }
  return writes;
}

// Console operations of the same run on a simulated PC that drew something.
int drawing_operations(int columns, int rows, int start_row, const std::string& document) {
  sim::SimPc pc(static_cast<std::uint8_t>(columns), static_cast<std::uint8_t>(rows));
  pc.screen.set_cursor({static_cast<std::uint8_t>(start_row), 0});
  pc.files.write_file("C:\\DOCS\\DOC.TXT", document);
  pc.dos.set_command_tail("doc.txt");
  EXPECT_EQ(start_program(pc.dos, pc.screen, split_module_name, split_document, 0), 0);
  return pc.screen.presents();
}

struct WritesCase {
  const char* name;
  int columns;
  int rows;
  int start_row; // 0-based
  int page_pairs;
};

std::ostream& operator<<(std::ostream& out, const WritesCase& c) {
  return out << c.name;
}

class ConsoleWrites : public ::testing::TestWithParam<WritesCase> {};

TEST_P(ConsoleWrites, OneForEachOperationThatDraws) {
  const WritesCase& c = GetParam();
  ScratchDirectory work;
  const std::string document = pages(2 * c.page_pairs);
  work.write("doc.txt", document);
  const std::string log = work.file("strace.log");
  PtyOptions options;
  options.columns = c.columns;
  options.rows = c.rows;
  // The leak check at the end of a sanitized program cannot run under a tracer.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  PtySession session({"/bin/sh", "-c",
                      "cd \"$1\" && exec strace -qq -e trace=write -e signal=none -xx -s 1000000 "
                      "-o \"$2\" -- \"$0\" doc.txt",
                      program, work.path().string(), log},
                     options);
  ASSERT_TRUE(session.read_until(cursor_request, deadline)) << "no cursor-position request";
  session.send("\x1b[" + std::to_string(c.start_row + 1) + ";1R");
  ASSERT_EQ(session.wait_for_exit(deadline), std::optional<int>(0)) << session.output();

  const std::vector<std::string> writes = standard_output_writes(log);
  ASSERT_FALSE(writes.empty()) << "strace logged no write";
  EXPECT_EQ(writes.front(), cursor_request);
  EXPECT_EQ(static_cast<int>(writes.size()) - 1,
            drawing_operations(c.columns, c.rows, c.start_row, document));
  // Each dot is a write of its own, with at most the control sequences and line feeds
  // that address the cursor and scroll before it.
  static const std::regex controls("\x1b\\[[0-9;?]*[A-Za-z]|\n");
  const auto dots = std::count_if(writes.begin(), writes.end(), [](const std::string& bytes) {
    return std::regex_replace(bytes, controls, "") == ".";
  });
  EXPECT_EQ(dots, c.page_pairs);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ConsoleWrites,
    ::testing::Values(WritesCase{"from_the_top", 80, 25, 0, 2},
                      WritesCase{"from_the_bottom_row_with_rows_of_dots", 40, 25, 24, 90}),
    [](const ::testing::TestParamInfo<WritesCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace varlosk::testing
