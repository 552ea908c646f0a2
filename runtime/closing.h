#pragma once

// Closing files: one file, every file at the ends of the run, and a close that a critical
// error cut short.

#include "runtime/open_file.h"

namespace varlosk {

class RunContext;

// Closes the file's handle with DOS, recorded as the close in progress; whether DOS closed
// it.
bool close_handle(OpenFile& file);
// Writes out an output file's buffer, closes the file with DOS and releases its record,
// also when DOS refuses; raises the refusal.
void close_file(OpenFile& file);
// Closes every open file in order of opening, output files written out first.
void close_all(RunContext& run);
// Finishes a DOS close that a critical error cut short.
void finish_interrupted_close(RunContext& run);

// Fills the run's two hooks with close_all and finish_interrupted_close, as start-up does.
void register_file_hooks(RunContext& run);

} // namespace varlosk
