// The fault sweep: for a few fixed documents, the whole program runs once per DOS call it
// makes and per answer that the error tables map at that call (every DOS error code, a
// short write, every critical error as a disk and as a character-device failure), on DOS
// 2.10 and 3.00, with standard output on the screen and redirected. The expectation of
// each run comes from the rules (answer_rules.h) and from the run without the fault.

#include "support/answer_rules.h"
#include "support/call_log.h"
#include "support/observed_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace varlosk::testing {
namespace {

using sim::DosCall;
using sim::DosFunction;
using sim::Fault;

constexpr std::size_t cut_width = 80;
constexpr int failures_shown = 25;

// Page n: eight lines of 70 characters, then its form-feed line; so a page file of two
// pages passes two 512-byte blocks.
std::string page(int n) {
  std::string text;
  for (int line = 1; line <= 8; ++line) {
    std::string row = "page " + std::to_string(n) + " line " + std::to_string(line) + " ";
    row.resize(70, static_cast<char>('a' + (n * 8 + line) % 26));
    text += row + "\r\n";
  }
  return text + "end of page " + std::to_string(n) + "\f\r\n";
}

std::string pages(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += page(n);
  }
  return text;
}

// Two pages of 600-character lines, each line across two or three 512-byte blocks; the
// form feeds stand past the cut.
std::string long_lines() {
  const auto line = [](char fill, std::size_t form_feed_at) {
    std::string text(600, fill);
    for (std::size_t i = 0; i < text.size(); i += 37) {
      text[i] = static_cast<char>('0' + i % 10);
    }
    if (form_feed_at < text.size()) {
      text[form_feed_at] = '\f';
    }
    return text + "\r\n";
  };
  return line('A', 600) + line('B', 300) + line('C', 600) + line('D', 599);
}

// The page files a run without faults writes: lines ended by CR LF, pages by a line that
// holds a form feed, odd pages to ODD.TXT, every line cut to 80 characters.
std::pair<std::string, std::string> split_model(const std::string& document) {
  std::string odd;
  std::string even;
  bool odd_page = true;
  std::size_t start = 0;
  while (start < document.size()) {
    const std::size_t end = document.find("\r\n", start);
    const std::string line = document.substr(start, end - start);
    (odd_page ? odd : even) += line.substr(0, cut_width) + "\r\n";
    if (line.find('\f') != std::string::npos) {
      odd_page = !odd_page;
    }
    start = end + 2;
  }
  return {odd, even};
}

struct Document {
  const char* label;
  std::string bytes;
  bool on_device;
  std::vector<std::uint16_t> clean_reports;
};

struct Report {
  std::uint16_t code = 0;
  std::uint16_t offset = 0;
  std::size_t first_call = 0; // the call index of its first byte
};

std::string hex4(std::uint16_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) {
    text += digits[(value >> shift) & 0xF];
  }
  return text;
}

std::string report_bytes(const Report& report) {
  return "\r\n" + std::string(message_of(report.code)) + " in module VARLOSK  at address " +
         hex4(sweep_segment) + ":" + hex4(report.offset) + "\r\n";
}

const std::string key_prompt = "\r\nHit any key to return to system\r\n";

std::string describe_reports(const std::vector<Report>& reports) {
  std::string text = "[";
  for (const Report& report : reports) {
    text +=
        (text.size() > 1 ? ", " : "") + std::to_string(report.code) + " at " + hex4(report.offset);
  }
  return text + "]";
}

std::vector<Report> parse_reports(const ObservedRun& run) {
  static const std::regex report(
      "\r\n([^\r\n]*) in module VARLOSK  at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n");
  std::vector<Report> reports;
  const std::string& stream = run.console_stream;
  for (auto match = std::sregex_iterator(stream.begin(), stream.end(), report);
       match != std::sregex_iterator(); ++match) {
    Report found;
    found.code = code_of((*match)[1].str());
    found.offset = static_cast<std::uint16_t>(std::stoul((*match)[3].str(), nullptr, 16));
    found.first_call = run.console_stream_calls[static_cast<std::size_t>(match->position())];
    reports.push_back(found);
  }
  return reports;
}

