#pragma once

// An in-memory PC for the run-time's tests: drives and directories, files with
// attributes, character devices, standard input and output, a keyboard, a cell-grid
// screen, a chosen DOS version, a log of every DOS call, and faults injected on the Nth
// matching call. It is never linked into the program.

#include "platform/dos.h"
#include "platform/screen.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varlosk::sim {

enum class DosFunction : std::uint8_t {
  version,
  command_tail,
  take_over_vectors,
  put_back_vectors,
  ctrl_c_checking,
  set_ctrl_c_checking,
  device_information,
  set_device_information,
  current_drive,
  current_directory,
  open,
  create,
  read,
  write,
  close,
  extended_error,
  disk_reset,
  direct_console_output,
  flush_keyboard_and_read,
  pause,
  is_same_file,
};

const char* function_name(DosFunction function);

// One entry of the call log.
struct DosCall {
  DosFunction function{};
  DosHandle handle = 0; // calls on a handle
  std::string name{};   // open, create, is_same_file: the name as passed
  // read and write: bytes asked for; open: the access code; create: the attributes;
  // set_device_information: the word; set_ctrl_c_checking: 1 or 0; current_directory:
  // the drive; direct_console_output: the byte.
  std::size_t count = 0;
  DosAnswer answer{};    // what DOS answered; a call abandoned by a critical error keeps 0/0
  bool critical = false; // a critical error was raised inside this call
};

// "Answer the Nth call of `function` that matches with this." An end from outside is
// told to the handler inside a call that reads, opens or waits, as a host tells a signal.
struct Fault {
  enum class Kind : std::uint8_t { error, critical, short_write, end_from_outside };

  DosFunction function{};
  int nth = 1;                       // counted over the matching calls only, from 1
  std::optional<DosHandle> handle{}; // match only calls on this handle
  std::optional<std::string> name{}; // match only calls with this exact name
  Kind kind = Kind::error;
  std::uint16_t error = 0;     // error: the DOS error code answered
  std::uint16_t extended = 0;  // error and critical: what 59h reports afterwards
  CriticalError critical{};    // critical: what the handler receives
  std::size_t bytes_taken = 0; // short_write: bytes DOS takes before the disk is full
};

struct FileAttributes {
  bool read_only = false;
};

// Drives, directories, files and character devices. Paths are full DOS paths such as
// "C:\DOCS\REPORT.TXT"; "\" and "/" both separate, letters compare without case.
class SimFileSystem {
public:
  SimFileSystem(); // drive C: with \DOCS, current drive C, current directory \DOCS

  void add_drive(char letter);
  void set_current_drive(char letter);
  // "DOCS" or "A\B" (no leading "\"); "" is the root.
  void set_current_directory(char drive, std::string path);
  void make_directory(const std::string& path);
  void write_file(const std::string& path, std::string bytes, FileAttributes attributes = {});
  [[nodiscard]] std::optional<std::string> read_file(const std::string& path) const;
  [[nodiscard]] bool exists(const std::string& path) const;
  // Further entries that a directory can take; creating past it is access denied with
  // extended error 52h.
  void limit_entries(const std::string& directory, std::size_t free_entries);
  // A character device reached by a file name in any directory, like DOS's NUL or AUX.
  // Reading delivers `input` and then 0 bytes; writing collects into device_output().
  void add_char_device(const std::string& name, std::string input = {});
  [[nodiscard]] std::string device_output(const std::string& name) const;
  // A second name for the file at `existing`, like a hard link.
  void link(const std::string& existing, const std::string& new_path);

  struct Node;

private:
  friend class SimDos;

  // Where a name given to DOS leads: the directory of its last component and the node
  // there (none when missing), or the DOS error met on the way.
  struct Location {
    std::uint16_t error = 0;
    std::uint8_t drive = 0; // 0 is A
    std::shared_ptr<Node> directory;
    std::string last; // the last component, upper-cased
    bool wildcard = false;
    std::shared_ptr<Node> node;
  };
  [[nodiscard]] Location locate(std::string_view name) const;
  [[nodiscard]] std::shared_ptr<Node> find(const std::string& path) const;
  std::shared_ptr<Node> directory_for_set_up(char drive, std::span<const std::string> path);

