// The host DOS on files: opening, creating, DOS's answers, reading and writing through the
// gathering block, and the same file under two names.

#include "support/host_dos_fixture.h"

#include <gtest/gtest.h>

namespace varlosk::testing {
namespace {

// --- Opening, creating and DOS's answers ----------------------------------------------

TEST_F(HostDosTest, MissingFilesAndDirectoriesAndDirectoriesThemselves) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  struct Case {
    // The code serves twice: it is checked as the answer of the open and again as the extended
    // error. The two agree for these failures, though not for all; a full disk answers 5 with
    // 0x52.
    std::string name;
    AccessCode access;
    std::uint16_t error;
  };
  // The answer tells which part of the path is absent: a missing last component in a directory
  // that exists is file_not_found, a missing directory before it is path_not_found. A directory
  // that does exist is access_denied for either access, with or without a trailing separator, and
  // so is the root.
  const Case cases[] = {
      {canonical("MISSING.TXT"), AccessCode::read, dos_error::file_not_found},
      {canonical("MISSING.TXT"), AccessCode::write, dos_error::file_not_found},
      {canonical("NODIR\\X.TXT"), AccessCode::read, dos_error::path_not_found},
      {canonical("SUB"), AccessCode::read, dos_error::access_denied},
      {canonical("SUB"), AccessCode::write, dos_error::access_denied},
      {canonical("SUB\\"), AccessCode::read, dos_error::access_denied},
      {"C:\\", AccessCode::read, dos_error::access_denied},
  };
  for (const auto& c : cases) {
    const DosAnswer answer = dos_.open(c.name, c.access);
    EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_EQ(dos_.extended_error(), c.error) << c.name;
  }
  EXPECT_EQ(dos_.create(canonical("SUB"), 0).error, dos_error::access_denied);
  EXPECT_EQ(dos_.create(canonical("NODIR\\ODD.TXT"), 0).error, dos_error::path_not_found);
}

TEST_F(HostDosTest, HandlesStartAtFiveAndEndAtTheTableLimit) {
  std::vector<DosHandle> handles;
  // Only a refused open ends this loop. A host descriptor limit reached first would give the same
  // error, so the checks on the last handle and the count below tell the two limits apart: 5 to
  // 255 is 251 handles.
  for (;;) {
    const DosAnswer answer = dos_.open("C:\\DEV\\NULL", AccessCode::read);
    if (!answer.ok()) {
      EXPECT_EQ(answer.error, dos_error::too_many_open_files);
      EXPECT_EQ(dos_.extended_error(), dos_error::too_many_open_files);
      break;
    }
    handles.push_back(answer.value);
  }
  ASSERT_FALSE(handles.empty());
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 255);
  EXPECT_EQ(handles.size(), 251u);
  // With the table full, the handle just closed, 8, is the one free entry, so the next open has to
  // give it out again. The list therefore still names 251 open handles for the loop that closes
  // them.
  EXPECT_TRUE(dos_.close(handles[3]).ok());
  EXPECT_EQ(dos_.open("C:\\DEV\\NULL", AccessCode::read).value, handles[3]);
  for (const DosHandle handle : handles) {
    EXPECT_TRUE(dos_.close(handle).ok());
  }
  EXPECT_EQ(dos_.close(5).error, dos_error::invalid_handle);
  EXPECT_EQ(dos_.close(2).error, dos_error::invalid_handle);
}

// Both hard and soft limits are lowered, which an unprivileged process cannot undo, so this
// happens in a child and the other tests keep their descriptors.
TEST_F(HostDosTest, TheHostRefusingDescriptorsIsTooManyOpenFiles) {
  write_host_file("DOC.TXT", "d");
  const std::string name = canonical("DOC.TXT");
  EXPECT_EQ(
      run_in_child([&] {
        // dup gives the lowest free descriptor, and the limit is one above the highest number
        // allowed. If 0 to 6 are in use, dup gives 7 and a limit of 7 leaves no number for the
        // open.
        const int lowest_free = dup(0);
        CHILD_CHECK(lowest_free >= 0);
        close(lowest_free);
        const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
        CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);
        const DosAnswer answer = dos_.open(name, AccessCode::read);
        CHILD_CHECK(answer.error == dos_error::too_many_open_files);
        CHILD_CHECK(dos_.extended_error() == dos_error::too_many_open_files);
        return 0;
      }),
      0);
}

