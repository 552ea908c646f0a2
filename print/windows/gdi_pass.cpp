/*
 * Opens a spooler printer as a GDI device, reports its paper in points and draws sheets on it as
 * one job. The constructor leaves either a device or a failure text, and paper and print need the
 * device, so failure has to be looked at first. For a job, print turns the layout into a grid of
 * device units, fits the font to it by measuring, and then has draw_sheet place each line of each
 * page on that grid.
 */
#include "print/windows/gdi_pass.h"

#include "print/windows/wide_text.h"

#include <algorithm>

namespace varlosk::print::windows {

namespace {

constexpr int points_per_inch = 72;
// In points: a quarter of an inch, kept even where the device could print closer to the edge.
constexpr int least_margin = 18;

// Device units from hundredths of a point, rounded up.
int device_units(int hundredths_of_a_point, int dots_per_inch) {
  // At 600 dots per inch, 1800 hundredths (18 points) give 1080000 / 7200 = 150 units, and 1801
  // give 151. The product is formed in 64 bits.
  const long long scaled = 1LL * hundredths_of_a_point * dots_per_inch;
  constexpr long long per_inch = 100LL * points_per_inch;
  return static_cast<int>((scaled + per_inch - 1) / per_inch);
}

// Points from device units, rounded up, so that a margin is never smaller than the device's.
int points(int units, int dots_per_inch) {
  // At 600 dots per inch, 100 units are exactly 12 points, and 101 units become 13.
  return (units * points_per_inch + dots_per_inch - 1) / dots_per_inch;
}

// A font selected into a device while it lives.
class SelectedFont {
public:
  // `em` is the height of the font's em, as a point size is.
  SelectedFont(HDC device, int em) : device_(device) {
    LOGFONTW wanted{};
    // A negative height asks for the em itself; a positive one would be taken as the cell's
    // height, which includes the internal leading.
    wanted.lfHeight = -em;
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wanted.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(wanted.lfFaceName, L"Courier New", LF_FACESIZE);
    font_ = CreateFontIndirectW(&wanted);
    previous_ = SelectObject(device_, font_);
  }
  ~SelectedFont() {
    // GDI does not delete a font that is still selected, so the earlier one goes back first.
    SelectObject(device_, previous_);
    DeleteObject(font_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

  [[nodiscard]] int character_width() const {
    TEXTMETRICW metrics{};
    GetTextMetricsW(device_, &metrics);
    return static_cast<int>(metrics.tmAveCharWidth);
  }

private:
  HDC device_;
  HFONT font_;
  HGDIOBJ previous_;
};

struct TextGrid {
  int left = 0;
  int top = 0;
  int cell_width = 1;
  int line_height = 1;
  // The font's em: the line's height, or less where that would make a character wider than
  // a cell. A smaller font than the layout's pitch asks for keeps its own, so that a line of
  // a long page reads as a line, not as letters spaced out.
  int em = 1;
};

void draw_sheet(HDC device, const Sheet& sheet, const TextGrid& grid) {
  const SelectedFont font(device, grid.em);
  SetTextAlign(device, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  SetBkMode(device, TRANSPARENT);
  int y = grid.top;
  for (const PrintedLine& line : sheet.lines) {
    const std::wstring text = wide(line.text);
    // Explicit advances put every character on the grid whatever the font's own widths. A
    // surrogate pair is one character in two units: the first gets the cell and the second 0, so
    // the text after it stays in its column.
    std::vector<INT> advances(text.size(), grid.cell_width);
    for (std::size_t index = 0; index + 1 < text.size(); ++index) {
      if (text[index] >= 0xD800 && text[index] < 0xDC00) {
        advances[++index] = 0;
      }
    }
    if (!text.empty()) {
      ExtTextOutW(device, grid.left, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                  advances.data());
    }
    // An empty line draws nothing but still moves down.
    y += grid.line_height;
  }
}

} // namespace

SpoolerPrinter::SpoolerPrinter(const std::string& name) : name_(name) {
  std::wstring printer = wide(name);
  if (printer.empty()) {
    DWORD size = 0;
    // The first call only asks for the size, which counts the terminating null; it is cut off
    // again below, once the name has been fetched.
    GetDefaultPrinterW(nullptr, &size);
    printer.resize(size);
    if (size == 0 || GetDefaultPrinterW(printer.data(), &size) == 0) {
      failure_ = "there is no default printer; name one with /D:";
      return;
    }
    printer.resize(size - 1);
    name_ = utf8(printer);
  }
  HANDLE opened = nullptr;
  // Opened only to check the name and get an error text for it; the drawing goes through the
  // device context made next.
  if (OpenPrinterW(printer.data(), &opened, nullptr) == 0) {
    failure_ = "cannot use the printer \"" + name_ + "\": " + error_text(GetLastError());
    return;
  }
  ClosePrinter(opened);
  device_ = CreateDCW(L"WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (device_ == nullptr) {
    failure_ = "cannot use the printer \"" + name_ + "\": " + error_text(GetLastError());
  }
}

SpoolerPrinter::~SpoolerPrinter() {
  if (device_ != nullptr) {
    DeleteDC(device_);
  }
}

Paper SpoolerPrinter::paper() const {
  const int across = GetDeviceCaps(device_, LOGPIXELSX);
  const int down = GetDeviceCaps(device_, LOGPIXELSY);
  const int width = GetDeviceCaps(device_, PHYSICALWIDTH);
  const int height = GetDeviceCaps(device_, PHYSICALHEIGHT);
  const int left = GetDeviceCaps(device_, PHYSICALOFFSETX);
  const int top = GetDeviceCaps(device_, PHYSICALOFFSETY);
  // What is left of the sheet after the near offset and the printable width: 5100 - 100 - 4900
  // gives 100 units. The larger of the two sides then serves for both, so the margin holds on
  // either edge.
  const int right = width - left - GetDeviceCaps(device_, HORZRES);
  const int bottom = height - top - GetDeviceCaps(device_, VERTRES);
  Paper paper{MediaSize{"the printer's", width * points_per_inch / across,
                        height * points_per_inch / down}};
  paper.side_margin = std::max(least_margin, points(std::max(left, right), across));
  paper.top_and_bottom_margin = std::max(least_margin, points(std::max(top, bottom), down));
  return paper;
}

std::string SpoolerPrinter::print(const std::vector<Sheet>& sheets, const std::string& title,
                                  const PageLayout& layout,
                                  const std::function<bool()>& stop_asked) {
  const int across = GetDeviceCaps(device_, LOGPIXELSX);
  const int down = GetDeviceCaps(device_, LOGPIXELSY);
  TextGrid grid;
  // The page's origin is the corner of what the printer can print.
  grid.left = device_units(layout.left, across) - GetDeviceCaps(device_, PHYSICALOFFSETX);
  grid.top = device_units(layout.top, down) - GetDeviceCaps(device_, PHYSICALOFFSETY);
  // 600 dots per inch at 1000 hundredths (10 characters per inch) give a cell of 60 units.
  grid.cell_width = std::max(1, across * 100 / layout.cpi_hundredths);
  grid.line_height = std::max(1, down * 100 / layout.lpi_hundredths);
  grid.em = grid.line_height;
  // Starts with an em as high as the line and shrinks it in proportion if its characters are too
  // wide: em 100, width 60 and cell 50 give em 83. The second try measures that em. Once a font
  // fits, the cell takes its width. The em stays at least 1, as a height of 0 would ask GDI for a
  // default size.
  for (int tries = 0; tries < 2; ++tries) {
    const SelectedFont font(device_, grid.em);
    const int width = font.character_width();
    if (width > grid.cell_width) {
      grid.em = std::max(1, grid.em * grid.cell_width / width);
    } else {
      grid.cell_width = std::max(1, width);
      break;
    }
  }

  const std::wstring document_name = wide(title);
  DOCINFOW job{};
  job.cbSize = sizeof job;
  job.lpszDocName = document_name.c_str();
  if (StartDocW(device_, &job) <= 0) {
    return "the print spooler did not take the job: " + error_text(GetLastError());
  }
  for (const Sheet& sheet : sheets) {
    // A stop returns an empty text like a success, so the caller has to ask about the stop itself.
    if (stop_asked()) {
      AbortDoc(device_);
      return {};
    }
    if (StartPage(device_) <= 0) {
      // Kept before AbortDoc, which can change the last error.
      const DWORD error = GetLastError();
      AbortDoc(device_);
      return "the print spooler did not take a page: " + error_text(error);
    }
    draw_sheet(device_, sheet, grid);
    if (EndPage(device_) <= 0) {
      const DWORD error = GetLastError();
      AbortDoc(device_);
      return "the print spooler did not take a page: " + error_text(error);
    }
  }
  // The last chance to cancel: EndDoc hands over the finished job.
  if (stop_asked()) {
    AbortDoc(device_);
    return {};
  }
  if (EndDoc(device_) <= 0) {
    return "the print spooler did not print the job: " + error_text(GetLastError());
  }
  return {};
}

} // namespace varlosk::print::windows
