#pragma once

// The shell's job control as the run meets it: a terminal is taken (its modes, the cursor
// request, the screen) only by the terminal's foreground process group.

namespace varlosk::posix {

// Whether another process group than this one is the foreground group of the terminal on
// `descriptor`, so that taking the terminal would stop the program. False for a terminal
// that is not the controlling one, which job control leaves alone.
[[nodiscard]] bool another_group_holds(int descriptor);

// Stops the program, as a change of the terminal's modes from the background does, until
// its process group is the foreground group of the terminal on `descriptor` (the shell's
// `fg`); a `bg` stops it again. True once it is; false when the terminal lets the
// background through without a stop (SIGTTOU ignored or held back by whoever started the
// program, or an orphaned process group), and then the terminal is still another's.
[[nodiscard]] bool wait_for_foreground(int descriptor);

} // namespace varlosk::posix
