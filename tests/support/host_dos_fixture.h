#pragma once

// The host DOS on real files, directories, devices and terminals, for the tests of
// platform/posix: each test works in a scratch directory under /tmp that it makes its
// working directory; tests that change process-wide state (signals, standard handles,
// limits, user, mounts) run in a child (run_in_child, CHILD_CHECK).

#include "platform/posix/host_dos.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_file.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_terminal_modes.h"
#include "platform/posix/terminal_restore.h"
#include "platform/posix/terminal_screen.h"
#include "support/child_process.h"
#include "support/pseudo_terminal.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace varlosk::testing {

// The tests of the POSIX host name its parts as the host itself does.
using namespace varlosk::posix;

// A file that cannot be opened reads as an empty string, just as an empty file does.
inline std::string read_host_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_host_file(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string upper_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

// The span owns nothing: `text` must outlive it.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A text that is not periodic in any block size that matters here.
inline std::string pattern(std::size_t length) {
  std::string text(length, '\0');
  std::uint32_t state = 12345;
  for (char& c : text) {
    // The state wraps at 32 bits. The top byte is used because the low bits of such a generator
    // repeat soonest: the lowest byte has a period of only 256 steps. The fixed seed makes a
    // shorter pattern a prefix of a longer one.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return text;
}

// The iteration itself holds a descriptor, which is counted too, so compare two results of this
// function rather than one with a fixed number.
inline std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

struct Abandoned {};

class RecordingHandler : public CriticalErrorHandler {
public:
  explicit RecordingHandler(bool abandons) : abandons_(abandons) {}

  CriticalResponse on_critical_error(const CriticalError& error) override {
    errors.push_back(error);
    // The error is recorded before the throw, so whoever catches Abandoned still finds it in
    // `errors`.
    if (abandons_) {
      throw Abandoned{};
    }
    return CriticalResponse::fail;
  }
  void on_end_from_outside() override {
    ++ends_from_outside;
    if (abandons_) {
      throw Abandoned{};
    }
  }

  std::vector<CriticalError> errors;
  int ends_from_outside = 0;

private:
  bool abandons_;
};

inline constexpr tcflag_t run_mode_flags = ECHO | ICANON | ISIG;

class HostDosTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A descriptor still leads back if the directory is renamed meanwhile.
    saved_directory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // 8 letters and digits: its DOS form is its upper case.
    directory_.emplace("/tmp", "vd");
    scratch_ = directory_->path().string();
    // This must be a fatal assertion: otherwise the test body would run with its relative names
    // falling in the directory the tests were started from.
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
    // With a fixed mask, modes do not depend on the caller's shell: a file created with 0666 gets
    // 0644.
    saved_umask_ = umask(022);
  }

  void TearDown() override {
    umask(saved_umask_);
    // The process leaves the scratch directory before reset() destroys the object that stands for
    // it.
    if (saved_directory_ >= 0) {
      EXPECT_EQ(fchdir(saved_directory_), 0);
      close(saved_directory_);
    }
    directory_.reset();
  }

  // The scratch directory as drive C: knows it.
  [[nodiscard]] std::string dos_scratch() const { return "TMP\\" + upper_case(scratch_.substr(5)); }
  // For /tmp/vdab12cd, substr(5) drops "/tmp/", and canonical("A.TXT") is C:\TMP\VDAB12CD\A.TXT.
  // `rest` is appended as given, without being put in upper case.
  [[nodiscard]] std::string canonical(std::string_view rest) const {
    return "C:\\" + dos_scratch() + "\\" + std::string(rest);
  }

  // A failed open is reported but does not stop the test; the caller then gets the value that came
  // with the error.
  DosHandle open_ok(std::string_view name, AccessCode access) {
    const DosAnswer answer = dos_.open(name, access);
    EXPECT_TRUE(answer.ok()) << name << " answered " << answer.error;
    return answer.value;
  }

  std::string read_through_dos(DosHandle handle, std::size_t chunk) {
    std::string text;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
      const DosAnswer answer = dos_.read(handle, buffer);
      EXPECT_TRUE(answer.ok());
      // A successful read of 0 bytes is the end of the file. A failed read ends the loop too, with
      // the text gathered so far.
      if (!answer.ok() || answer.value == 0) {
        return text;
      }
      text.append(reinterpret_cast<const char*>(buffer.data()), answer.value);
    }
  }

  std::string contents_via_dos(std::string_view name) {
    const DosHandle handle = open_ok(name, AccessCode::read);
    std::string text = read_through_dos(handle, 512);
    EXPECT_TRUE(dos_.close(handle).ok());
    return text;
  }

  std::optional<varlosk::testing::ScratchDirectory> directory_;
  std::string scratch_;
  int saved_directory_ = -1;
  mode_t saved_umask_ = 0;
  TerminalScreen screen_;
  // It takes screen_, so it must stay declared after it: members are constructed in the order of
  // their declaration.
  HostDos dos_{{}, screen_};
};

} // namespace varlosk::testing
