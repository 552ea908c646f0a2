/*
 * Checks how a path is cut into parts at a separator the caller defines, with empty parts kept or
 * dropped, and how DOS upper case treats bytes outside a to z. A table drives one parameterised
 * test with the DOS separators; the other tests stand alone.
 */
#include "platform/dos_names.h"
#include "platform/path_parts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <vector>

namespace varlosk {
namespace {

struct PartsCase {
  std::string_view path;
  // Kept, n separators give n + 1 parts, so an empty path gives one empty part; dropped, it gives
  // none.
  EmptyParts empty;
  std::vector<std::string_view> expected;

  // A case is named by its path's length and its rule: GoogleTest would print the bytes of
  // the whole struct, its padding included, and a test's name must hold no backslash.
  friend void PrintTo(const PartsCase& c, std::ostream* out) {
    *out << c.path.size() << "-byte path, empty parts "
         << (c.empty == EmptyParts::kept ? "kept" : "dropped");
  }
};

class PathParts : public testing::TestWithParam<PartsCase> {};

TEST_P(PathParts, SplitsAtEitherDosSeparator) {
  const PartsCase& c = GetParam();
  EXPECT_EQ(path_parts(c.path, is_dos_separator, c.empty), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathParts,
    testing::Values(PartsCase{"", EmptyParts::kept, {""}}, PartsCase{"", EmptyParts::dropped, {}},
                    PartsCase{"A\\", EmptyParts::kept, {"A", ""}},
                    PartsCase{"\\DOCS//X.TXT", EmptyParts::kept, {"", "DOCS", "", "X.TXT"}},
                    PartsCase{"\\DOCS//X.TXT", EmptyParts::dropped, {"DOCS", "X.TXT"}},
                    PartsCase{"C:NAME", EmptyParts::dropped, {"C:NAME"}}));

TEST(PathParts, KeepsOtherSeparatorsInsideAPart) {
  const auto slash = [](char c) { return c == '/'; };
  EXPECT_EQ(path_parts("/home/a\\b/", slash, EmptyParts::dropped),
            (std::vector<std::string_view>{"home", "a\\b"}));
}

TEST(PathParts, PartsAreViewsIntoThePath) {
  const std::string_view path = "AB\\CD";
  const std::vector<std::string_view> parts = path_parts(path, is_dos_separator, EmptyParts::kept);
  ASSERT_EQ(parts.size(), 2U);
  // Offset 3 skips `AB` and the backslash; comparing addresses catches a copy with equal text.
  EXPECT_EQ(parts[1].data(), path.data() + 3);
}

TEST(DosUpperCase, UpperCasesOnlyAToZ) {
  // `{` directly follows `z` in ASCII, so a range one too wide would change it.
  EXPECT_EQ(dos_upper_case("aZ.txt-\x81\xE4{}"), "AZ.TXT-\x81\xE4{}");
}

} // namespace
} // namespace varlosk
