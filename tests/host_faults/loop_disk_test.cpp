// A page file's disk fills on a file system of its own: btrfs, whose copy-on-write can fail
// a write into room that fallocate reserved, XFS, which keeps its reservations, and an
// overlay whose upper layer is btrfs or ext4, which reports a type of its own. Each disk is
// a loop mount made by the test in a private mount namespace, filled until about one, two
// or three 64 KiB blocks are free, with old page files of several lengths. The run ends
// with 61 "Disk full", each page file a prefix of the uninterrupted run's, and both hold
// every page of the pairs before the one that did not fit: no line acknowledged to the run
// is lost.

#include "support/built_program.h"
#include "support/command_run.h"
#include "support/line_model.h"
#include "support/occurrences.h"
#include "support/program_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace varlosk::testing {
namespace {

using testing::model_lines;
using testing::model_split;
using testing::ModelRun;
using testing::occurrences;
using testing::ScratchDirectory;

constexpr std::size_t block = 64 * 1024;

// What `path` holds, empty when it does not exist.
std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the run's directory is on the loop disk itself or on an overlay whose upper layer
// is the loop disk.
enum class Layers : bool { disk, overlay };

struct LoopDiskCase {
  const char* file_system;
  const char* make_file_system;
  // The image's size: mkfs.xfs makes nothing below 300 MB.
  std::uintmax_t image_bytes;
  std::size_t free_blocks;
  Layers layers = Layers::disk;

  friend std::ostream& operator<<(std::ostream& out, const LoopDiskCase& disk) {
    return out << (disk.layers == Layers::overlay ? "an overlay on " : "") << disk.file_system
               << " with " << disk.free_blocks << " blocks free";
  }
};

// A file system of `kind` on a sparse image in `directory`, loop-mounted in this test's own
// mount namespace, which takes the mount away with the test's process whatever happens.
class LoopDisk {
public:
  LoopDisk(const ScratchDirectory& scratch, const LoopDiskCase& disk)
      : mount_point_(scratch.path() / "disk"), run_directory_(mount_point_) {
    if (geteuid() != 0) {
      why_not_ = "loop mounts need root";
      return;
    }
    if (!std::filesystem::exists(disk.make_file_system)) {
      why_not_ = std::string(disk.make_file_system) + " is not installed";
      return;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_not_ = "no private mount namespace here";
      return;
    }
    const std::string image = scratch.file("disk.img");
    std::filesystem::create_directory(mount_point_);
    std::ofstream(image, std::ios::binary).close();
    std::filesystem::resize_file(image, disk.image_bytes);
    // mkfs.ext4 spells its force -F, and keeps no blocks for root, who runs the test and
    // would write into them; the others, -f.
    std::vector<std::string> make{disk.make_file_system, "-q"};
    if (std::string(disk.file_system) == "ext4") {
      make.insert(make.end(), {"-F", "-m", "0"});
    } else {
      make.push_back("-f");
    }
    make.push_back(image);
    if (const testing::CommandResult made = testing::run_command(make); made.status != 0) {
      why_not_ = std::string(disk.make_file_system) + " failed: " + made.output;
      return;
    }
    const testing::CommandResult mounted = testing::run_command(
        {"mount", "-t", disk.file_system, "-o", "loop", image, mount_point_.string()});
    if (mounted.status != 0) {
      why_not_ =
          std::string("the kernel cannot loop-mount ") + disk.file_system + ": " + mounted.output;
      return;
    }
    mounted_ = true;
    if (disk.layers == Layers::overlay) {
      const std::filesystem::path lower = scratch.path() / "lower";
      const std::filesystem::path merged = scratch.path() / "merged";
      for (const auto& directory : {lower, mount_point_ / "upper", mount_point_ / "work", merged}) {
        std::filesystem::create_directory(directory);
      }
      const std::string options = "lowerdir=" + lower.string() +
                                  ",upperdir=" + (mount_point_ / "upper").string() +
                                  ",workdir=" + (mount_point_ / "work").string();
      if (mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) {
        why_not_ = std::string("the kernel cannot mount an overlay here: ") + std::strerror(errno);
        return;
      }
      overlay_ = merged;
      run_directory_ = merged;
    }
  }
  ~LoopDisk() {
    if (!overlay_.empty()) {
      umount2(overlay_.c_str(), MNT_DETACH);
    }
    if (mounted_) {
      umount2(mount_point_.c_str(), MNT_DETACH);
    }
  }
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  // Why the disk could not be made, empty when it is mounted.
  [[nodiscard]] const std::string& why_not() const { return why_not_; }
  [[nodiscard]] const std::filesystem::path& path() const { return mount_point_; }
  // Where the run works: the disk, or the overlay on it.
  [[nodiscard]] const std::filesystem::path& run_directory() const { return run_directory_; }

