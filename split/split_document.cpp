/*
 * Deals the pages of a text document out in turn to two files, starting with ODD.TXT, and shows
 * progress on the console. Each step goes through `services`, which records the call's site in the
 * run state before the service runs, so a report can name the step that failed. A RunError passes
 * straight through to start_program, which does the reporting and finishing.
 */
#include "split/split_document.h"

#include "split/main_services.h"
#include "split/page_rule.h"

#include <algorithm>
#include <string_view>

namespace varlosk {
namespace {

constexpr std::int16_t document = 1;
constexpr std::int16_t odd_pages = 2;
constexpr std::int16_t even_pages = 3;

constexpr std::string_view blank_line = " ";
constexpr std::string_view banner_title = "Varlosk";
constexpr std::string_view banner_notice =
    "Splits a paged text into ODD.TXT and EVEN.TXT for two-sided printing.";
constexpr std::string_view progress_prefix = "Now processing ";
constexpr std::string_view progress_mark = ".";
constexpr std::string_view farewell = "Thank you.";

// The offset that a report names for each call.
namespace site {
// Reports print the value as four hex digits, so a failed read of a page line shows 01E6 after the
// colon. Both page files share the three copy_page sites, so the offset alone does not tell which
// was being written.
constexpr CallSite read_page_line{0x01E6};
constexpr CallSite cut_page_line{0x01F5};
constexpr CallSite write_page_line{0x020D};
constexpr CallSite take_document_name{0x02A4};
constexpr CallSite open_document{0x02BB};
constexpr CallSite open_odd_pages{0x02CB};
constexpr CallSite open_even_pages{0x02DB};
constexpr CallSite print_banner_top{0x02FB};
constexpr CallSite print_banner_title{0x030B};
constexpr CallSite print_banner_notice{0x031B};
constexpr CallSite print_banner_bottom{0x032B};
constexpr CallSite print_progress_prefix{0x033B};
constexpr CallSite take_shown_name{0x034A};
constexpr CallSite print_shown_name{0x035B};
constexpr CallSite print_progress_bottom{0x036B};
constexpr CallSite print_progress_mark{0x039D};
constexpr CallSite test_document_end{0x03C5};
constexpr CallSite close_files{0x03EB};
constexpr CallSite print_farewell_top{0x03FB};
constexpr CallSite print_farewell{0x040B};
constexpr CallSite print_farewell_bottom{0x041B};
constexpr CallSite end_run{0x042B};
} // namespace site

// Copies one page of the document to `page_file`, up to and including the first line that
// holds a form feed anywhere, even past the cut.
void copy_page(RunContext& run, std::int16_t page_file) {
  for (;;) {
    const SpaceString line = services(run, site::read_page_line).read_line(document);
    const SpaceString cut = services(run, site::cut_page_line).left(line, page_rule::cut_width);
    services(run, site::write_page_line).write_line(page_file, cut);
    // Tested on the uncut line: a form feed at index 300 ends the page although `cut` no longer
    // holds it. The test follows the write, so the closing line still belongs to this page.
    if (line.holds(page_rule::page_end)) {
      return;
    }
  }
}

} // namespace

void split_document(RunContext& run) {
  const SpaceString name = services(run, site::take_document_name).command_tail();
  // Opened first, so that an error here leaves before either page file is opened for output.
  services(run, site::open_document).open_file(name, document, FileMode::input);
  services(run, site::open_odd_pages).open_file("ODD.TXT", odd_pages, FileMode::output);
  services(run, site::open_even_pages).open_file("EVEN.TXT", even_pages, FileMode::output);

  services(run, site::print_banner_top).print_line(blank_line);
  services(run, site::print_banner_title).print_line(banner_title);
  services(run, site::print_banner_notice).print_line(banner_notice);
  services(run, site::print_banner_bottom).print_line(blank_line);
  services(run, site::print_progress_prefix).print_item(progress_prefix);
  const SpaceString shown_name = services(run, site::take_shown_name).command_tail();
  services(run, site::print_shown_name).print_line(shown_name);
  services(run, site::print_progress_bottom).print_line(blank_line);

  // The end is tested only after a pair of pages. With three pages, the second round copies page
  // 3, then the read for page 4 raises error 62.
  do {
    services(run, site::print_progress_mark).print_item(progress_mark);
    copy_page(run, odd_pages);
    copy_page(run, even_pages);
  } while (!services(run, site::test_document_end).at_end(document));

  // Closing before the farewell means an error raised here is reported at this site and no thanks
  // are printed.
  services(run, site::close_files).close_all();
  services(run, site::print_farewell_top).print_line(blank_line);
  services(run, site::print_farewell).print_line(farewell);
  services(run, site::print_farewell_bottom).print_line(blank_line);
  // Only clears the current error; the run finishes once this procedure returns.
  services(run, site::end_run).end_program();
}

} // namespace varlosk