std::string describe_call(const DosCall& call, std::size_t index) {
  std::ostringstream text;
  text << "call " << index << " " << sim::function_name(call.function);
  if (!call.name.empty()) {
    text << " \"" << call.name << "\"";
  }
  if (call.function == DosFunction::read || call.function == DosFunction::write ||
      call.function == DosFunction::close || call.function == DosFunction::set_device_information) {
    text << " handle " << call.handle;
  }
  if (call.function == DosFunction::read || call.function == DosFunction::write) {
    text << " of " << call.count << " bytes";
  }
  return text.str();
}

// One set-up and the run without a fault that the runs with one are measured against.
struct Baseline {
  RunSetUp set_up;
  std::string label;
  ObservedRun clean;
  std::vector<CallRole> roles;
  std::set<DosHandle> devices;
  std::vector<Report> reports;
  std::string odd;
  std::string even;
};

struct Expectation {
  std::vector<Report> reports;
  std::optional<std::uint16_t> fault_error;
  std::size_t odd_length = 0;
  std::size_t even_length = 0;
};

// How much of a page file survives a fault that ends the run at call `index`: every byte
// written to it before the call, whether DOS has it or it waits in the buffer, since the
// finishing writes out every file still open. A page file loses only the rest of a
// buffer that DOS took in part (a short write), and the buffer of a close whose write
// fails, which releases the file at once.
std::size_t surviving_length(const Baseline& base, std::size_t index, const Fault& fault,
                             const char* path, std::uint16_t held) {
  const std::vector<DosCall>& calls = base.clean.calls;
  const auto accepted_before = accepted_bytes(calls, index);
  const auto taken = accepted_before.find(path);
  const std::size_t accepted = taken == accepted_before.end() ? 0 : taken->second;
  if (calls[index].function != DosFunction::write || file_of_call(calls, index) != path) {
    return accepted + held;
  }
  if (fault.kind == Fault::Kind::short_write) {
    return accepted + fault.bytes_taken;
  }
  return write_while_closing(calls, index) ? accepted : accepted + held;
}

Expectation expect(const Baseline& base, std::size_t index, const Fault& fault) {
  const DosCall& call = base.clean.calls[index];
  Expectation expectation;
  expectation.fault_error =
      expected_error(base.roles[index], fault, base.set_up.version,
                     base.devices.contains(call.handle) && call.function != DosFunction::open &&
                         call.function != DosFunction::create);
  for (const Report& report : base.reports) {
    if (!expectation.fault_error || report.first_call < index) {
      expectation.reports.push_back(report);
    }
  }
  const CallState& state = base.clean.states.at(index);
  if (expectation.fault_error) {
    expectation.reports.push_back({*expectation.fault_error, state.offset, index});
    expectation.odd_length = surviving_length(base, index, fault, odd_path, state.held_odd);
    expectation.even_length = surviving_length(base, index, fault, even_path, state.held_even);
  } else {
    expectation.odd_length = base.odd.size();
    expectation.even_length = base.even.size();
  }
  return expectation;
}

