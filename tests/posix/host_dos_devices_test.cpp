// The host DOS on character devices: /dev/null, FIFOs, full devices, pipes and terminals.

#include "support/host_dos_fixture.h"

#include <gtest/gtest.h>

namespace varlosk::testing {
namespace {

// --- Character devices -----------------------------------------------------------------

TEST_F(HostDosTest, DevNullIsACharacterDevice) {
  const DosHandle handle = open_ok("C:\\DEV\\NULL", AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  std::uint8_t byte = 0;
  EXPECT_EQ(dos_.read(handle, {&byte, 1}).value, 0);
  EXPECT_TRUE(dos_.close(handle).ok());

  const DosHandle output = open_ok("C:\\DEV\\NULL", AccessCode::write);
  EXPECT_EQ(dos_.write(output, bytes_of("hello")).value, 5);
  EXPECT_TRUE(dos_.write(output, {}).ok()); // a cut does nothing to a device
  EXPECT_TRUE(dos_.close(output).ok());
}

TEST_F(HostDosTest, AFifoIsReadAsACharacterDeviceWithoutWaitingForMore) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  // Held open for writing here, so that the open for reading finds a writer.
  const int writer = open("pipe", O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const DosHandle handle = open_ok(canonical("PIPE"), AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  EXPECT_TRUE(dos_.set_device_information(handle, 0x00A0).ok());
  EXPECT_EQ(dos_.device_information(handle).value,
            device_info::char_device | device_info::raw_mode);

  ASSERT_EQ(write(writer, "ab", 2), 2);
  std::uint8_t buffer[512];
  ASSERT_EQ(dos_.read(handle, {buffer, 1}).value, 1);
  EXPECT_EQ(buffer[0], 'a');
  // Only one byte is left: the call asking for 512 answers with it instead of waiting.
  ASSERT_EQ(dos_.read(handle, buffer).value, 1);
  EXPECT_EQ(buffer[0], 'b');
  close(writer);
  EXPECT_EQ(dos_.read(handle, {buffer, 1}).value, 0);
  EXPECT_TRUE(dos_.close(handle).ok());
}

// What a run of one-byte reads delivered, and the answer that stopped it, if any.
std::string run_text(const DosRunAnswer& run, const std::uint8_t* bytes) {
  std::string text(reinterpret_cast<const char*>(bytes), run.delivered);
  if (run.stop) {
    text +=
        " stopped by " + std::to_string(run.stop->error) + "/" + std::to_string(run.stop->value);
  }
  return text;
}

TEST_F(HostDosTest, ARunOfByteReadsTakesWhatAFifoHasReadyAndWaitsForTheFirstByteOnly) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const int writer = open("pipe", O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const DosHandle handle = open_ok(canonical("PIPE"), AccessCode::read);
  std::uint8_t buffer[512];

  // Three bytes ready: a run of 512 answers with them instead of waiting for more.
  ASSERT_EQ(write(writer, "abc", 3), 3);
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "abc");
  // A run shorter than what is ready leaves the rest for the next call, single or run.
  ASSERT_EQ(write(writer, "defgh", 5), 5);
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, {buffer, 2}), buffer), "de");
  ASSERT_EQ(dos_.read(handle, {buffer, 1}).value, 1);
  EXPECT_EQ(buffer[0], 'f');
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "gh");
  // The first byte of a run is waited for; a Ctrl-Z is a byte like any other.
  std::thread later([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(writer, "\x1a\r", 2), 2);
  });
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "\x1a\r");
  later.join();
  close(writer);
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), " stopped by 0/0");
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), " stopped by 6/0");
}

