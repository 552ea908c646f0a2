/*
 * Opens a document, counts its pages and leaves a descriptor from which a child can read it. The
 * constructor notes where a regular file stands; prepare then reads it through and either goes
 * back to that place or puts a converted copy in the document's stead. Both passes go through
 * read_through, which also sets the page counts. The reason for a failure is kept in failure_.
 */
#include "print/posix/document_input.h"

#include "platform/posix/host_retry.h"
#include "print/document_pages.h"
#include "print/line_ends.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varlosk::print {

namespace {

using posix::retry_on_interrupt;

constexpr std::size_t block_size = 64 * 1024;

// A write may take only part of the bytes, so the rest is tried again; an answer of 0 counts as
// failure, or the loop could run on without end.
bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written =
        retry_on_interrupt([&] { return write(descriptor, bytes.data(), bytes.size()); });
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

} // namespace

DocumentInput::DocumentInput(const std::string& path) {
  descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor_ == -1) {
    failure_ = std::strerror(errno);
    return;
  }
  struct stat status {};
  // A directory opens for reading without complaint, so it is refused here with the reason that
  // reading it would give.
  if (fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
    failure_ = std::strerror(EISDIR);
    close_descriptor();
    return;
  }
  // A regular file is read where its descriptor stands (/dev/stdin may stand past its
  // start), as varlosk would read it.
  if (S_ISREG(status.st_mode)) {
    const off_t start = lseek(descriptor_, 0, SEEK_CUR);
    seekable_ = start != -1;
    start_ = start;
  }
}

DocumentInput::~DocumentInput() {
  close_descriptor();
}

void DocumentInput::close_descriptor() {
  if (descriptor_ != -1) {
    close(descriptor_);
    descriptor_ = -1;
  }
}

bool DocumentInput::prepare(const std::string& copy_path) {
  if (seekable_) {
    // Read once to count the pages; copied only when some line ends with an LF alone.
    bool changed = false;
    if (!read_through(-1, changed)) {
      return false;
    }
    // The child shares this descriptor's file offset, so it must stand where the counting began,
    // or the child would find only the end.
    if (lseek(descriptor_, start_, SEEK_SET) == -1) {
      failure_ = std::strerror(errno);
      return false;
    }
    if (!changed) {
      return true;
    }
  }
  // Input that is not a regular file comes straight here, as it cannot be read twice. O_EXCL makes
  // the open fail when the copy's name is already taken.
  const int copy = open(copy_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (copy == -1) {
    failure_ = "cannot copy it to the work directory: " + std::string(std::strerror(errno));
    return false;
  }
  bool changed = false;
  const bool copied = read_through(copy, changed);
  if (copied && lseek(copy, 0, SEEK_SET) == -1) {
    failure_ = std::strerror(errno);
  }
  if (!copied || !failure_.empty()) {
    close(copy);
    return false;
  }
  // From here the copy is the document, and the destructor closes it.
  close_descriptor();
  descriptor_ = copy;
  return true;
}

bool DocumentInput::read_through(int copy, bool& changed) {
  // One converter and one counter serve the whole read, since a block may end in the middle of a
  // line. They start anew on each call, so a second pass does not count the pages twice.
  UnixLineEnds line_ends;
  DocumentPages pages;
  std::array<char, block_size> block{};
  for (;;) {
    const auto got =
        retry_on_interrupt([&] { return read(descriptor_, block.data(), block.size()); });
    if (got == 0) {
      break;
    }
    if (got < 0) {
      failure_ = std::strerror(errno);
      return false;
    }
    const std::string_view converted =
        line_ends.convert({block.data(), static_cast<std::size_t>(got)});
    pages.feed(converted);
    if (copy != -1 && !write_all(copy, converted)) {
      failure_ = "cannot copy it to the work directory: " + std::string(std::strerror(errno));
      return false;
    }
  }
  pages.finish();
  page_lines_ = pages.page_lines();
  last_page_ended_ = pages.last_page_ended();
  changed = line_ends.changed_any();
  return true;
}

} // namespace varlosk::print
