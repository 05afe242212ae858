#pragma once

// Questions about running processes by process id: which executable a process runs, and
// which application bundle hosts it, found by walking up its ancestry. Both programs use
// it; every function is stateless and safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Platform/ProcFs.h"

namespace ProcessTree {

// The most processes one walk up an ancestry examines.
inline constexpr int kMaxWalk = 64;

// Full path of the process's executable, or nothing when it cannot be read.
std::optional<std::string> executablePath(int32_t pid, const ProcFs& fs = ProcFs::system());

// The bundle folder that holds an executable: the text before the first
// ".app/Contents/MacOS/" followed by ".app"; nothing when the path has no such part.
std::optional<std::string> bundlePath(std::string_view executablePath);

// The bundle identifier of the application bundle that holds an executable, or nothing.
std::optional<std::string> bundleIdentifier(std::string_view executablePath);

// The application an executable belongs to, by bundle identifier: its bundle's, else that of
// an editor recognised by its program's name. Cursor ("cursor") and Windsurf ("windsurf")
// run their terminals under their own program, and those terminals announce themselves only
// as VS Code's (TERM_PROGRAM=vscode). Nothing for any other executable.
std::optional<std::string> applicationIdentifier(std::string_view executablePath);

// The identifier (see applicationIdentifier) of the outermost application among the given
// process and its ancestors (at most kMaxWalk of them; process ids below 2 end the walk), or
// nothing. A process whose path or bundle cannot be read contributes nothing; a record that
// cannot be read ends the walk with what was found so far.
std::optional<std::string> outermostApp(int32_t above, const ProcFs& fs = ProcFs::system());

}  // namespace ProcessTree
