#include "platform/help_request.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace varlosk {
namespace {

struct RequestCase {
  std::string_view command_line;
  SlashQuestionMark slash_question_mark;
  bool file_exists;
  CommandLineRequest expected;
};

constexpr auto slash_is_a_name = SlashQuestionMark::is_a_name;
constexpr auto slash_asks = SlashQuestionMark::asks_for_help;
using enum CommandLineRequest;

// Only the whole command line asks, and only while no file has its name.
constexpr RequestCase request_cases[] = {
    {"--help", slash_is_a_name, false, help},
    {"--version", slash_is_a_name, false, version},
    {"--help", slash_is_a_name, true, run},
    {"--version", slash_is_a_name, true, run},
    {"/?", slash_asks, false, help},
    {"/?", slash_asks, true, run},
    {"/?", slash_is_a_name, false, run},
    {"--version", slash_asks, false, version},
    {"", slash_asks, false, run},
    {"doc.txt", slash_asks, false, run},
    // A second word, a blank or another case makes it a name like any other.
    {"--help doc.txt", slash_asks, false, run},
    {"doc.txt --help", slash_asks, false, run},
    {" --help", slash_asks, false, run},
    {"--help ", slash_asks, false, run},
    {"--HELP", slash_asks, false, run},
    {"--Version", slash_asks, false, run},
    {"-help", slash_asks, false, run},
    {"-h", slash_asks, false, run},
    {"-v", slash_asks, false, run},
    {"--vers", slash_asks, false, run},
    {"/? ", slash_asks, false, run},
    {"/h", slash_asks, false, run},
};

TEST(CommandLineRequest, AsksOnlyWithTheWholeLineAndNoFileOfThatName) {
  for (const RequestCase& row : request_cases) {
    std::vector<std::string> asked_about;
    const CommandLineRequest request =
        command_line_request(row.command_line, row.slash_question_mark, [&](std::string_view name) {
          asked_about.emplace_back(name);
          return row.file_exists;
        });
    EXPECT_EQ(request, row.expected) << '"' << row.command_line << '"';
    // The file is looked for under the words as typed, and only when they ask.
    EXPECT_LE(asked_about.size(), 1U);
    for (const std::string& name : asked_about) {
      EXPECT_EQ(name, row.command_line);
    }
  }
}

} // namespace
} // namespace varlosk
