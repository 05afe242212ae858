/*
 * Keeps a process-wide set of temporary paths behind one mutex, held during the file operations
 * too, so publishing, discarding and quitting never interleave.
 */
#include "Runtime/PartialFiles.h"

#include <unistd.h>

#include <QFile>
#include <QSet>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  QSet<QString> paths;  // guarded by mutex
  bool closed = false;  // guarded by mutex
};

// Never destroyed: a worker may still finish while static destructors run.
Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

}  // namespace

namespace PartialFiles {

bool add(const QString& path) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  if (r.closed) return false;
  r.paths.insert(path);
  return true;
}

bool finish(const QString& path, const std::function<bool()>& publish) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  if (!r.paths.remove(path)) return false;
  // Runs under the lock, so removeAll() waits for the rename; publish must not call back into this
  // namespace, since the mutex is not recursive.
  return publish();
}

void discard(const QString& path) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  r.paths.remove(path);
  ::unlink(QFile::encodeName(path).constData());
}

void removeAll() {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  // Set under the same lock as the removal, so an add() waiting meanwhile returns false.
  r.closed = true;
  for (const QString& path : std::as_const(r.paths)) {
    ::unlink(QFile::encodeName(path).constData());
  }
  r.paths.clear();
}

}  // namespace PartialFiles
