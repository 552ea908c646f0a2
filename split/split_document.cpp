#include "split/split_document.h"

#include "split/main_services.h"

#include <algorithm>
#include <string_view>

namespace varlosk {
namespace {

constexpr std::int16_t document = 1;
constexpr std::int16_t odd_pages = 2;
constexpr std::int16_t even_pages = 3;

constexpr char page_end = '\f';
constexpr std::size_t cut_width = 80;

constexpr std::string_view blank_line = " ";
constexpr std::string_view banner_title = "Varlosk";
constexpr std::string_view banner_notice =
    "Splits a paged text into ODD.TXT and EVEN.TXT for two-sided printing.";
constexpr std::string_view progress_prefix = "Now processing ";
constexpr std::string_view progress_mark = ".";
constexpr std::string_view farewell = "Thank you.";

// Copies one page of the document to `page_file`, up to and including the first line that
// holds a form feed anywhere, even past the cut.
void copy_page(RunContext& run, std::int16_t page_file) {
  for (;;) {
    const SpaceString line = services(run).read_line(document);
    const SpaceString cut = services(run).left(line, cut_width);
    services(run).write_line(page_file, cut);
    if (line.holds(page_end)) {
      return;
    }
  }
}

} // namespace

void split_document(RunContext& run) {
  const SpaceString name = services(run).command_tail();
  services(run).open_file(name, document, FileMode::input);
  services(run).open_file("ODD.TXT", odd_pages, FileMode::output);
  services(run).open_file("EVEN.TXT", even_pages, FileMode::output);

  services(run).print_line(blank_line);
  services(run).print_line(banner_title);
  services(run).print_line(banner_notice);
  services(run).print_line(blank_line);
  services(run).print_item(progress_prefix);
  const SpaceString shown_name = services(run).command_tail();
  services(run).print_line(shown_name);
  services(run).print_line(blank_line);

  do {
    services(run).print_item(progress_mark);
    copy_page(run, odd_pages);
    copy_page(run, even_pages);
  } while (!services(run).at_end(document));

  services(run).close_all();
  services(run).print_line(blank_line);
  services(run).print_line(farewell);
  services(run).print_line(blank_line);
  services(run).end_program();
}

} // namespace varlosk
