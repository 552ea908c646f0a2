/*
 * Reads one line of answer byte by byte, until its line end, the end of input or a stop signal.
 * AnswerSource picks the descriptor and closes only one it opened itself. The loop relies on the
 * StopSignals handlers being set without SA_RESTART, so that a blocked read returns.
 */
#include "print/posix/turn_over_answer.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace varlosk::print {

namespace {

class AnswerSource {
public:
  AnswerSource() {
    if (isatty(STDIN_FILENO) == 1) {
      descriptor_ = STDIN_FILENO;
      terminal_ = true;
      return;
    }
    owned_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (owned_ != -1 && isatty(owned_) == 1) {
      descriptor_ = owned_;
      terminal_ = true;
    }
  }
  ~AnswerSource() {
    if (owned_ != -1) {
      close(owned_);
    }
  }
  AnswerSource(const AnswerSource&) = delete;
  AnswerSource& operator=(const AnswerSource&) = delete;

  [[nodiscard]] int descriptor() const { return descriptor_; }
  [[nodiscard]] bool terminal() const { return terminal_; }

private:
  // Stays standard input, with terminal_ false, when no terminal is found.
  int descriptor_ = STDIN_FILENO;
  int owned_ = -1;
  bool terminal_ = false;
};

} // namespace

TurnOverReply wait_for_turn_over(const StopSignals& signals) {
  const AnswerSource source;
  TurnOverReply reply;
  reply.from_terminal = source.terminal();
  if (source.terminal()) {
    tcflush(source.descriptor(), TCIFLUSH);
  }
  std::string line;
  while (signals.received() == 0) {
    char byte = 0;
    const auto got = read(source.descriptor(), &byte, 1);
    // Back to the loop's condition, which tells a stop signal from any other interruption.
    if (got == -1 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      // Ctrl-D at the terminal is a stop the user chose; without a terminal, no answer.
      reply.answer = source.terminal() ? TurnOverAnswer::stop : TurnOverAnswer::no_answer;
      return reply;
    }
    if (byte == '\n') {
      reply.answer = answer_of_line(line);
      return reply;
    }
    // Only the answer's first word counts.
    if (line.size() < 16) {
      // Bytes past the sixteenth are read but not kept, so a long line cannot grow the string.
      line += byte;
    }
  }
  reply.answer = TurnOverAnswer::stopped;
  return reply;
}

} // namespace varlosk::print