  // Bytes a user may still write, once what was written is on the disk.
  [[nodiscard]] std::size_t free_bytes() const {
    sync();
    struct statvfs status {};
    statvfs(mount_point_.c_str(), &status);
    return static_cast<std::size_t>(status.f_bavail) * status.f_frsize;
  }

  // Fills the disk with a file of its own until about `room` bytes are free.
  void fill_to(std::size_t room) const {
    const std::filesystem::path filler = mount_point_ / "filler";
    // Written, not reserved, so that the file system counts it as any other data, and
    // written around the page cache: XFS gives a file written through the cache room beyond
    // its end in advance, which it takes back when a later write meets a full disk, so the
    // page files would find megabytes more than the disk showed free.
    const int descriptor =
        open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      return;
    }
    struct Release {
      void operator()(void* memory) const { std::free(memory); }
    };
    // Direct writes need a buffer aligned to the disk's blocks.
    const std::unique_ptr<void, Release> chunk(std::aligned_alloc(4096, block));
    std::memset(chunk.get(), 'f', block);
    // The free space shrinks by more than each chunk (metadata), so the step shrinks with it.
    for (std::size_t free = free_bytes(); free > room + block;) {
      const std::size_t steps = std::max<std::size_t>((free - room) / block / 2, 1);
      for (std::size_t i = 0; i < steps; ++i) {
        if (write(descriptor, chunk.get(), block) != static_cast<ssize_t>(block)) {
          close(descriptor);
          return;
        }
      }
      free = free_bytes();
    }
    close(descriptor);
  }

private:
  std::filesystem::path mount_point_;
  std::filesystem::path run_directory_;
  std::filesystem::path overlay_;
  std::string why_not_;
  bool mounted_ = false;
};

// 3,000 pages of 20 lines of 30 characters: each page file far larger than the room left,
// and each page longer than the run-time's 512-byte buffer, so that the buffer of a file
// holds bytes of two of its pages at most.
std::string long_document() {
  std::string text;
  for (int page = 1; page <= 3000; ++page) {
    for (int line = 1; line <= 20; ++line) {
      std::string row = "page " + std::to_string(page) + " line " + std::to_string(line) + " ";
      row.resize(30, '-');
      text += row + (line == 20 ? "\f\r\n" : "\r\n");
    }
  }
  return text;
}

class LoopDiskFills : public ::testing::TestWithParam<LoopDiskCase> {};

