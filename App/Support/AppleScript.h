#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Platform/AppleScriptHost.h"

// The one way the application runs AppleScript: every run in the process goes through one
// lock, so scripts from different services and threads never overlap.
namespace AppleScript {

// The error number for an object that does not exist (a player that is not running, a tab
// that closed): an expected outcome, never logged.
inline constexpr int kErrorNoSuchObject = -1728;

// Compiles and runs `source` with the installed host and gives its result, or nothing when
// the script cannot be made or fails. Every error but kErrorNoSuchObject writes one log line
// "Tamberlyn AppleScript error: " followed by the error's description. Blocks until the
// script has finished, waiting first for any script another thread runs; call it from a
// background queue. On Linux it always gives nothing.
std::optional<AppleScriptDescriptor> run(const QString& source);

// Whether the installed host can run scripts at all.
bool isAvailable();

// Installs the host that later runs use (the system's when null) and returns the previous
// one. For tests; any thread.
std::shared_ptr<AppleScriptHost> setHost(std::shared_ptr<AppleScriptHost> host);

}  // namespace AppleScript
