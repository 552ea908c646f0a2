#include "runtime/byte_copy.h"
#include "runtime/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace varlosk {
namespace {

// Printable bytes around the limits: 32, 127, 128 and 255 are no control bytes.
std::vector<std::uint8_t> printable_run(std::size_t length) {
  static constexpr std::uint8_t samples[] = {32, 'a', 127, 128, 255, '~', 33};
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = samples[i % sizeof samples];
  }
  return bytes;
}

TEST(ByteScan, NoControlByteGivesTheCount) {
  for (std::size_t length = 0; length <= 140; ++length) {
    const auto bytes = printable_run(length);
    EXPECT_EQ(control_byte_offset(bytes.data(), length), length) << length;
  }
}

TEST(ByteScan, FirstControlByteAtEveryOffset) {
  // 0 and 31 are the limits; 12 (form feed) and 13 (CR) the bytes that matter most.
  for (const std::uint8_t control : {0, 12, 13, 31}) {
    for (std::size_t length = 1; length <= 140; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        auto bytes = printable_run(length);
        bytes[at] = control;
        // A 32 right after it must not hide it, and a later control byte comes second.
        if (at + 1 < length) {
          bytes[at + 1] = 32;
        }
        if (at + 2 < length) {
          bytes[at + 2] = 0;
        }
        EXPECT_EQ(control_byte_offset(bytes.data(), length), at)
            << int{control} << " at " << at << " of " << length;
      }
    }
  }
}

TEST(ByteScan, EveryByteBelow32IsAControlByte) {
  for (int value = 0; value < 256; ++value) {
    auto bytes = printable_run(40);
    bytes[20] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(control_byte_offset(bytes.data(), bytes.size()), value < 32 ? 20U : 40U) << value;
  }
}

// A copy in units carries the run and may fill the rest of its extent, never beyond it.
TEST(ByteCopy, CopyInUnitsStaysWithinTheExtent) {
  constexpr std::size_t guard = 64;
  for (std::size_t length = 0; length <= 300; ++length) {
    const std::size_t extent = unit_extent(length);
    ASSERT_GE(extent, length);
    ASSERT_LE(extent - length, unit_reach_past_end) << length;
    std::vector<char> from(extent, '?');
    for (std::size_t i = 0; i < length; ++i) {
      from[i] = static_cast<char>(i * 5 + 3);
    }
    std::vector<char> to(extent + guard, '#');
    copy_units(to.data(), from.data(), length);
    EXPECT_EQ(std::string(to.begin(), to.begin() + static_cast<long>(length)),
              std::string(from.begin(), from.begin() + static_cast<long>(length)))
        << length;
    EXPECT_EQ(std::string(to.end() - guard, to.end()), std::string(guard, '#')) << length;
  }
}

// The bytes past the end of a run read in units are no part of it, even where they hold
// the byte looked for.
TEST(ByteScan, SearchInUnitsSeesOnlyTheRun) {
  for (std::size_t length = 0; length <= 300; ++length) {
    std::vector<char> bytes(unit_extent(length), '\f');
    std::fill_n(bytes.begin(), length, 'x');
    EXPECT_FALSE(unit_holds_byte(bytes.data(), length, '\f')) << length;
    for (std::size_t at = 0; at < length; ++at) {
      bytes[at] = '\f';
      EXPECT_TRUE(unit_holds_byte(bytes.data(), length, '\f')) << at << " of " << length;
      bytes[at] = 'x';
    }
  }
}

// The search in units reads past the run, where control bytes must not count.
TEST(ByteScan, SearchInUnitsFindsTheFirstControlByteOfTheRunOnly) {
  for (std::size_t length = 0; length <= 140; ++length) {
    auto bytes = printable_run(length);
    bytes.resize(unit_extent(length), 13);
    EXPECT_EQ(unit_control_byte_offset(bytes.data(), length), length) << length;
    for (std::size_t at = 0; at < length; ++at) {
      bytes[at] = 12;
      EXPECT_EQ(unit_control_byte_offset(bytes.data(), length), at) << at << " of " << length;
      bytes[at] = 'a';
    }
  }
}

} // namespace
} // namespace varlosk
