// The line reader on any bytes, with DOS reads (and a device's runs of one-byte reads) that
// end at any block boundary and the end test asked at any point, against the line model; a
// string space of any size, against the rule that a line is appended in pieces of 255
// while the old string still exists.

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/sim/sim_pc.h"
#include "require.h"
#include "runtime/closing.h"
#include "runtime/input_file.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "support/line_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varlosk::fuzz {
namespace {

constexpr std::size_t work_area = 255;
constexpr std::size_t longest_line = 32767;

// A DOS whose reads give fewer bytes than asked where the input says, and whose runs of
// one-byte reads stop there, as a host's do when it has no more bytes ready.
class ChunkedDos final : public sim::SimDos {
public:
  using SimDos::SimDos;

  std::vector<std::size_t> chunks;

  DosAnswer read(DosHandle handle, std::span<std::uint8_t> buffer) override {
    return SimDos::read(handle, in_run_ ? buffer : cut(buffer));
  }
  DosRunAnswer read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) override {
    in_run_ = true;
    const DosRunAnswer run = SimDos::read_byte_run(handle, cut(buffer));
    in_run_ = false;
    return run;
  }

private:
  std::span<std::uint8_t> cut(std::span<std::uint8_t> buffer) {
    if (next_ < chunks.size() && !buffer.empty()) {
      return buffer.first(std::min(buffer.size(), chunks[next_++]));
    }
    return buffer;
  }

  std::size_t next_ = 0;
  bool in_run_ = false;
};

// The error that reading a line of `length` raises in a string space of `capacity`, or 0.
std::uint16_t building_error(std::size_t length, std::size_t capacity) {
  std::size_t previous = 0;
  for (std::size_t built = 0; built < length;) {
    built = std::min(built + work_area, length);
    if (built > longest_line) {
      return error::illegal_function_call;
    }
    if (previous + built > capacity) {
      return error::out_of_string_space;
    }
    previous = built;
  }
  return 0;
}

std::uint16_t raised_by(const auto& call) {
  try {
    call();
  } catch (const RunError& raised) {
    return raised.code;
  }
  return 0;
}

} // namespace
} // namespace varlosk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varlosk;
  using fuzz::require;
  FuzzedDataProvider input(data, size);
  const bool on_device = input.ConsumeBool();
  const std::size_t capacity = input.ConsumeIntegralInRange<std::size_t>(0, 12000);
  std::uint64_t end_tests = input.ConsumeIntegral<std::uint64_t>();
  std::vector<std::size_t> chunks(input.ConsumeIntegralInRange<std::size_t>(0, 40));
  for (std::size_t& chunk : chunks) {
    chunk = input.ConsumeIntegralInRange<std::size_t>(1, 512);
  }
  const std::string document = input.ConsumeRemainingBytesAsString();

  sim::SimFileSystem files;
  sim::SimScreen screen;
  fuzz::ChunkedDos dos(files, screen);
  dos.chunks = chunks;
  if (on_device) {
    files.add_char_device("DOC", document);
  } else {
    files.write_file("C:\\DOCS\\DOC.TXT", document);
  }
  std::optional<RunContext> run;
  run.emplace(dos, screen, RunSettings{capacity, RunSettings{}.record_memory});
  run->state.dos_version = {5, 0};
  dos.take_over_vectors(*run);
  run->console.start();
  run->files.open_file("DOC.TXT", 1, -1, FileMode::input);

  const std::vector<std::string> lines = testing::model_lines(document, on_device);
  for (std::size_t index = 0;; ++index) {
    // The end test reads ahead but delivers nothing, however often it is asked.
    while ((end_tests & 1U) != 0) {
      end_tests >>= 1;
      require(at_end(*run, 1) == (index == lines.size()),
              "the end test is true exactly after the last line");
    }
    end_tests >>= 1;
    if (index == lines.size()) {
      require(fuzz::raised_by([&] { (void)read_line(*run, 1); }) == error::input_past_end,
              "a read past the last line raises error 62");
      require(at_end(*run, 1), "the end test is true at the end");
      break;
    }
    const std::uint16_t expected_error = fuzz::building_error(lines[index].size(), capacity);
    std::string line;
    const std::uint16_t raised = fuzz::raised_by([&] {
      const SpaceString read = read_line(*run, 1);
      line.assign(read.view());
    });
    require(raised == expected_error, "line " + std::to_string(index) + " raises " +
                                          std::to_string(expected_error) + ", not " +
                                          std::to_string(raised));
    if (raised != 0) {
      break;
    }
    require(line == lines[index], "line " + std::to_string(index) + " as the model reads it");
  }
  require(run->strings.used() == 0, "no string outlives its owner");
  close_all(*run);
  require(dos.open_handles() == 0, "closing releases the document's handle");
  return 0;
}
