#include "platform/host/block_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace varlosk::host {
namespace {

constexpr HostError disk_full = 28;
constexpr std::size_t block = BlockFile::block_size;

// A host file in memory: a disk that holds `capacity` bytes, whose reservations answer as
// a test sets them, and that counts the host calls the block makes.
class MemoryFile final : public BlockFile {
public:
  explicit MemoryFile(Kind kind = Kind::disk, Writes writes = Writes::gathered) {
    set_up(kind, writes);
  }
  using Answer = Room::Answer;

  std::string contents;
  std::size_t position = 0;
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  // Added to the capacity the first time a write finds the disk full.
  std::size_t room_given_back = 0;
  Answer reservation = Answer::reserved;
  std::size_t reserved_ahead = block;
  int host_reads = 0;
  int host_writes = 0;
  int reservations = 0;
  std::size_t unreserved = 0;
  // When set, what a full disk asks of the host in place of room_given_back: as the POSIX
  // host asks the other page file to hand over its block and give back its room.
  std::function<bool()> on_disk_full;
  int times_asked_for_room = 0;

private:
  Transfer read_from_host(std::span<std::uint8_t> into) override {
    ++host_reads;
    const std::size_t count = std::min(into.size(), contents.size() - position);
    contents.copy(reinterpret_cast<char*>(into.data()), count, position);
    position += count;
    return {count, 0};
  }
  Transfer write_to_host(std::span<const std::uint8_t> bytes) override {
    ++host_writes;
    const std::size_t count = std::min(bytes.size(), capacity - std::min(capacity, position));
    contents.resize(std::max(contents.size(), position + count));
    contents.replace(position, count, reinterpret_cast<const char*>(bytes.data()), count);
    position += count;
    return {count, count < bytes.size() ? disk_full : 0};
  }
  bool made_room_after(HostError error) override {
    ++times_asked_for_room;
    if (on_disk_full) {
      return error == disk_full && on_disk_full();
    }
    if (error != disk_full || room_given_back == 0) {
      return false;
    }
    capacity += room_given_back;
    room_given_back = 0;
    return true;
  }
  HostError move_back(std::size_t count) override {
    position -= count;
    return 0;
  }
  HostError cut_at_position() override {
    contents.resize(position);
    return 0;
  }
  Room reserve(std::size_t /*count*/) override {
    ++reservations;
    return {reservation, reservation == Room::Answer::reserved ? reserved_ahead : 0};
  }
  void wrote_unreserved(std::size_t count) override { unreserved += count; }
  HostError close_host_file() override { return 0; }
};

std::vector<std::uint8_t> bytes_of(std::size_t count, char first) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<std::uint8_t>(first + static_cast<char>(i % 26));
  }
  return bytes;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(BlockFile, GathersSmallWritesIntoOneHostWriteAndOneReservationPerBlock) {
  MemoryFile file;
  std::string written;
  for (int call = 0; call < 200; ++call) {
    const std::vector<std::uint8_t> bytes = bytes_of(512, static_cast<char>('a' + call % 3));
    ASSERT_EQ(file.write(bytes).count, 512U);
    written += text_of(bytes);
  }
  EXPECT_EQ(file.host_writes, 1); // 200 * 512 bytes fill one block, and part of the next
  EXPECT_EQ(file.reservations, 2);
  EXPECT_EQ(file.close(), 0U);
  EXPECT_EQ(file.contents, written);
}

TEST(BlockFile, AShortWriteThatHandsOverNowLeavesNothingHeld) {
  MemoryFile file;
  ASSERT_EQ(file.write(bytes_of(512, 'a')).count, 512U);
  const BlockFile::Transfer last = file.write(bytes_of(100, 'k'), BlockFile::HandOver::now);
  EXPECT_EQ(last.count, 100U);
  EXPECT_EQ(file.host_writes, 1);
  EXPECT_EQ(file.contents, text_of(bytes_of(512, 'a')) + text_of(bytes_of(100, 'k')));
}

TEST(BlockFile, ReadsAheadAndWritesWhereTheReadingStopped) {
  MemoryFile file;
  file.contents = "first line\r\nsecond line\r\n";
  std::uint8_t buffer[6] = {};
  EXPECT_EQ(file.read(buffer).count, 6U);
  std::uint8_t byte = 0;
  ASSERT_TRUE(file.read_one_held_byte(byte));
  EXPECT_EQ(byte, 'l');
  EXPECT_EQ(file.take_held_bytes(std::span(buffer, 3)), 3U);
  EXPECT_EQ(file.host_reads, 1);
  // The bytes read ahead go back to the file before a write, and a cut ends it there.
  const std::vector<std::uint8_t> end = {'!', '\r', '\n'};
  ASSERT_EQ(file.write(end).count, 3U);
  EXPECT_EQ(file.cut(), 0U);
  EXPECT_EQ(file.contents, "first line!\r\n");
  EXPECT_TRUE(file.changed());
}

TEST(BlockFile, ReadHandsOverWhatIsHeldFirst) {
  MemoryFile file;
  ASSERT_EQ(file.write(bytes_of(300, 'a')).count, 300U);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(file.read(buffer).count, 0U); // at the end of what was written
  EXPECT_EQ(file.contents.size(), 300U);
}

