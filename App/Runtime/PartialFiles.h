#pragma once

#include <QString>
#include <functional>

// Files being written under a temporary name that must not outlive the process unfinished: a
// conversion's output before it is renamed to its real name. Quitting removes every one still
// listed (removeAll), and from then on no new one may start, so a worker that outlives the
// event loop leaves nothing half-written behind. Any thread.
namespace PartialFiles {

// Lists `path`; false once quitting has begun (the caller removes it and gives up).
bool add(const QString& path);
// Runs `publish` (which renames the finished file) while `path` is still listed, then drops
// it from the list. False, without running it, when quitting removed the file first.
bool finish(const QString& path, const std::function<bool()>& publish);
// Removes the file at `path` and drops it from the list.
void discard(const QString& path);
// Removes every listed file; add() refuses new ones from now on.
void removeAll();

}  // namespace PartialFiles
