#include "runtime/run_error.h"
#include "runtime/string_space.h"

#include <gtest/gtest.h>

#include <string>

namespace varlosk {
namespace {

std::string text_of_length(std::size_t length) {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>('A' + i % 26);
  }
  return text;
}

// Strings held in place and strings with storage of their own, cut at every kind of place:
// the cut is a copy of the start, charged while it lives, and a search sees only the
// string's own bytes.
TEST(SpaceString, LeftOfCopiesTheStartAndChargesIt) {
  StringSpace space(1 << 20);
  for (const std::size_t length : {0, 1, 63, 64, 65, 128, 129, 255, 256, 257, 300, 5000}) {
    const std::string text = text_of_length(length);
    const SpaceString whole(space, text);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{80}, length, length + 1}) {
      const std::size_t used_before = space.used();
      const SpaceString cut = SpaceString::left_of(space, whole, count);
      const std::string expected = text.substr(0, count);
      EXPECT_EQ(cut.view(), expected) << length << " cut at " << count;
      EXPECT_EQ(space.used(), used_before + expected.size());
      EXPECT_FALSE(cut.holds('\f'));
    }
    EXPECT_EQ(space.used(), length);
  }
  EXPECT_EQ(space.used(), 0U);
}

TEST(SpaceString, HoldsFindsTheByteAnywhereAndNowhereElse) {
  StringSpace space(1 << 20);
  for (const std::size_t length : {1, 2, 64, 65, 81, 200, 256, 257, 1000}) {
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      std::string text = text_of_length(length);
      text[at] = '\f';
      const SpaceString line(space, text);
      EXPECT_TRUE(line.holds('\f')) << at << " of " << length;
      EXPECT_FALSE(line.holds('\t'));
      // A cut before the form feed does not hold it, even though the bytes after the cut
      // are the very bytes of the line.
      const SpaceString cut = SpaceString::left_of(space, line, at);
      EXPECT_FALSE(cut.holds('\f')) << at << " of " << length;
    }
  }
}

TEST(SpaceString, CutThatDoesNotFitRaisesOutOfStringSpace) {
  StringSpace space(100);
  const SpaceString line(space, text_of_length(60));
  try {
    (void)SpaceString::left_of(space, line, 50);
    FAIL() << "no error";
  } catch (const RunError& raised) {
    EXPECT_EQ(raised.code, error::out_of_string_space);
  }
  EXPECT_EQ(space.used(), 60U);
}

} // namespace
} // namespace varlosk