TEST_F(HostDosTest, AReadOnlyFileIsAccessDeniedForWriting) {
  write_host_file("locked.txt", "locked");
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  // The unprivileged user has to pass through the scratch directory to reach the file. Without
  // this the write would be denied for the directory's sake, and the open for reading below would
  // fail too.
  ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
  const std::string name = canonical("LOCKED.TXT");
  // Root may write any file: the check runs as the unprivileged user "nobody".
  EXPECT_EQ(run_in_child([&] {
              if (geteuid() == 0) {
                // The order matters: once setuid has given up root, the process may no longer
                // change its groups. Left in place, root's groups could still grant access.
                CHILD_CHECK(setgroups(0, nullptr) == 0);
                CHILD_CHECK(setgid(65534) == 0);
                CHILD_CHECK(setuid(65534) == 0);
              }
              const DosAnswer write = dos_.open(name, AccessCode::write);
              CHILD_CHECK(write.error == dos_error::access_denied);
              CHILD_CHECK(dos_.extended_error() == dos_error::access_denied);
              CHILD_CHECK(dos_.create(name, 0).error == dos_error::access_denied);
              const DosAnswer read = dos_.open(name, AccessCode::read);
              CHILD_CHECK(read.ok());
              CHILD_CHECK(dos_.close(read.value).ok());
              return 0;
            }),
            0);
  // The refused create must not have emptied the file on its way to the error.
  EXPECT_EQ(read_host_file("locked.txt"), "locked");
}

TEST_F(HostDosTest, CreateMakesTheComponentItselfWithTheUmaskApplied) {
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_.close(created.value).ok());
  struct stat status {};
  ASSERT_EQ(stat("ODD.TXT", &status), 0);
  // The expected mode depends on the umask in force: 022 leaves 0644, while 077 would leave 0600.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(status.st_size, 0);
}

TEST_F(HostDosTest, CreateEmptiesTheFileThatTheDosFormFinds) {
  write_host_file("odd.txt", "old contents");
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_.close(created.value).ok());
  EXPECT_EQ(read_host_file("odd.txt"), "");
  struct stat status {};
  // No second file may appear beside the lower-case one. lstat would notice even a dangling link
  // under that name, and the check needs a host file system that tells case apart.
  EXPECT_NE(lstat("ODD.TXT", &status), 0);
}

TEST_F(HostDosTest, OpeningForWritingKeepsTheContentsUntilTheCut) {
  write_host_file("keep.txt", "12345");
  DosHandle handle = open_ok(canonical("KEEP.TXT"), AccessCode::write);
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(read_host_file("keep.txt"), "12345");

  handle = open_ok(canonical("KEEP.TXT"), AccessCode::write);
  // A write of no bytes cuts the file at the current position, which is still 0 right after the
  // open, so everything goes.
  EXPECT_TRUE(dos_.write(handle, {}).ok());
  EXPECT_EQ(read_host_file("keep.txt"), "");
  EXPECT_TRUE(dos_.close(handle).ok());
}

TEST_F(HostDosTest, TheCutHandsOverWhatIsHeldAndCutsAtThePosition) {
  write_host_file("cut.txt", std::string(1000, 'x'));
  const DosHandle handle = open_ok(canonical("CUT.TXT"), AccessCode::write);
  EXPECT_EQ(dos_.write(handle, bytes_of("0123456789")).value, 10);
  // Ten bytes are held and the position is 10. They must reach the host as well as the cut from
  // 1000 bytes to 10; a cut alone would leave ten of the old x's.
  EXPECT_TRUE(dos_.write(handle, {}).ok());
  EXPECT_EQ(read_host_file("cut.txt"), "0123456789"); // before the close
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(read_host_file("cut.txt"), "0123456789");
}

// --- Reading and writing through the gathering block ---------------------------------

// Sizes around the block's: small calls, calls that cross a block's end, and the largest
// a DOS call can ask for.
constexpr std::size_t transfer_sizes[] = {512, 1,     700, HostFile::block_size - 1213,
                                          512, 65535, 3,   HostFile::block_size / 2};