TEST_P(LoopDiskFills, NoAcknowledgedLineIsLost) {
  const LoopDiskCase& disk_case = GetParam();
  if (std::getenv("VARLOSK_RUNNER") != nullptr) {
    GTEST_SKIP() << "the disk's answers are under test here, not the program's memory: the run "
                    "without the runner covers them";
  }
  ScratchDirectory scratch;
  const LoopDisk disk(scratch, disk_case);
  if (!disk.why_not().empty()) {
    GTEST_SKIP() << disk.why_not();
  }
  const std::string document = long_document();
  scratch.write("doc.txt", document);
  const ModelRun model = model_split(model_lines(document, false));

  // Old page files: empty, short, longer than a block, and far longer.
  for (const std::size_t old_length :
       {std::size_t{0}, std::size_t{1000}, std::size_t{70000}, std::size_t{300000}}) {
    SCOPED_TRACE("old page files of " + std::to_string(old_length) + " bytes");
    for (const char* name : {"ODD.TXT", "EVEN.TXT"}) {
      std::filesystem::remove(disk.run_directory() / name);
    }
    std::filesystem::remove(disk.path() / "filler");
    // Made before the disk fills: a full XFS has no room for a new file's inode.
    for (const char* name : {"ODD.TXT", "EVEN.TXT"}) {
      std::ofstream(disk.run_directory() / name, std::ios::binary) << std::string(old_length, 'X');
    }
    disk.fill_to(disk_case.free_blocks * block);
    const std::size_t room = disk.free_bytes();
    ASSERT_LE(room, (disk_case.free_blocks + 1) * block) << "the disk did not fill";

    CommandSetUp set_up;
    set_up.command = {scratch.file("doc.txt")};
    set_up.directory = disk.run_directory();
    set_up.standard_output_path = scratch.file("transcript");
    const int status = run_built_program(set_up);
    const std::string odd = text_of(disk.run_directory() / "ODD.TXT");
    const std::string even = text_of(disk.run_directory() / "EVEN.TXT");
    SCOPED_TRACE(std::to_string(room) + " bytes free; ODD.TXT " + std::to_string(odd.size()) +
                 " bytes, EVEN.TXT " + std::to_string(even.size()));
    EXPECT_EQ(status, 61);
    EXPECT_TRUE(model.odd.starts_with(odd)) << "ODD.TXT is a prefix of the whole run's";
    EXPECT_TRUE(model.even.starts_with(even)) << "EVEN.TXT is a prefix of the whole run's";
    // A dot for each pair begun. The write that did not fit holds what the run-time's buffer
    // of one file held: the end of the page of the pair before the last begun, and the
    // start of the last. Every page of the pairs before those is in both files.
    const std::string transcript = text_of(scratch.file("transcript"));
    const std::string progress =
        transcript.substr(transcript.find("\r\n", transcript.find("Now processing")));
    const std::size_t pairs_begun =
        occurrences(progress.substr(0, progress.find("Disk full")), ".");
    const std::size_t odd_pages = occurrences(odd, "\f");
    const std::size_t even_pages = occurrences(even, "\f");
    EXPECT_GE(std::min(odd_pages, even_pages) + 2, pairs_begun)
        << odd_pages << " odd pages, " << even_pages << " even pages after " << pairs_begun
        << " pairs begun";
    EXPECT_GT(odd_pages, 0U) << "the disk took nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, LoopDiskFills,
    ::testing::Values(LoopDiskCase{"btrfs", "/sbin/mkfs.btrfs", 128 << 20, 1},
                      LoopDiskCase{"btrfs", "/sbin/mkfs.btrfs", 128 << 20, 2},
                      LoopDiskCase{"btrfs", "/sbin/mkfs.btrfs", 128 << 20, 3},
                      LoopDiskCase{"xfs", "/sbin/mkfs.xfs", 300 << 20, 1},
                      LoopDiskCase{"xfs", "/sbin/mkfs.xfs", 300 << 20, 2},
                      LoopDiskCase{"xfs", "/sbin/mkfs.xfs", 300 << 20, 3},
                      // An overlay reports its own type, whatever the
                      // upper layer keeps.
                      LoopDiskCase{"btrfs", "/sbin/mkfs.btrfs", 128 << 20, 1, Layers::overlay},
                      LoopDiskCase{"btrfs", "/sbin/mkfs.btrfs", 128 << 20, 3, Layers::overlay},
                      LoopDiskCase{"ext4", "/sbin/mkfs.ext4", 128 << 20, 2, Layers::overlay}),
    [](const ::testing::TestParamInfo<LoopDiskCase>& info) {
      return std::string(info.param.layers == Layers::overlay ? "overlay_on_" : "") +
             info.param.file_system + "_" + std::to_string(info.param.free_blocks) + "_blocks_free";
    });

// An overlay copies a lower layer's page file up into its upper layer at the open for
// output; with the upper layer full, the copy fails as a create does for want of room. The
// run is refused at the open, and the lower layer's file is as it was.
TEST(OverlayCopyUp, APageFileThatCannotBeCopiedUpIsRefusedAtItsOpen) {
  if (std::getenv("VARLOSK_RUNNER") != nullptr) {
    GTEST_SKIP() << "the disk's answers are under test here, not the program's memory";
  }
  ScratchDirectory scratch;
  const LoopDisk disk(scratch, {"ext4", "/sbin/mkfs.ext4", 128 << 20, 1, Layers::overlay});
  if (!disk.why_not().empty()) {
    GTEST_SKIP() << disk.why_not();
  }
  const std::string old_pages(300000, 'X');
  std::ofstream(scratch.path() / "lower" / "ODD.TXT", std::ios::binary) << old_pages;
  scratch.write("doc.txt", long_document());
  disk.fill_to(block);
  CommandSetUp set_up;
  set_up.command = {scratch.file("doc.txt")};
  set_up.directory = disk.run_directory();
  set_up.standard_output_path = scratch.file("transcript");
  EXPECT_EQ(run_built_program(set_up), 75);
  EXPECT_NE(text_of(scratch.file("transcript")).find("Path/File access error"), std::string::npos)
      << text_of(scratch.file("transcript"));
  EXPECT_TRUE(text_of(scratch.path() / "lower" / "ODD.TXT") == old_pages);
}

} // namespace
} // namespace varlosk::testing
