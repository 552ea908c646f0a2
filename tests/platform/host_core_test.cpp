// The DOS core's own rules over a host in memory: the handle table, the device word,
// writes (a short one handed over at once) and the cut, the close and its hooks, and what
// a refused held file leaves.

#include "platform/fake_host.h"

#include <gtest/gtest.h>

namespace varlosk::fake {
namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(HostCore, OpensWritesCutsAndClosesThroughTheHostsHooks) {
  NoScreen screen;
  FakeHost host(screen);
  EXPECT_EQ(host.open("C:\\NONE.TXT", AccessCode::read).error, dos_error::file_not_found);
  const DosAnswer created = host.create("C:\\ODD.TXT", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_GE(created.value, first_file_handle);
  // A disk file's device word is its drive.
  EXPECT_EQ(host.device_information(created.value).value, 2);
  // A full 512-byte block waits in the host's block; a shorter write, the last of a file's
  // run of writes, reaches the host at once, and with it what was held.
  const std::string block(512, 'p');
  EXPECT_EQ(host.write(created.value, bytes(block)).value, 512);
  EXPECT_EQ(host.files["C:\\ODD.TXT"], "") << "held in the block";
  EXPECT_EQ(host.write(created.value, bytes("end\r\n")).value, 5);
  EXPECT_EQ(host.files["C:\\ODD.TXT"], block + "end\r\n");
  EXPECT_TRUE(host.write(created.value, {}).ok());
  EXPECT_EQ(host.files["C:\\ODD.TXT"], block + "end\r\n");
  EXPECT_TRUE(host.close(created.value).ok());
  EXPECT_EQ(host.closes_seen, 1);
  EXPECT_EQ(host.close(created.value).error, dos_error::invalid_handle);
  EXPECT_EQ(host.write(created.value, bytes("x")).error, dos_error::invalid_handle);
}

// A page file that another run holds: the open is refused as DOS file sharing refuses it,
// and the run's other page file, never written, keeps what it held through the cut at its
// close; without the refusal, that cut empties it.
TEST(HostCore, AfterARefusedHeldFileAnUnwrittenPageFileIsNotCut) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "EVEN.TXT held" : "EVEN.TXT free");
    NoScreen screen;
    FakeHost host(screen);
    host.files = {{"C:\\ODD.TXT", "old odd"}, {"C:\\EVEN.TXT", "old even"}};
    host.held["C:\\EVEN.TXT"] = held;
    const DosAnswer odd = host.open("C:\\ODD.TXT", AccessCode::write);
    ASSERT_TRUE(odd.ok());
    const DosAnswer even = host.open("C:\\EVEN.TXT", AccessCode::write);
    EXPECT_EQ(even.ok(), !held);
    if (held) {
      EXPECT_EQ(even.error, dos_error::access_denied);
      EXPECT_EQ(host.extended_error(), extended_error::sharing_violation);
    }
    EXPECT_TRUE(host.write(odd.value, {}).ok());
    EXPECT_TRUE(host.close(odd.value).ok());
    EXPECT_EQ(host.files["C:\\ODD.TXT"], held ? "old odd" : "");
  }
}

TEST(HostCore, AFullDiskIsAShortWrite) {
  NoScreen screen;
  FakeHost host(screen);
  const DosAnswer created = host.create("C:\\EVEN.TXT", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(host.write(created.value, bytes("12345")).value, 5);
  EXPECT_TRUE(host.close(created.value).ok());
  EXPECT_EQ(host.files["C:\\EVEN.TXT"], "12345");
}

} // namespace
} // namespace varlosk::fake