  std::map<char, std::shared_ptr<Node>> drives_;
  char current_drive_ = 'C';
  std::map<char, std::string> current_directories_;
  std::map<std::string, std::shared_ptr<Node>> devices_;
};

struct Cell {
  std::uint8_t byte = ' ';
  std::uint8_t attribute = default_attribute;

  friend bool operator==(Cell, Cell) = default;
};

// A PC text screen as a grid of cells, with the hardware cursor and the BIOS keyboard.
class SimScreen : public Screen {
public:
  explicit SimScreen(std::uint8_t columns = 80, std::uint8_t rows = 25);

  // Test set-up.
  void set_cursor(CellPosition position) { cursor_ = position; }
  void set_shape(CursorShape shape) { shape_ = shape; }
  void set_usable_text_mode(bool usable) { mode_.usable_text_mode = usable; }
  // Fills every cell with `byte`, so that a test sees what output left untouched.
  void fill(std::uint8_t byte);
  void push_keys(const std::string& keys);

  // Inspection.
  [[nodiscard]] Cell cell(std::uint8_t row, std::uint8_t column) const;
  // The bytes of one row, trailing blanks kept.
  [[nodiscard]] std::string row_text(std::uint8_t row) const;
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
  [[nodiscard]] CellPosition cursor() const { return cursor_; }
  [[nodiscard]] CursorShape shape() const { return shape_; }
  [[nodiscard]] int bells() const { return bells_; }
  [[nodiscard]] int mode_sets() const { return mode_sets_; }
  // The PC shows every cell as it is stored; these tell what a screen that gathers its
  // output until present() (a terminal) would send: how many presents had something to
  // send, and whether everything stored or moved since the last one has been sent. The
  // teletype, behind a DOS call, sends everything at once.
  [[nodiscard]] int presents() const { return presents_; }
  [[nodiscard]] bool all_on_show() const { return all_on_show_; }
  [[nodiscard]] std::uint8_t columns() const { return mode_.columns; }
  [[nodiscard]] std::uint8_t rows() const { return mode_.rows; }

  ScreenMode mode() override;
  CellPosition cursor_position() override { return cursor_; }
  CursorShape cursor_shape() override { return shape_; }
  void set_text_mode(std::uint8_t columns) override;
  void store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                   std::uint8_t attribute) override;
  void scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) override;
  void clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) override;
  void set_cursor_position(CellPosition position) override;
  void hide_cursor() override;
  void show_cursor(CursorShape shape) override;
  void present() override;
  void teletype(std::uint8_t byte) override;
  bool has_keyboard() override { return true; }
  std::uint8_t read_key() override; // a test that reads past the keys pushed fails

private:
  void write_teletype(std::uint8_t byte);

  ScreenMode mode_;
  std::vector<Cell> cells_;
  CellPosition cursor_{};
  CursorShape shape_{};
  bool cursor_visible_ = true;
  int bells_ = 0;
  int mode_sets_ = 0;
  int presents_ = 0;
  bool all_on_show_ = true;
  std::deque<std::uint8_t> keys_;
};

// The DOS of the simulated PC over a SimFileSystem and a SimScreen.
class SimDos : public Dos {
public:
  SimDos(SimFileSystem& files, SimScreen& screen);
  ~SimDos() override;

  // Test set-up.
  void set_version(DosVersion version) { version_ = version; }
  // The command tail as typed after the program's name; DOS ends it with CR.
  void set_command_tail(std::string text) { tail_ = std::move(text); }
  // Standard output into a file (or a device that is not the console): what it receives
  // is redirected_output(). Standard input redirected: its device word is a file's.
  void redirect_output() { output_redirected_ = true; }
  void redirect_input() { input_redirected_ = true; }
  // Keys already typed when the key prompt flushes the buffer (discarded), and keys
  // typed after it (the first answers the prompt).
  void type_ahead(const std::string& keys);
  void type_after_prompt(const std::string& keys);
  // How many handles DOS grants in all, the standard ones (0 to 4) included; 20 as on DOS.
  void set_handle_limit(std::size_t limit) { handle_limit_ = limit; }
  void add_fault(Fault fault) { faults_.push_back(std::move(fault)); }

