// One running copy per user: an exclusive lock (flock) on "copy.lock" in the program's
// configuration folder, beside the single-instance record. The handle a copy stores cannot
// tell by itself whether that copy still runs: its number comes back with a reused pid (a
// start in a fresh pid namespace gets the pid of the copy before it), and its endpoint lies
// in a runtime folder that another environment does not see. The lock lies where every copy
// of the user looks, the kernel drops it with the process however the process ends, and no
// program this one starts inherits it.
#pragma once

#include <string>

namespace tvplat {

// Takes the lock for this process, unless it holds it already. False while another process
// holds it. When no lock file can be made (the configuration folder cannot be created), true:
// the guard does not fire, as when the single-instance record cannot be stored.
bool TakeCopyLock();

// The lock file (native path).
std::string CopyLockPath();

}  // namespace tvplat
