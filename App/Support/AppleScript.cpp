#include "Support/AppleScript.h"

#include <QLoggingCategory>
#include <mutex>

Q_LOGGING_CATEGORY(lcAppleScript, "tamberlyn.applescript")

namespace {

// Held for the whole compile and run of one script.
std::mutex& runLock() {
  static std::mutex lock;
  return lock;
}

// Guards the installed host, apart from runLock so that installing one never waits on a
// running script.
std::mutex hostLock;
std::shared_ptr<AppleScriptHost> installedHost;  // guarded by hostLock; null means the system's

std::shared_ptr<AppleScriptHost> currentHost() {
  std::lock_guard guard(hostLock);
  return installedHost ? installedHost : AppleScriptHost::system();
}

}  // namespace

namespace AppleScript {

std::optional<AppleScriptDescriptor> run(const QString& source) {
  std::lock_guard guard(runLock());
  const std::shared_ptr<AppleScriptHost> host = currentHost();
  std::unique_ptr<AppleScriptHost::Script> script = host->compile(source);
  if (!script) return std::nullopt;
  auto outcome = script->execute();
  if (auto* result = std::get_if<AppleScriptDescriptor>(&outcome)) return std::move(*result);
  const auto& error = std::get<AppleScriptError>(outcome);
  if (error.number != kErrorNoSuchObject) {
    qCWarning(lcAppleScript).noquote() << "Tamberlyn AppleScript error: " + error.description;
  }
  return std::nullopt;
}

bool isAvailable() { return currentHost()->isAvailable(); }

std::shared_ptr<AppleScriptHost> setHost(std::shared_ptr<AppleScriptHost> host) {
  std::lock_guard guard(hostLock);
  std::shared_ptr<AppleScriptHost> previous =
      installedHost ? std::move(installedHost) : AppleScriptHost::system();
  installedHost = std::move(host);
  return previous;
}

}  // namespace AppleScript
