#pragma once

// A host of the DOS core in memory: files held as strings, a disk that holds as much as a
// test says, and hooks that count what the core asks of them. The core's own rules (the
// handle table, the device word, writes, cuts, closes, a refused held file) are tested
// over it without POSIX or wine. Defining VARLOSK_MISSPELT_HOOK misspells one hook, which
// must not compile.

#include "platform/host/block_file.h"
#include "platform/host/host_dos_core.h"

#include <limits>
#include <map>
#include <memory>
#include <string>

namespace varlosk::fake {

class MemoryHostFile final : public host::BlockFile {
public:
  MemoryHostFile(std::string& contents, Kind kind) : contents_(contents) {
    set_up(kind, Writes::gathered);
  }

  std::size_t capacity = std::numeric_limits<std::size_t>::max();

private:
  Transfer read_from_host(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min(into.size(), contents_.size() - position_);
    contents_.copy(reinterpret_cast<char*>(into.data()), count, position_);
    position_ += count;
    return {count, 0};
  }
  Transfer write_to_host(std::span<const std::uint8_t> bytes) override {
    const std::size_t count = std::min(bytes.size(), capacity - std::min(capacity, position_));
    contents_.resize(std::max(contents_.size(), position_ + count));
    contents_.replace(position_, count, reinterpret_cast<const char*>(bytes.data()), count);
    position_ += count;
    return {count, count < bytes.size() ? disk_full : 0};
  }
  host::HostError move_back(std::size_t count) override {
    position_ -= count;
    return 0;
  }
  host::HostError cut_at_position() override {
    contents_.resize(position_);
    return 0;
  }
  Room reserve(std::size_t /*count*/) override { return {Room::Answer::reserved, block_size}; }
  host::HostError close_host_file() override { return 0; }

public:
  static constexpr host::HostError disk_full = 28;
  static constexpr host::HostError held = 33;

private:
  std::string& contents_;
  std::size_t position_ = 0;
};

class NoScreen final : public ConsoleScreen {
public:
  [[nodiscard]] bool is_console() const override { return false; }
  void teletype(std::uint8_t /*byte*/) override {}
};

class FakeHost final : public HostDosCore<FakeHost, MemoryHostFile> {
public:
  explicit FakeHost(ConsoleScreen& screen) : HostDosCore(&no_end, screen) {}
  ~FakeHost() override { put_back_everything(); }

  // The files of the one drive, C:, by name; a name in `held` is another run's.
  std::map<std::string, std::string> files;
  std::map<std::string, bool> held;
  int closes_seen = 0;

  std::string command_tail() override { return "\r"; }
  std::uint16_t extended_error() override { return answers_.extended_error; }
  std::uint8_t current_drive() override { return 2; }
  std::optional<std::string> current_directory(std::uint8_t /*drive*/) override { return ""; }
  DosAnswer open(std::string_view name, AccessCode access) override {
    const auto found = files.find(std::string(name));
    if (found == files.end()) {
      return answers_.refuse(dos_error::file_not_found, dos_error::file_not_found);
    }
    if (access == AccessCode::write && held[found->first]) {
      return refuse_held_file();
    }
    return take_handle(found->second);
  }
  DosAnswer create(std::string_view name, std::uint8_t /*attributes*/) override {
    std::string& contents = files[std::string(name)];
    if (!held[std::string(name)]) {
      contents.clear();
    }
    return take_handle(contents);
  }
  std::uint8_t flush_keyboard_and_read() override { return 0; }
  void pause() override {}
  bool is_same_file(std::string_view /*name*/, DosHandle /*handle*/) override { return false; }

private:
  friend HostDosCore<FakeHost, MemoryHostFile>;
  friend HostDosState<FakeHost, MemoryHostFile>;

  static bool no_end() { return false; }
  DosAnswer take_handle(std::string& contents) {
    const std::optional<DosHandle> handle = free_handle();
    if (!handle) {
      return answers_.refuse(dos_error::too_many_open_files, dos_error::too_many_open_files);
    }
    files_[*handle] = std::make_unique<MemoryHostFile>(contents, MemoryHostFile::Kind::disk);
    return {0, *handle};
  }

  // The hooks.
  static bool end_pending() { return false; }
  static DosFailure failure_for(host::HostError error, HostOperation /*operation*/) {
    if (error == MemoryHostFile::disk_full) {
      return {DosFailure::Kind::short_transfer, 0, 0};
    }
    return {DosFailure::Kind::error, dos_error::access_denied, dos_error::access_denied};
  }
  static bool is_out_of_memory(host::HostError /*error*/) { return false; }
  static bool woken_by_end(host::HostError /*error*/) { return false; }
  static bool is_console_input(const MemoryHostFile& /*file*/) { return false; }
  static bool take_input_modes() { return false; }
  static void put_back_input_modes() {}
  static void take_over_host_vectors() {}
  static void put_back_host_vectors() {}
  static void write_console_byte(std::uint8_t /*byte*/) {}
  static std::uint8_t drive_of_handle(DosHandle /*handle*/) { return 2; }
  std::optional<std::uint16_t> disk_information(DosHandle handle, const MemoryHostFile& file) {
    return disk_drive_information(handle, file);
  }
  static void switch_raw_mode(MemoryHostFile& /*device*/, bool /*raw*/) {}
  static void put_back_device(MemoryHostFile& /*file*/) {}
#if defined(VARLOSK_MISSPELT_HOOK)
  void befor_close(const MemoryHostFile& /*closing*/) {
    ++closes_seen;
  }
#else
  void before_close(const MemoryHostFile& /*closing*/) {
    ++closes_seen;
  }
#endif
  static void after_close() {}
  static void after_every_close() {}
};

} // namespace varlosk::fake