  // Inspection.
  [[nodiscard]] const std::vector<DosCall>& calls() const { return calls_; }
  [[nodiscard]] std::vector<DosCall> calls_of(DosFunction function) const;
  [[nodiscard]] const std::string& redirected_output() const { return output_; }
  // Handles above 4 still open: 0 after a run that closed all it opened.
  [[nodiscard]] std::size_t open_handles() const;
  [[nodiscard]] bool vectors_taken_over() const { return vectors_taken_; }
  [[nodiscard]] bool ctrl_c_state() const { return ctrl_c_; }
  [[nodiscard]] int keys_read() const { return keys_read_; }
  // Every fault added has fired.
  [[nodiscard]] bool all_faults_fired() const;

  DosVersion version() override;
  std::string command_tail() override;
  void take_over_vectors(CriticalErrorHandler& handler) override;
  void put_back_vectors() override;
  bool ctrl_c_checking() override;
  void set_ctrl_c_checking(bool enabled) override;
  DosAnswer device_information(DosHandle handle) override;
  DosAnswer set_device_information(DosHandle handle, std::uint16_t information) override;
  std::uint8_t current_drive() override;
  std::optional<std::string> current_directory(std::uint8_t drive) override;
  DosAnswer open(std::string_view name, AccessCode access) override;
  DosAnswer create(std::string_view name, std::uint8_t attributes) override;
  DosAnswer read(DosHandle handle, std::span<std::uint8_t> buffer) override;
  // Single reads through read(), so that the log, the faults and whatever watches read()
  // see each of them; the run stops after the first that does not deliver its byte.
  DosRunAnswer read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) override;
  DosAnswer write(DosHandle handle, std::span<const std::uint8_t> bytes) override;
  DosAnswer close(DosHandle handle) override;
  std::uint16_t extended_error() override;
  void disk_reset() override;
  void direct_console_output(std::uint8_t byte) override;
  std::uint8_t flush_keyboard_and_read() override;
  void pause() override;
  bool is_same_file(std::string_view name, DosHandle handle) override;

  struct OpenHandle;

private:
  // A call entered in the log, with the fault that answers it in place of DOS, if any.
  struct CallStart {
    std::size_t index = 0;
    std::optional<Fault> fault;
  };
  CallStart enter(DosCall call);
  DosAnswer finish(std::size_t index, DosAnswer answer);
  DosAnswer refuse(std::size_t index, std::uint16_t error, std::uint16_t extended = 0);
  DosAnswer answer_fault(const CallStart& start);
  [[nodiscard]] OpenHandle* find_handle(DosHandle handle);
  [[nodiscard]] std::optional<DosHandle> free_handle() const;
  DosHandle grant(DosHandle handle, std::unique_ptr<OpenHandle> open);

  SimFileSystem& files_;
  SimScreen& screen_;
  DosVersion version_{5, 0};
  std::string tail_;
  bool output_redirected_ = false;
  bool input_redirected_ = false;
  std::string output_;
  std::deque<std::uint8_t> type_ahead_;
  std::deque<std::uint8_t> after_prompt_;
  std::size_t handle_limit_ = 20;
  std::vector<std::unique_ptr<OpenHandle>> handles_; // index = handle - 5
  std::vector<Fault> faults_;
  std::vector<int> fault_matches_;
  std::vector<bool> fault_fired_;
  std::vector<DosCall> calls_;
  CriticalErrorHandler* critical_handler_ = nullptr;
  bool vectors_taken_ = false;
  bool ctrl_c_ = true;
  std::uint16_t extended_ = 0;
  int keys_read_ = 0;
  std::uint16_t console_information_ = device_info::console_device;
};

// One simulated PC, ready for a run.
struct SimPc {
  SimPc() = default;
  SimPc(std::uint8_t columns, std::uint8_t rows) : screen(columns, rows) {}

  SimFileSystem files;
  SimScreen screen;
  SimDos dos{files, screen};
};

} // namespace varlosk::sim
