#pragma once

// Closing files: one file, every file at the ends of the run, and a close that a critical
// error cut short.

#include "runtime/open_file.h"

namespace varlosk {

class FileTable;
class RunContext;

// Writes out an output file's buffer, then closes the file (FileTable::close); a file that
// the write-out lost is released. Raises the failure.
void close_file(FileTable& files, OpenFile& file);
// Closes every open file in order of opening, output files written out first.
void close_all(RunContext& run);
// Finishes a DOS close that a critical error cut short.
void finish_interrupted_close(RunContext& run);

// Fills the run's two hooks with close_all and finish_interrupted_close, as start-up does.
void register_file_hooks(RunContext& run);

} // namespace varlosk