// The rules that every run, with or without a fault, keeps; each broken one is named.
std::vector<std::string> broken_rules(const Baseline& base, const ObservedRun& run,
                                      const Expectation& expectation,
                                      std::optional<std::size_t> fault_index,
                                      const std::optional<Fault>& fault) {
  std::vector<std::string> broken;
  const auto rule = [&broken](bool held, const std::string& text) {
    if (!held) {
      broken.push_back(text);
    }
  };
  rule(run.escaped.empty(), "the run ends with an exit status, not with: " + run.escaped);
  if (fault_index) {
    const DosCall& clean = base.clean.calls[*fault_index];
    const bool same_call =
        *fault_index < run.calls.size() && run.calls[*fault_index].function == clean.function &&
        run.calls[*fault_index].handle == clean.handle &&
        run.calls[*fault_index].name == clean.name && run.calls[*fault_index].count == clean.count;
    rule(run.fault_fired && same_call, "the fault answers the call it was aimed at");
  }

  const bool on_console = !base.set_up.output_redirected;
  std::string expected_stream;
  for (const Report& report : expectation.reports) {
    expected_stream += report_bytes(report);
  }
  const bool prompt = on_console && !expectation.reports.empty();
  if (prompt) {
    expected_stream += key_prompt;
  }
  if (run.console_stream != expected_stream) {
    rule(false, "the reports and the key prompt: expected " +
                    describe_reports(expectation.reports) + (prompt ? " and the prompt" : "") +
                    ", got " + describe_reports(parse_reports(run)) + " in the stream " +
                    ::testing::PrintToString(run.console_stream));
  }
  // With one fault, a second report can only come from the closing after the first, which
  // still names the main procedure's call of the first.
  for (const Report& report : expectation.reports) {
    rule(report.offset == expectation.reports.front().offset,
         "the reports of one call of the main procedure share its location");
  }
  const int status = expectation.reports.empty() ? 0 : expectation.reports.back().code;
  rule(run.status == status, "the exit status is the number of the last report: expected " +
                                 std::to_string(status) + ", got " + std::to_string(run.status));
  rule(run.keys_read == (prompt ? 1 : 0), "one key prompt after reports on the console, else "
                                          "none: keys read " +
                                              std::to_string(run.keys_read));

  const HandleBalance handles = balance_handles(run.calls);
  rule(handles.never_closed.empty(), "every handle DOS granted is closed");
  rule(run.open_handles == handles.refused_closes,
       "DOS holds no handle but those whose close it refused: " + std::to_string(run.open_handles) +
           " open, " + std::to_string(handles.refused_closes) + " refused");
  rule(run.strings_in_use == std::size_t{0}, "the string space is empty at the end");
  rule(run.files_open == std::size_t{0}, "the file table is empty at the end");
  rule(run.vectors_put_back && run.ctrl_c_put_back, "the vectors and Ctrl-C checking are put back");

  const std::string document_after = base.set_up.document_on_device ? "" : base.set_up.document;
  rule(run.document_after == document_after, "the document is never written");
  const std::set<DosHandle> documents = document_handles(run.calls);
  for (const DosCall& call : run.calls) {
    rule(call.function != DosFunction::write || !documents.contains(call.handle),
         "no write reaches the document's handle");
  }

  const std::map<std::string, std::size_t> accepted = accepted_bytes(run.calls);
  const auto check_page_file = [&](const std::optional<std::string>& bytes, const char* path,
                                   const std::string& clean, std::size_t surviving) {
    const std::string held = bytes.value_or("");
    const auto taken = accepted.find(path);
    const std::size_t accepted_size = taken == accepted.end() ? 0 : taken->second;
    rule(clean.starts_with(held), std::string(path) + " is a prefix of the run without fault");
    rule(held.size() == accepted_size,
         std::string(path) + " holds exactly the " + std::to_string(accepted_size) +
             " bytes DOS accepted, not " + std::to_string(held.size()));
    rule(held.size() == surviving, std::string(path) +
                                       " keeps every byte written before the "
                                       "fault but what the rules drop: " +
                                       std::to_string(surviving) + " bytes, not " +
                                       std::to_string(held.size()));
  };
  check_page_file(run.odd, odd_path, base.odd, expectation.odd_length);
  check_page_file(run.even, even_path, base.even, expectation.even_length);

  if (base.set_up.version.major < 3) {
    rule(count_of(run.calls, DosFunction::extended_error) == 0,
         "DOS 2 is never asked for an extended error");
  }
  if (fault && fault->kind == Fault::Kind::critical) {
    rule(count_of(run.calls, DosFunction::disk_reset) == (fault->critical.code == 0 ? 1U : 0U),
         "the handler resets the disk after a write-protect error, and only then");
  }
  return broken;
}

Baseline make_baseline(const Document& document, DosVersion version, bool redirected) {
  Baseline base;
  base.set_up = {document.bytes, document.on_device, redirected, version};
  std::ostringstream label;
  label << document.label << ", DOS " << int{version.major} << "."
        << (version.minor < 10 ? "0" : "") << int{version.minor} << ", output "
        << (redirected ? "redirected" : "on the screen");
  base.label = label.str();
  base.clean = observe_run(base.set_up, std::nullopt);
  base.roles = call_roles(base.clean.calls);
  base.devices = device_handles(base.clean.calls);
  base.reports = parse_reports(base.clean);
  std::tie(base.odd, base.even) = split_model(document.bytes);
  return base;
}

// One injected run: the call it aims at and the answer given there.
struct Injection {
  const Baseline* base = nullptr;
  std::size_t index = 0;
  Fault fault;
  std::vector<std::string> broken;
};