#ifdef F_GETPIPE_SZ
// Read as a file, a pipe holds 256 KiB, so that its writer and the program take turns less
// often than every 64 KiB; opened for writing, it keeps the host's size.
TEST_F(HostDosTest, AFifoReadAsAFileHolds256KiB) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const int other_end = open("pipe", O_RDWR | O_CLOEXEC);
  ASSERT_GE(other_end, 0);
  const int usual = fcntl(other_end, F_GETPIPE_SZ);
  const DosHandle writer = open_ok(canonical("PIPE"), AccessCode::write);
  EXPECT_EQ(fcntl(other_end, F_GETPIPE_SZ), usual);
  const DosHandle reader = open_ok(canonical("PIPE"), AccessCode::read);
  EXPECT_GE(fcntl(other_end, F_GETPIPE_SZ), 256 * 1024);
  EXPECT_TRUE(dos_.close(reader).ok());
  EXPECT_TRUE(dos_.close(writer).ok());
  close(other_end);
}
#endif

TEST_F(HostDosTest, ARunOfByteReadsOnADiskFileDeliversItsBytesThenTheEnd) {
  write_host_file("doc.txt", "abcdef");
  const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
  std::uint8_t buffer[4];
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "abcd");
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "ef");
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), " stopped by 0/0");
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, {}), buffer), "");
  EXPECT_TRUE(dos_.close(handle).ok());
}

TEST_F(HostDosTest, ADiskFileStaysADiskFileInRawMode) {
  write_host_file("doc.txt", "d");
  const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, 0x0002); // a disk file on drive C
  EXPECT_TRUE(dos_.set_device_information(handle, 0x0022).ok());
  EXPECT_EQ(dos_.device_information(handle).value, 0x0002);
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(dos_.device_information(handle).error, dos_error::invalid_handle);
  EXPECT_EQ(dos_.set_device_information(handle, 0x0020).error, dos_error::invalid_handle);
}

TEST_F(HostDosTest, AFullDeviceTakesAShortWrite) {
  const DosHandle handle = open_ok("C:\\DEV\\FULL", AccessCode::write);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  const DosAnswer answer = dos_.write(handle, bytes_of(std::string(512, 'x')));
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(answer.value, 0);
  EXPECT_TRUE(dos_.close(handle).ok());
}

TEST_F(HostDosTest, APipeWithoutReaderTakesAShortWriteAndTheRunGoesOn) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const std::string name = canonical("PIPE");
  EXPECT_EQ(run_in_child([&] {
              RecordingHandler handler(true);
              dos_.take_over_vectors(handler);
              const int reader = open("pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              CHILD_CHECK(reader >= 0);
              const DosAnswer opened = dos_.open(name, AccessCode::write);
              CHILD_CHECK(opened.ok());
              CHILD_CHECK(dos_.write(opened.value, bytes_of("x")).value == 1);
              close(reader);
              const DosAnswer answer = dos_.write(opened.value, bytes_of("lost"));
              CHILD_CHECK(answer.ok() && answer.value == 0);
              CHILD_CHECK(handler.errors.empty());
              CHILD_CHECK(dos_.close(opened.value).ok());
              dos_.put_back_vectors();
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, ATerminalInRawModeIsPutBackAtTheClose) {
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  const termios before = terminal.slave_modes();
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  const std::string name = "C:" + terminal.slave_name(); // "/" separators, as typed
  const DosHandle handle = open_ok(upper_case(name), AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  EXPECT_TRUE(dos_.set_device_information(handle, 0x00A0).ok());
  EXPECT_EQ(dos_.device_information(handle).value, 0x00A0);
  const termios raw = terminal.slave_modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u); // Enter gives CR, as on DOS
  EXPECT_EQ(raw.c_cc[VMIN], 1);

  ASSERT_EQ(write(terminal.master(), "\r", 1), 1);
  std::uint8_t key = 0;
  ASSERT_EQ(dos_.read(handle, {&key, 1}).value, 1);
  EXPECT_EQ(key, '\r');

  EXPECT_TRUE(dos_.close(handle).ok());
  const termios after = terminal.slave_modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

} // namespace
} // namespace varlosk::testing
