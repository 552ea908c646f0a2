// Whole runs on the simulated PC on any document: the page files hold every line of the
// document cut to 80 characters, in order, alternating at form-feed lines; the run ends
// normally exactly when the last line ends an even page, and otherwise with error 62
// after one dot per page pair begun; the document is never written.

#include "platform/sim/sim_pc.h"
#include "require.h"
#include "runtime/program.h"
#include "split/split_document.h"
#include "support/line_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace varlosk::fuzz {
namespace {

constexpr std::uint16_t segment = 0x1234;

const std::string banner = " \r\nVarlosk\r\nSplits a paged text into ODD.TXT and EVEN.TXT for "
                           "two-sided printing.\r\n \r\nNow processing DOC.TXT\r\n \r\n";

// The transcript after the banner, without its line ends: the dots, then the farewell or
// the report of error 62.
std::string after_banner(const testing::ModelRun& model, const std::string& location) {
  std::string text(model.pairs_begun, '.');
  if (model.normal_end) {
    return text + " Thank you. ";
  }
  return text + "Input past end of file in module VARLOSK  at address " + location;
}

std::string without_line_ends(std::string text) {
  std::erase(text, '\r');
  std::erase(text, '\n');
  return text;
}

} // namespace
} // namespace varlosk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varlosk;
  using fuzz::require;
  const std::string document(reinterpret_cast<const char*>(data), size);
  sim::SimPc pc;
  pc.files.write_file("C:\\DOCS\\DOC.TXT", document);
  pc.dos.set_command_tail("doc.txt");
  pc.dos.redirect_output();
  const int status = start_program(pc.dos, pc.screen, split_module_name,
                                   MainProcedure(split_document), fuzz::segment);

  const testing::ModelRun model = testing::model_split(testing::model_lines(document, false));
  require(pc.files.read_file("C:\\DOCS\\ODD.TXT") == model.odd, "ODD.TXT holds the odd pages");
  require(pc.files.read_file("C:\\DOCS\\EVEN.TXT") == model.even, "EVEN.TXT holds the even pages");
  require(status == (model.normal_end ? 0 : error::input_past_end),
          "the run ends normally exactly after an even page, else with error 62");
  const std::string& output = pc.dos.redirected_output();
  require(output.starts_with(fuzz::banner), "the banner comes first");
  const std::string location = output.size() >= 11 ? output.substr(output.size() - 11, 9) : "";
  require(model.normal_end || location.starts_with("1234:"),
          "the report names the main procedure's segment");
  require(fuzz::without_line_ends(output.substr(std::min(output.size(), fuzz::banner.size()))) ==
              fuzz::after_banner(model, location),
          "one dot per page pair begun, then the farewell or the report");
  require(pc.files.read_file("C:\\DOCS\\DOC.TXT") == document, "the document is never written");
  require(pc.dos.open_handles() == 0, "every handle is closed");
  return 0;
}