std::vector<Injection> injections_of(const Baseline& base) {
  std::vector<Injection> injections;
  std::map<DosFunction, int> seen;
  for (std::size_t index = 0; index < base.clean.calls.size(); ++index) {
    const DosCall& call = base.clean.calls[index];
    // The runs agree up to the fault, so the Nth call of this function is this call.
    const int nth = ++seen[call.function];
    for (Fault fault : faults_for(call, base.roles[index])) {
      fault.nth = nth;
      injections.push_back({&base, index, fault, {}});
    }
  }
  return injections;
}

void run_injection(Injection& injection) {
  const Expectation expectation = expect(*injection.base, injection.index, injection.fault);
  const ObservedRun run = observe_run(injection.base->set_up, injection.fault);
  injection.broken =
      broken_rules(*injection.base, run, expectation, injection.index, injection.fault);
}

// The runs share nothing, so they go to as many threads as the machine has.
void run_all(std::vector<Injection>& injections) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t job = next++; job < injections.size(); job = next++) {
      run_injection(injections[job]);
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1U, 16U);
  for (unsigned thread = 0; thread < count; ++thread) {
    threads.emplace_back(worker);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

TEST(FaultSweep, EveryMappedAnswerAtEveryCallOfWholeRuns) {
  const std::string device_document = "odd\f\r\neven\f\r\n";
  const Document documents[] = {
      {"four pages", pages(4), false, {}},
      {"three pages", pages(3), false, {62}},
      {"600-character lines", long_lines(), false, {}},
      {"a character device", device_document, true, {}},
  };
  std::vector<std::unique_ptr<Baseline>> bases;
  std::vector<Injection> injections;
  for (const Document& document : documents) {
    for (const DosVersion version : {DosVersion{2, 10}, DosVersion{3, 0}}) {
      for (const bool redirected : {false, true}) {
        bases.push_back(std::make_unique<Baseline>(make_baseline(document, version, redirected)));
        const Baseline& base = *bases.back();
        std::vector<std::uint16_t> clean_codes;
        for (const Report& report : base.reports) {
          clean_codes.push_back(report.code);
        }
        ASSERT_EQ(clean_codes, document.clean_reports) << base.label;
        const std::vector<std::string> clean_broken = broken_rules(
            base, base.clean, {base.reports, std::nullopt, base.odd.size(), base.even.size()},
            std::nullopt, std::nullopt);
        ASSERT_TRUE(clean_broken.empty()) << base.label << ": " << clean_broken.front();
        ASSERT_EQ(base.clean.odd, base.odd) << base.label;
        ASSERT_EQ(base.clean.even, base.even) << base.label;
        const std::vector<Injection> more = injections_of(base);
        injections.insert(injections.end(), more.begin(), more.end());
      }
    }
  }
  run_all(injections);

  std::size_t held = 0;
  std::map<CallRole, std::size_t> runs_by_role;
  int shown = 0;
  for (const Injection& injection : injections) {
    const Baseline& base = *injection.base;
    ++runs_by_role[base.roles[injection.index]];
    if (injection.broken.empty()) {
      ++held;
      continue;
    }
    if (shown++ < failures_shown) {
      std::string rules;
      for (const std::string& text : injection.broken) {
        rules += "\n  broken: " + text;
      }
      ADD_FAILURE() << base.label << ", "
                    << describe_call(base.clean.calls[injection.index], injection.index) << " ("
                    << role_name(base.roles[injection.index])
                    << "): " << describe_fault(injection.fault) << rules;
    }
  }
  std::ostringstream summary;
  summary << "fault sweep: " << injections.size() << " injected runs, " << held
          << " held all rules";
  for (const auto& [role, count] : runs_by_role) {
    summary << "; " << role_name(role) << " " << count;
  }
  std::cout << summary.str() << '\n';
  ::testing::Test::RecordProperty("injected_runs", static_cast<int>(injections.size()));
  ::testing::Test::RecordProperty("runs_that_held", static_cast<int>(held));
  EXPECT_EQ(held, injections.size()) << summary.str();
  EXPECT_GT(injections.size(), 10000U) << "the sweep reached too few calls to mean anything";
}

} // namespace
} // namespace varlosk::testing
