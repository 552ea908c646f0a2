// A document past the 2 GiB that a 32-bit host's plain file interfaces can reach: the
// program reads it through and splits it. Its pages lie at both ends of a 3 GB sparse
// file; the holes between read as NUL bytes, which no line keeps.

#include "support/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

namespace varlosk {
namespace {

using testing::banner;
using testing::program_under_test;
using testing::run_program;
using testing::ScratchDirectory;

constexpr std::int64_t two_gib = std::int64_t{1} << 31;
constexpr std::int64_t document_size = 3 * (std::int64_t{1} << 30);

void write_at(int descriptor, std::int64_t offset, std::string_view bytes) {
  ASSERT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
}

TEST(LargeDocument, ASecondPagePastTwoGibibytesIsSplitLikeAnyOther) {
  static_assert(sizeof(off_t) == 8, "the test itself reaches past 2 GiB");
  ScratchDirectory scratch;
  const int document = open(scratch.file("doc.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(document, 0);
  constexpr std::string_view first_page_end = "\f\r\n";
  constexpr std::string_view last_page_end = "\f\r\n";
  write_at(document, 0, "odd page\r\n");
  // The first page ends, and the second begins, past 2^31.
  const std::int64_t second_page = two_gib + 4096;
  write_at(document, second_page - static_cast<std::int64_t>(first_page_end.size()),
           first_page_end);
  write_at(document, second_page, "even page\r\n");
  write_at(document, document_size - static_cast<std::int64_t>(last_page_end.size()),
           last_page_end);
  ASSERT_EQ(close(document), 0);

  const auto result = run_program(program_under_test(), {"doc.txt"}, scratch.path());
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.substr(0, banner("DOC.TXT").size()), banner("DOC.TXT"));
  EXPECT_EQ(scratch.read("ODD.TXT"), "odd page\r\n\f\r\n");
  EXPECT_EQ(scratch.read("EVEN.TXT"), "even page\r\n\f\r\n");
}

} // namespace
} // namespace varlosk