TEST_F(HostDosTest, GatheredWritesGiveTheSameBytes) {
  const std::string text = pattern(3 * HostFile::block_size + 123);
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  std::size_t written = 0;
  for (std::size_t call = 0; written < text.size(); ++call) {
    // The first four sizes add up to exactly one block, 512 + 1 + 700 + (block_size - 1213), so
    // the fifth call starts on a block's edge and later ones straddle it. The sizes repeat until
    // the text runs out, and the last call is trimmed to what remains.
    const std::size_t size =
        std::min(transfer_sizes[call % std::size(transfer_sizes)], text.size() - written);
    const DosAnswer answer =
        dos_.write(created.value, bytes_of(std::string_view(text).substr(written, size)));
    ASSERT_TRUE(answer.ok());
    ASSERT_EQ(answer.value, size);
    written += size;
  }
  EXPECT_TRUE(dos_.close(created.value).ok());
  EXPECT_EQ(read_host_file("ODD.TXT"), text);
}

TEST_F(HostDosTest, ReadAheadDeliversTheSameBytes) {
  const std::string text = pattern(2 * HostFile::block_size + 777);
  write_host_file("doc.txt", text);
  // Each size gets a fresh open, so reading starts at the beginning again. The text ends 777 bytes
  // into a third block, which makes the last fill a partial one.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{512}, std::size_t{65535}}) {
    const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
    EXPECT_EQ(read_through_dos(handle, chunk), text) << chunk;
    EXPECT_TRUE(dos_.close(handle).ok());
  }
}

TEST_F(HostDosTest, WrittenBytesWaitInTheBlockUntilADiskReset) {
  const DosAnswer created = dos_.create(canonical("EVEN.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(dos_.write(created.value, bytes_of(std::string(700, 'e'))).value, 700);
  EXPECT_EQ(read_host_file("EVEN.TXT").size(), 0u);
  dos_.disk_reset();
  EXPECT_EQ(read_host_file("EVEN.TXT"), std::string(700, 'e'));
  EXPECT_TRUE(dos_.close(created.value).ok());
  // The close must not hand over again what the reset already wrote; appended a second time, the
  // bytes would make 1400.
  EXPECT_EQ(read_host_file("EVEN.TXT"), std::string(700, 'e'));
}

TEST_F(HostDosTest, AFullBlockGoesToTheHostAtOnce) {
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  const std::string text = pattern(HostFile::block_size + 512);
  for (std::size_t offset = 0; offset < text.size(); offset += 512) {
    EXPECT_EQ(dos_.write(created.value, bytes_of(std::string_view(text).substr(offset, 512))).value,
              512);
    const std::size_t on_disk = read_host_file("ODD.TXT").size();
    // Nothing shows on the host until the write that completes the block, the one at offset
    // block_size - 512. The 512 bytes after it are held in turn, so the size stays at one block
    // until the close.
    EXPECT_EQ(on_disk, offset + 512 < HostFile::block_size ? 0 : HostFile::block_size) << offset;
  }
  EXPECT_TRUE(dos_.close(created.value).ok());
  EXPECT_EQ(read_host_file("ODD.TXT"), text);
}

// --- The same file under two names ---------------------------------------------------

TEST_F(HostDosTest, IsSameFileSeesThroughLinks) {
  write_host_file("doc.txt", "document");
  // The contents equal those of doc.txt, so comparing bytes would wrongly call the two the same
  // file.
  write_host_file("other.txt", "document");
  ASSERT_EQ(symlink("doc.txt", "soft.txt"), 0);
  ASSERT_EQ(link("doc.txt", "hard.txt"), 0);
  ASSERT_EQ(symlink("missing.txt", "dangling.txt"), 0);
  const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
  EXPECT_TRUE(dos_.is_same_file(canonical("DOC.TXT"), handle));
  EXPECT_TRUE(dos_.is_same_file(canonical("SOFT.TXT"), handle));
  EXPECT_TRUE(dos_.is_same_file(canonical("HARD.TXT"), handle));
  EXPECT_FALSE(dos_.is_same_file(canonical("OTHER.TXT"), handle));
  EXPECT_FALSE(dos_.is_same_file(canonical("MISSING.TXT"), handle));
  EXPECT_FALSE(dos_.is_same_file(canonical("DANGLING.TXT"), handle));
  // A handle that is not open matches no file, and the answer is a plain false.
  EXPECT_FALSE(dos_.is_same_file(canonical("DOC.TXT"), 200));
  EXPECT_TRUE(dos_.close(handle).ok());
}

} // namespace
} // namespace varlosk::testing
