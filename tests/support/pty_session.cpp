#include "support/pty_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace varlosk::testing {

namespace {

// The equals sign makes a whole name match, so TERMINFO= is kept although TERM= is dropped; "LC_"
// stands for the whole family.
bool is_terminal_setting(std::string_view setting) {
  for (const std::string_view name :
       {"TERM=", "LANG=", "LC_", "TMUX=", "TMUX_PANE=", "COLUMNS=", "LINES="}) {
    if (setting.starts_with(name)) {
      return true;
    }
  }
  return false;
}

} // namespace

PtySession::PtySession(const std::vector<std::string>& command, PtyOptions options) {
  if (!terminal_.usable()) {
    throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
  }
  const std::string& slave_name = terminal_.slave_name();
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  // Set before the fork, so the command finds this size at its first query.
  ioctl(terminal_.master(), TIOCSWINSZ, &size);

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!is_terminal_setting(*entry)) {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back("TERM=" + options.term);
  environment.push_back("LC_ALL=" + options.locale);
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  // Both arrays only borrow the strings' memory: command and environment must stay unchanged until
  // execve. They are built before the fork, leaving the child little but system calls.
  std::vector<char*> argv;
  for (const std::string& argument : command) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& setting : environment) {
    envp.push_back(setting.data());
  }
  envp.push_back(nullptr);

  child_ = fork();
  if (child_ < 0) {
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (child_ == 0) {
    // Only a session leader without a controlling terminal can take one through TIOCSCTTY, so this
    // has to come first.
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
      _exit(126);
    }
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    // Replaces the descriptor only; the pseudo-terminal remains the controlling terminal, which
    // the command can still open as /dev/tty.
    if (!options.standard_input_file.empty()) {
      const int file = open(options.standard_input_file.c_str(), O_RDONLY);
      if (file < 0) {
        _exit(126);
      }
      dup2(file, STDIN_FILENO);
      close(file);
    }
    if (!options.standard_output_file.empty()) {
      const int file =
          open(options.standard_output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (file < 0) {
        _exit(126);
      }
      dup2(file, STDOUT_FILENO);
      close(file);
    }
    // A slave numbered 0 to 2 is itself a standard descriptor and must stay open.
    if (slave > STDERR_FILENO) {
      close(slave);
    }
    // execve searches no PATH, so the command's first word must be a path. Status 127 means it
    // could not be executed, 126 that the set-up before it failed; _exit skips the exit handlers
    // inherited from the test.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

// After wait_for_exit has reaped the child, child_ is -1, so no signal goes to a process number
// that may belong to another process by then.
PtySession::~PtySession() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool PtySession::read_some(std::chrono::milliseconds wait) {
  pollfd ready{terminal_.master(), POLLIN, 0};
  const int count = poll(&ready, 1, static_cast<int>(wait.count()));
  if (count <= 0) {
    // A timeout or an interrupted poll also counts as true: the result means that reading may go
    // on, not that bytes came.
    return count == 0 || errno == EINTR;
  }
  char chunk[4096];
  const ssize_t got = read(terminal_.master(), chunk, sizeof chunk);
  if (got > 0) {
    output_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  // EIO: every descriptor of the terminal's other side is closed.
  return got < 0 && errno == EINTR;
}

// Searches everything since the start, so a text that was already shown is found at once, without
// reading.
bool PtySession::read_until(std::string_view text, std::chrono::milliseconds deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_some(left)) {
      return output_.find(text) != std::string::npos;
    }
  }
  return true;
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(terminal_.master(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      throw std::runtime_error(std::string("cannot type into the terminal: ") +
                               std::strerror(errno));
    }
    // write may take only part: of 10 bytes with 4 written, the last 6 go round again.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

termios PtySession::terminal_modes() const {
  termios modes{};
  if (tcgetattr(terminal_.master(), &modes) != 0) {
    throw std::runtime_error(std::string("no terminal modes: ") + std::strerror(errno));
  }
  return modes;
}

// Alternates between asking for the child's end and reading, because a command whose output nobody
// takes can block and never exit.
std::optional<int> PtySession::wait_for_exit(std::chrono::milliseconds deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child_, &status, WNOHANG);
    if (ended == child_) {
      child_ = -1;
      // What the command wrote last is still to be read.
      for (pollfd ready{terminal_.master(), POLLIN, 0}; poll(&ready, 1, 0) > 0;) {
        char chunk[4096];
        const ssize_t got = read(terminal_.master(), chunk, sizeof chunk);
        if (got <= 0) {
          break;
        }
        output_.append(chunk, static_cast<std::size_t>(got));
      }
      // An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    // Short reads of at most 20 ms let the exit be noticed soon. Once the slave side is closed
    // read_some returns false immediately, and the sleep keeps the loop from spinning while the
    // process lives on.
    if (!read_some(std::min(left, std::chrono::milliseconds(20)))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

termios fresh_terminal_modes() {
  const PseudoTerminal terminal;
  if (!terminal.usable()) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const int slave = terminal.open_slave();
  termios modes{};
  const bool read = slave >= 0 && tcgetattr(slave, &modes) == 0;
  // Closed before the throw below, so the descriptor is released on failure too.
  if (slave >= 0) {
    close(slave);
  }
  if (!read) {
    throw std::runtime_error("no terminal modes");
  }
  return modes;
}

// Compares the four flag words and every control character; other fields of the structure take no
// part.
bool same_modes(const termios& left, const termios& right) {
  return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag &&
         left.c_cflag == right.c_cflag && left.c_lflag == right.c_lflag &&
         std::equal(std::begin(left.c_cc), std::end(left.c_cc), std::begin(right.c_cc));
}

} // namespace varlosk::testing
