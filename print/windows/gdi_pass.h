#pragma once

// A printer of the Windows print spooler, drawn on through GDI: each sheet one page of a
// print job, each line drawn in a fixed-pitch font at the layout's pitch, its characters
// one cell each, so that columns stay columns whatever the font.

#include "print/page_layout.h"
#include "print/sheets.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace varlosk::print::windows {

class SpoolerPrinter {
public:
  // The printer of that name, or the default printer for an empty name.
  explicit SpoolerPrinter(const std::string& name);
  ~SpoolerPrinter();
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  // Empty when the printer can be drawn on; else why not.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  [[nodiscard]] const std::string& name() const { return name_; }

  // Its paper, and what of it the printer cannot print on.
  [[nodiscard]] Paper paper() const;

  // Prints `sheets` as the job `title`; empty when the spooler took the whole job, else
  // why not. A stop asked for between sheets cancels the job: nothing of it is printed.
  std::string print(const std::vector<Sheet>& sheets, const std::string& title,
                    const PageLayout& layout, const std::function<bool()>& stop_asked);

private:
  std::string name_;
  std::string failure_;
  HDC device_ = nullptr;
};

} // namespace varlosk::print::windows
