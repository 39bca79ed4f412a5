// Waiting for files another process writes, on the kernel's word (inotify) that they changed.
//   wait_for_files(program.work_dir(), seconds{10}, [&] { return fs::exists(program.work_dir() / "done"); },
//                  program.pid());
#pragma once

#include "harness/process/child_process.hpp"

#include <filesystem>
#include <functional>
#include <sys/types.h>

namespace harness {

// Waits until `ready` holds, looking again each time a file in `dir` is made, written,
// moved in or removed, and giving up at once when the process `pid` (when given) ends;
// whether `ready` held last. Where the kernel cannot watch `dir`, looks every 10 ms.
bool wait_for_files(const std::filesystem::path& dir, Clock::duration timeout, const std::function<bool()>& ready,
                    pid_t pid = -1);

}  // namespace harness
