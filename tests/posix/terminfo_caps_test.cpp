// Parameterised capabilities filled in: the common form without the terminfo library's
// interpreter, every other form through it, each exactly as the library fills it.

#include "platform/posix/terminfo_caps.h"

#include <gtest/gtest.h>

#include <string>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace varlosk::posix {
namespace {

// Each case gives a capability, two parameters and the text they must produce, and is checked
// twice: against with_parameters and against the library's own tiparm. The second check shows
// whether the expected text itself is right.
struct FillCase {
  const char* what;
  std::string capability;
  int first;
  int second;
  std::string filled;
};

TEST(WithParameters, FillsAsTheTerminfoLibraryDoes) {
  // In the cases with %i both parameters go up by one, so 253 and 254 give 254;255. The character
  // form adds a space's code instead: 2 + 32 is a double quote.
  const FillCase cases[] = {
      {"xterm's cup at the top left", "\x1b[%i%p1%d;%p2%dH", 0, 0, "\x1b[1;1H"},
      {"xterm's cup far out", "\x1b[%i%p1%d;%p2%dH", 253, 254, "\x1b[254;255H"},
      {"xterm's csr", "\x1b[%i%p1%d;%p2%dr", 0, 24, "\x1b[1;25r"},
      {"padding after the common form", "\x1b[%i%p1%d;%p2%dH$<5>", 2, 3, "\x1b[3;4H"},
      {"a literal % before it", "%%\x1b[%i%p1%d;%p2%dH", 2, 3, "%\x1b[3;4H"},
      {"characters, not digits", "\x1bY%p1%' '%+%c%p2%' '%+%c", 2, 3, "\x1bY\"#"},
      {"one parameter", "\x1b[3%p1%dm", 1, 0, "\x1b[31m"},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(with_parameters(c.capability, c.first, c.second), c.filled);
    std::string library = tiparm(c.capability.c_str(), c.first, c.second);
    // tiparm leaves padding such as $<5> in its result, so it is cut out before comparing.
    if (const std::size_t padding = library.find("$<"); padding != std::string::npos) {
      library.erase(padding, library.find('>', padding) + 1 - padding);
    }
    EXPECT_EQ(library, c.filled) << "the case itself is wrong";
  }
  EXPECT_EQ(with_parameters("", 1, 2), "");
}

} // namespace
} // namespace varlosk::posix
