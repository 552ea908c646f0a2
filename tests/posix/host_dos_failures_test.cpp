// The host DOS when the host fails: critical errors, full and read-only disks, and the
// table from errno to DOS's answers.

#include "support/host_dos_fixture.h"

#include <gtest/gtest.h>

namespace varlosk::testing {
namespace {

// --- Critical errors -------------------------------------------------------------------

TEST_F(HostDosTest, ADeviceWithoutDriverIsAnUnknownUnit) {
  if (mknod("nodriver", S_IFCHR | 0644, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  const std::string name = canonical("NODRIVER");
  RecordingHandler abandoning(true);
  dos_.take_over_vectors(abandoning);
  const std::size_t descriptors = open_descriptor_count();
  EXPECT_THROW((void)dos_.open(name, AccessCode::read), Abandoned);
  EXPECT_EQ(open_descriptor_count(), descriptors);
  ASSERT_EQ(abandoning.errors.size(), 1u);
  EXPECT_EQ(abandoning.errors[0].drive, 2);
  EXPECT_EQ(abandoning.errors[0].code, 1);
  EXPECT_EQ(abandoning.errors[0].device, FailedDevice::character_device);
  EXPECT_EQ(abandoning.errors[0].device_attributes, 0);
  EXPECT_EQ(dos_.extended_error(), 0x14);
  dos_.put_back_vectors();

  // A handler that returns leaves the call done nothing: no handle.
  RecordingHandler returning(false);
  dos_.take_over_vectors(returning);
  EXPECT_EQ(dos_.open(name, AccessCode::read).error, 0x53);
  EXPECT_EQ(returning.errors.size(), 1u);
  dos_.put_back_vectors();
}

// Mounts a small tmpfs under the scratch directory in a mount namespace of the child's
// own, so that nothing outside sees it; false when the host does not allow it.
bool mount_scratch_file_system(const char* directory, const char* options,
                               unsigned long flags = 0) {
  // The directory stays from an earlier child: a test may mount on it again.
  return (mkdir(directory, 0755) == 0 || errno == EEXIST) && unshare(CLONE_NEWNS) == 0 &&
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", directory, "tmpfs", flags, options) == 0;
}

bool can_mount() {
  return run_in_child([] {
           char directory[] = "/tmp/vdmountXXXXXX";
           CHILD_CHECK(mkdtemp(directory) != nullptr);
           const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                                mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                mount("none", directory, "tmpfs", 0, "size=64k") == 0;
           umount(directory);
           rmdir(directory);
           CHILD_CHECK(mounted);
           return 0;
         }) == 0;
}

struct FullDiskCase {
  const char* why;
  const char* mount_options;
  // The file's bytes, written in DOS writes of 512 and a last shorter one.
  std::size_t length;
  // What the writes before the first short one take; the short one is answered 0.
  std::size_t accepted;
  // What stays in the file, before the close and after it.
  std::size_t kept;
};

TEST_F(HostDosTest, AFullDiskAnswersTheWriteOrTheCloseThatFindsIt) {
  if (!can_mount()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root in a mount namespace)";
  }
  constexpr std::size_t block = HostFile::block_size;
  // A block is gathered only once the disk has reserved room for all of it; the writes of
  // one it cannot reserve go through, so the first that does not fit is answered short,
  // never the close.
  const FullDiskCase cases[] = {
      {"room for two blocks: the first write of the third is answered short", "size=128k",
       3 * block, 2 * block, 2 * block},
      {"room for a block and a half: the write past it is answered short", "size=100k", 3 * block,
       100 * 1024, 100 * 1024},
      {"room for one block: the last short write is answered short", "size=64k", block + 100, block,
       block},
      {"room for one block: the last full block is answered short, not held to the close",
       "size=64k", block + 512, block, block},
  };
  const std::string name = canonical("FULL\\ODD.TXT");
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(run_in_child([&] {
                CHILD_CHECK(mount_scratch_file_system("full", c.mount_options));
                const DosAnswer created = dos_.create(name, 0);
                CHILD_CHECK(created.ok());
                const std::string text = pattern(c.length);
                std::size_t accepted = 0;
                for (std::size_t at = 0; at < text.size(); at += 512) {
                  const std::string_view piece = std::string_view(text).substr(at, 512);
                  const DosAnswer answer = dos_.write(created.value, bytes_of(piece));
                  CHILD_CHECK(answer.ok());
                  if (answer.value < piece.size()) {
                    CHILD_CHECK(answer.value == 0);
                    break;
                  }
                  accepted += answer.value;
                }
                CHILD_CHECK(accepted == c.accepted);
                // What the host took stays in the file.
                CHILD_CHECK(read_host_file("full/ODD.TXT") == text.substr(0, c.kept));
                CHILD_CHECK(dos_.close(created.value).ok());
                CHILD_CHECK(read_host_file("full/ODD.TXT") == text.substr(0, c.kept));
                return 0;
              }),
              0);
  }
}

// Room reserved for a block is given back at the close: the file takes no more of the
// disk than its bytes.
TEST_F(HostDosTest, NoRoomStaysReservedPastTheEndOfAClosedFile) {
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  const std::string text = pattern(512);
  ASSERT_EQ(dos_.write(created.value, bytes_of(text)).value, 512);
  ASSERT_TRUE(dos_.close(created.value).ok());
  struct stat status {};
  ASSERT_EQ(stat("ODD.TXT", &status), 0);
  EXPECT_EQ(status.st_size, 512);
  EXPECT_LT(static_cast<std::size_t>(status.st_blocks) * 512, HostFile::block_size);
  EXPECT_EQ(read_host_file("ODD.TXT"), text);
}

TEST_F(HostDosTest, NoRoomForANewEntryIsAccessDeniedWithExtendedError52) {
  if (!can_mount()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root in a mount namespace)";
  }
  const std::string name = canonical("FULL\\EVEN.TXT");
  EXPECT_EQ(run_in_child([&] {
              // Inodes for the root and one file.
              CHILD_CHECK(mount_scratch_file_system("full", "size=64k,nr_inodes=2"));
              write_host_file("full/ODD.TXT", "");
              const DosAnswer created = dos_.create(name, 0);
              CHILD_CHECK(created.error == dos_error::access_denied);
              CHILD_CHECK(dos_.extended_error() == extended_error::cannot_make_directory_entry);
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, AReadOnlyFileSystemIsWriteProtected) {
  if (!can_mount()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root in a mount namespace)";
  }
  const std::string page_file = canonical("LOCKED\\ODD.TXT");
  const std::string new_file = canonical("LOCKED\\EVEN.TXT");
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(mount_scratch_file_system("locked", "size=64k"));
              write_host_file("locked/ODD.TXT", "old");
              CHILD_CHECK(mount("none", "locked", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
              RecordingHandler handler(true);
              dos_.take_over_vectors(handler);
              bool abandoned = false;
              try {
                (void)dos_.open(page_file, AccessCode::write);
              } catch (const Abandoned&) {
                abandoned = true;
              }
              CHILD_CHECK(abandoned);
              abandoned = false;
              try {
                (void)dos_.create(new_file, 0);
              } catch (const Abandoned&) {
                abandoned = true;
              }
              CHILD_CHECK(abandoned);
              CHILD_CHECK(handler.errors.size() == 2);
              for (const CriticalError& error : handler.errors) {
                CHILD_CHECK(error.drive == 2 && error.code == 0);
                CHILD_CHECK(error.device == FailedDevice::disk);
              }
              CHILD_CHECK(dos_.extended_error() == 0x13);
              const DosAnswer read = dos_.open(page_file, AccessCode::read);
              CHILD_CHECK(read.ok());
              CHILD_CHECK(dos_.close(read.value).ok());
              return 0;
            }),
            0);
}

struct FailureCase {
  int error_number;
  HostOperation operation;
  DosFailure::Kind kind;
  std::uint8_t code;
  std::uint16_t extended;
};

TEST(HostErrorTable, MapsEveryErrnoTheServicesTellApart) {
  using Kind = DosFailure::Kind;
  using Op = HostOperation;
  const FailureCase cases[] = {
      {ENOENT, Op::open, Kind::error, 2, 2},
      {ENOTDIR, Op::open, Kind::error, 3, 3},
      {EMFILE, Op::open, Kind::error, 4, 4},
      {ENFILE, Op::create, Kind::error, 4, 4},
      {EACCES, Op::open, Kind::error, 5, 5},
      {EPERM, Op::create, Kind::error, 5, 5},
      {EISDIR, Op::open, Kind::error, 5, 5},
      {ENOSPC, Op::create, Kind::error, 5, 0x52},
      {EDQUOT, Op::create, Kind::error, 5, 0x52},
      // An open that copies the file up into an overlay's full upper layer.
      {ENOSPC, Op::open, Kind::error, 5, 0x52},
      {EDQUOT, Op::open, Kind::error, 5, 0x52},
      {ENOSPC, Op::write, Kind::short_transfer, 0, 0},
      {EDQUOT, Op::write, Kind::short_transfer, 0, 0},
      {EFBIG, Op::write, Kind::short_transfer, 0, 0},
      {EPIPE, Op::write, Kind::short_transfer, 0, 0},
      // A file grown past what a 32-bit host's interfaces can give, as a file-size limit.
      {EOVERFLOW, Op::write, Kind::short_transfer, 0, 0},
      {EOVERFLOW, Op::write_behind, Kind::error, 5, 0x27},
      {EOVERFLOW, Op::open, Kind::error, 5, 5},
      {ENOSPC, Op::close, Kind::error, 5, 0x27},
      {EROFS, Op::create, Kind::critical, 0, 0x13},
      {ENXIO, Op::open, Kind::critical, 1, 0x14},
      {ENODEV, Op::read, Kind::critical, 1, 0x14},
      {ENOMEDIUM, Op::open, Kind::critical, 2, 0x15},
      {EMEDIUMTYPE, Op::read, Kind::critical, 7, 0x1A},
      {EIO, Op::read, Kind::critical, 12, 0x1F},
      {EIO, Op::write, Kind::critical, 12, 0x1F},
      {EAGAIN, Op::read, Kind::critical, 12, 0x1F}, // every other failure of a transfer
      {ENOSPC, Op::read, Kind::critical, 12, 0x1F},
  };
  for (const auto& c : cases) {
    const DosFailure failure = dos_failure_for(c.error_number, c.operation);
    EXPECT_EQ(failure.kind, c.kind) << std::strerror(c.error_number);
    EXPECT_EQ(failure.code, c.code) << std::strerror(c.error_number);
    EXPECT_EQ(failure.extended, c.extended) << std::strerror(c.error_number);
  }
}

} // namespace
} // namespace varlosk::testing
