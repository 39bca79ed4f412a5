// The temporary directories of the tests now running (the programs' own, a window
// manager's home, an X server's files), removed with all they hold also when this process
// is stopped by SIGINT, SIGTERM, SIGHUP (its terminal closed) or SIGQUIT, or by a way out
// that skips their destructors.
//   const int slot = remove_on_signal(dir);
//   forget_on_signal(slot);  // once the directory is removed
#pragma once

#include <filesystem>

namespace harness {

// Keeps the directory `dir`: a slot to hand to forget_on_signal(), or -1 when none is
// free. The handlers are installed on first use, unless someone else handles those
// signals already.
int remove_on_signal(const std::filesystem::path& dir);
// The directory in `slot` is no longer to be removed (it is gone, or going).
void forget_on_signal(int slot);

// Removes the directories kept, with all they hold; safe in a signal handler.
void remove_temporary_directories();

}  // namespace harness
