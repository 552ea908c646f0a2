#pragma once

// What the run takes over of the console, kept where every end can put it back: the
// input and output modes and the cursor. The handler for the console's control events
// puts it back from its own thread, so the record is written before the run changes
// anything and only read afterwards.

namespace varlosk::windows {

// Records the console's input mode (standard input's console, if any) before the run
// changes it; a later call records nothing new.
void note_input_mode();
// Records the output mode and the cursor of standard output's console.
void note_output_state();
// Puts back everything recorded; safe to call more than once, and from any thread.
void put_back_console();
void put_back_input_mode();

} // namespace varlosk::windows