TEST(BlockFile, WithoutRoomAWriteGoesThroughAndIsAnsweredShort) {
  MemoryFile file;
  file.reservation = MemoryFile::Answer::refused;
  file.capacity = 700;
  const BlockFile::Transfer transfer = file.write(bytes_of(1000, 'a'));
  EXPECT_EQ(transfer.count, 700U);
  EXPECT_EQ(transfer.error, disk_full);
  EXPECT_EQ(file.unreserved, 700U);
  EXPECT_EQ(file.close(), 0U); // nothing was held
  EXPECT_EQ(file.contents.size(), 700U);
}

TEST(BlockFile, AFullDiskIsTriedOnceMoreWhenRoomIsGivenBack) {
  MemoryFile file;
  file.reservation = MemoryFile::Answer::refused;
  file.capacity = 600;
  file.room_given_back = 1000;
  const BlockFile::Transfer transfer = file.write(bytes_of(1000, 'a'));
  EXPECT_EQ(transfer.count, 1000U);
  EXPECT_EQ(transfer.error, 0U);
  EXPECT_EQ(file.host_writes, 2);
}

// Two page files hold reserved bytes when the disk stops keeping its reservations: each
// hand-over fails, and each asks the other to hand over. Each asks once, the filling write
// is answered short, and the held bytes reach the file once the disk has room again.
TEST(BlockFile, TwoFilesWhoseHandOversFailAskEachOtherOnceEach) {
  MemoryFile odd;
  MemoryFile even;
  odd.on_disk_full = [&] { return even.hand_over() == 0; };
  even.on_disk_full = [&] { return odd.hand_over() == 0; };
  const std::vector<std::uint8_t> odd_bytes = bytes_of(block - 512, 'o');
  const std::vector<std::uint8_t> even_bytes = bytes_of(1000, 'e');
  ASSERT_EQ(odd.write(odd_bytes).count, odd_bytes.size());
  ASSERT_EQ(even.write(even_bytes).count, even_bytes.size());
  odd.capacity = 100;
  even.capacity = 0;

  const BlockFile::Transfer filled = odd.write(bytes_of(512, 'O'));
  EXPECT_EQ(filled.error, disk_full);
  EXPECT_EQ(filled.count, 0U);
  EXPECT_EQ(odd.times_asked_for_room, 1);
  EXPECT_EQ(even.times_asked_for_room, 1);

  // The disk has room again: what was acknowledged goes at the close.
  odd.capacity = even.capacity = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(odd.close(), 0U);
  EXPECT_EQ(even.close(), 0U);
  EXPECT_TRUE(odd.contents == std::string(odd_bytes.begin(), odd_bytes.end()));
  EXPECT_TRUE(even.contents == std::string(even_bytes.begin(), even_bytes.end()));
}

TEST(BlockFile, AFileWithoutReservationsIsNotAskedAgain) {
  MemoryFile file;
  file.reservation = MemoryFile::Answer::unsupported;
  for (int call = 0; call < 3; ++call) {
    ASSERT_EQ(file.write(bytes_of(512, 'a')).count, 512U);
  }
  EXPECT_EQ(file.reservations, 1);
  EXPECT_EQ(file.host_writes, 3);
}

TEST(BlockFile, ImmediateWritesReachTheHostAtOnce) {
  MemoryFile file(BlockFile::Kind::character_device, BlockFile::Writes::immediate);
  ASSERT_EQ(file.write(bytes_of(5, 'a')).count, 5U);
  ASSERT_EQ(file.write(bytes_of(5, 'f')).count, 5U);
  EXPECT_EQ(file.host_writes, 2);
  EXPECT_EQ(file.reservations, 0);
}

// A block whose hand-over takes only part of it: the call that filled it is answered with
// none of its bytes written, and the earlier calls' bytes the host did not take, which DOS
// has acknowledged, are kept: they go first at the next write, and the file then writes
// through.
TEST(BlockFile, AFailedHandOverAnswersTheFillingCallAndKeepsTheEarlierBytes) {
  MemoryFile file;
  ASSERT_EQ(file.write(bytes_of(1000, 'a')).count, 1000U);
  file.capacity = 500;
  const BlockFile::Transfer filling = file.write(bytes_of(block - 1000, 'n'));
  EXPECT_EQ(filling.count, 0U);
  EXPECT_EQ(filling.error, disk_full);
  file.capacity = std::numeric_limits<std::size_t>::max();
  const int writes_before = file.host_writes;
  ASSERT_EQ(file.write(bytes_of(10, 'z')).count, 10U);
  EXPECT_EQ(file.host_writes - writes_before, 2);
  EXPECT_EQ(file.close(), 0U);
  EXPECT_EQ(file.contents.size(), 1010U);
  EXPECT_EQ(file.contents.substr(0, 1000), text_of(bytes_of(1000, 'a')));
}

TEST(BlockFile, RoomReservedAheadShrinksWithAPartialHandOver) {
  MemoryFile file;
  ASSERT_EQ(file.write(bytes_of(1000, 'a')).count, 1000U);
  file.capacity = 400;
  EXPECT_EQ(file.hand_over(), disk_full);
  EXPECT_EQ(file.reservations, 1);
  file.capacity = std::numeric_limits<std::size_t>::max();
  // 600 bytes are held, and the room known from the new position is 400 bytes short of a
  // block: filling the block asks the host again.
  ASSERT_EQ(file.write(bytes_of(block - 1000, 'n')).count, block - 1000);
  EXPECT_EQ(file.reservations, 1);
  ASSERT_EQ(file.write(bytes_of(400, 'q')).count, 400U);
  EXPECT_EQ(file.reservations, 2);
  EXPECT_EQ(file.close(), 0U);
  EXPECT_EQ(file.contents.size(), block + 400);
}

} // namespace
} // namespace varlosk::host
