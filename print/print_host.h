#pragma once

// What the printing of a document asks of the host it runs on: varlosk run on the document
// in a work directory of its own, the printer's paper, a pass of sheets sent to the print
// system, the answer to the question between the passes, and whether the user asked to
// stop. The rules between them (print_job.h) are the same on every host.

#include "print/characters.h"
#include "print/page_layout.h"
#include "print/sheets.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::print {

// What varlosk made of the document, and what it was.
struct SplitDocument {
  std::string odd;
  std::string even;
  // The lines of each page of the document and whether its last page ends with its
  // form-feed line, as DocumentPages counts them.
  std::vector<std::size_t> page_lines;
  bool last_page_ended = false;
  int status = 0;
  std::string transcript;
};

enum class TurnOverAnswer {
  // Enter, or any answer but a stop.
  print,
  // n or q (in either case, and any word that begins with one), or the end of input typed
  // at the terminal.
  stop,
  // No terminal, and standard input ended without a line.
  no_answer,
  // The user asked to stop (Ctrl-C).
  stopped,
};

struct TurnOverReply {
  TurnOverAnswer answer = TurnOverAnswer::no_answer;
  // Whether the answer came from a terminal, which echoed its line end.
  bool from_terminal = false;
};

// The answer a typed line gives: only its first word counts.
TurnOverAnswer answer_of_line(std::string_view line);

// A pass is "odd" or "even".
class PrintHost {
public:
  virtual ~PrintHost() = default;

  // The character set of that name; none, with `failure` saying why, when the host has none.
  virtual std::unique_ptr<CharacterSet> named_character_set(const std::string& name,
                                                            std::string& failure) = 0;
  // Runs varlosk on the document; none when it could not be run at all or the document
  // could not be read, which the host has said.
  virtual std::optional<SplitDocument> split() = 0;
  // The paper of the printer the sheets go to.
  virtual Paper paper() = 0;
  // Sends one pass's sheets to the printer: 0 when the print system took them, else the
  // status, the failure said by the host.
  virtual int print_pass(const std::vector<Sheet>& sheets, std::string_view pass,
                         const PageLayout& layout) = 0;
  // Waits for the answer to the question before the even pages.
  virtual TurnOverReply wait_for_turn_over() = 0;
  // Whether the user asked to stop: then nothing more is said or printed.
  [[nodiscard]] virtual bool stopping() const = 0;
  // How the user asks for these pages again ("-P 1-2", "/P:1-2"), and where the question can
  // be asked ("on a terminal").
  [[nodiscard]] virtual std::string page_list_option(const std::string& pages) const = 0;
  [[nodiscard]] virtual std::string where_asked() const = 0;
};

} // namespace varlosk::print
