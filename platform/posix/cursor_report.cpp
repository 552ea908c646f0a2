/*
 * Sends a request to a terminal and picks the position answer out of the bytes that come back. The
 * query changes the input's modes before it writes, then polls and reads until the parser finds a
 * complete answer in everything gathered so far, or the time runs out. Either way the modes are
 * restored, and the bytes around the answer are handed back as typed keys.
 */
#include "platform/posix/cursor_report.h"

#include "platform/posix/host_retry.h"
#include "platform/posix/host_terminal_modes.h"
#include "platform/posix/terminal_input_modes.h"
#include "platform/posix/terminal_restore.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace varlosk::posix {

namespace {

constexpr char escape = '\x1b';

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a decimal number at `at`, moving past it; nothing when no digit stands there.
std::optional<int> read_number(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  long value = 0;
  while (at < text.size() && is_digit(text[at])) {
    value = value * 10 + (text[at] - '0');
    // Checked after each digit, so the value peaks at 1000009 and cannot overflow a 32-bit long.
    if (value > 100000) {
      return std::nullopt;
    }
    ++at;
  }
  if (at == start) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<CursorReport> report_at(std::string_view input, std::size_t offset) {
  std::size_t at = offset;
  if (input.substr(at, 2) != "\x1b[") {
    return std::nullopt;
  }
  at += 2;
  const std::optional<int> row = read_number(input, at);
  if (!row || at >= input.size() || input[at] != ';') {
    return std::nullopt;
  }
  ++at;
  const std::optional<int> column = read_number(input, at);
  if (!column || at >= input.size() || input[at] != 'R' || *row < 1 || *column < 1) {
    return std::nullopt;
  }
  ++at;
  // With the letter a, then ESC and [5;10R, searched from offset 1, this gives row 4, column 9 and
  // length 7.
  return CursorReport{*row - 1, *column - 1, offset, at - offset};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        retry_on_interrupt([&] { return write(fd, bytes.data(), bytes.size()); });
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

} // namespace

// An ESC that begins something else, such as an arrow key, is passed over and the search resumes
// one byte later.
std::optional<CursorReport> find_cursor_report(std::string_view input) {
  for (std::size_t offset = input.find(escape); offset != std::string_view::npos;
       offset = input.find(escape, offset + 1)) {
    if (std::optional<CursorReport> report = report_at(input, offset)) {
      return report;
    }
  }
  return std::nullopt;
}

CursorQuery query_cursor_position(int output_fd, int input_fd, std::string_view request,
                                  std::chrono::milliseconds deadline) {
  CursorQuery query;
  termios found{};
  // Input that is not a terminal ends here, before the request is written.
  if (tcgetattr(input_fd, &found) != 0) {
    return query;
  }
  if (!take_terminal_modes(input_fd, found,
                           terminal_modes_for(found, TerminalUse::cursor_answer))) {
    return query;
  }
  std::string received;
  if (write_all(output_fd, request)) {
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    std::optional<CursorReport> report;
    while (!report) {
      // Recomputed each round, so interrupts and typed keys do not extend the deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        break;
      }
      pollfd waiting{input_fd, POLLIN, 0};
      const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready <= 0 || (waiting.revents & POLLIN) == 0) {
        break;
      }
      std::array<char, 256> chunk{};
      const ssize_t got =
          retry_on_interrupt([&] { return read(input_fd, chunk.data(), chunk.size()); });
      if (got <= 0) {
        break;
      }
      received.append(chunk.data(), static_cast<std::size_t>(got));
      // The whole buffer is searched again, because an answer can be split between two reads.
      report = find_cursor_report(received);
    }
    query.report = report;
  }
  restore_terminal_modes(input_fd);
  // Without a report, a partial answer stays among the typed keys.
  if (query.report) {
    received.erase(query.report->offset, query.report->length);
  }
  query.typed_keys = std::move(received);
  return query;
}

} // namespace varlosk::posix
