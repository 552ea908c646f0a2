// Faults that last: every call of one DOS function fails the same way, as on a disk that
// is gone for good. The run still ends, with at most one report for the failure that
// stopped the main procedure and one for each file the finishing could not close.

#include "support/answer_rules.h"
#include "support/call_log.h"
#include "support/observed_run.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace varlosk::testing {
namespace {

using sim::DosFunction;
using sim::Fault;

// More than any run of these documents makes calls of one function.
constexpr int lasting = 200;

std::string pages(int count) {
  std::string text;
  for (int page = 1; page <= count; ++page) {
    for (int line = 1; line <= 12; ++line) {
      text += "page " + std::to_string(page) + " line " + std::to_string(line) +
              std::string(50, 'x') + (line == 12 ? "\f\r\n" : "\r\n");
    }
  }
  return text;
}

std::vector<Fault> lasting_faults() {
  std::vector<Fault> faults;
  for (const DosFunction function : {DosFunction::open, DosFunction::create, DosFunction::read,
                                     DosFunction::write, DosFunction::close}) {
    Fault refusal;
    refusal.function = function;
    refusal.error = 5;
    refusal.extended = 5;
    faults.push_back(refusal);
    for (const std::uint8_t code : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{12}}) {
      Fault critical;
      critical.function = function;
      critical.kind = Fault::Kind::critical;
      critical.critical.code = code;
      critical.extended = static_cast<std::uint16_t>(0x13 + code);
      faults.push_back(critical);
    }
  }
  Fault full;
  full.function = DosFunction::write;
  full.kind = Fault::Kind::short_write;
  full.bytes_taken = 100;
  faults.push_back(full);
  return faults;
}

// The numbers of the reports in a run's direct console output, in order.
std::vector<std::uint16_t> report_codes(const std::string& stream) {
  std::vector<std::uint16_t> codes;
  const std::string marker = " in module VARLOSK ";
  for (std::size_t at = stream.find(marker); at != std::string::npos;
       at = stream.find(marker, at + 1)) {
    const std::size_t text = stream.rfind("\r\n", at) + 2;
    codes.push_back(code_of(stream.substr(text, at - text)));
  }
  return codes;
}

// Whether every handle DOS granted has a close asked for after it, whatever DOS answered.
bool closes_asked_for(const std::vector<sim::DosCall>& calls) {
  std::set<DosHandle> waiting;
  for (const sim::DosCall& call : calls) {
    if (granted_handle(call)) {
      waiting.insert(call.answer.value);
    } else if (call.function == DosFunction::close) {
      waiting.erase(call.handle);
    }
  }
  return waiting.empty();
}

TEST(LastingFaults, EveryCallOfOneFunctionFailsAndTheRunStillEnds) {
  for (const int page_count : {4, 3}) {
    for (const DosVersion version : {DosVersion{2, 10}, DosVersion{3, 0}}) {
      for (const Fault& lasting_fault : lasting_faults()) {
        const std::string label = std::to_string(page_count) + " pages, DOS " +
                                  std::to_string(version.major) + ", every " +
                                  function_name(lasting_fault.function) + " answered by " +
                                  describe_fault(lasting_fault);
        const std::vector<Fault> faults(lasting, lasting_fault);
        const ObservedRun run = observe_run({pages(page_count), false, false, version}, faults);
        ASSERT_TRUE(run.escaped.empty()) << label << ": " << run.escaped;
        const std::vector<std::uint16_t> codes = report_codes(run.console_stream);
        // The document and the two page files: one report for the failure that ended the
        // main procedure, one for each file whose close then failed.
        EXPECT_GE(codes.size(), 1U) << label;
        EXPECT_LE(codes.size(), 4U) << label << ": the finishing meets a released file again, "
                                    << codes.size() << " reports";
        for (const std::uint16_t code : codes) {
          EXPECT_NE(code, 0) << label << ": every report has its text";
        }
        EXPECT_EQ(run.status, codes.empty() ? 0 : codes.back()) << label;
        EXPECT_EQ(run.keys_read, 1) << label << ": one key prompt";
        EXPECT_EQ(run.strings_in_use, std::size_t{0}) << label;
        EXPECT_EQ(run.files_open, std::size_t{0}) << label;
        EXPECT_TRUE(closes_asked_for(run.calls)) << label << ": a close for every handle";
        EXPECT_TRUE(run.vectors_put_back && run.ctrl_c_put_back) << label;
      }
    }
  }
}

} // namespace
} // namespace varlosk::testing
