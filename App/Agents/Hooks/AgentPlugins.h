#pragma once

#include <QString>
#include <optional>

#include "Shared/ZizoduProtocol.h"

// The plug-in files through which Amp and OpenCode report to the application: each turns the
// agent's own events into hook events and hands them to the bridge; OpenCode's also waits for
// the island's answer to a permission request or question and posts it back to OpenCode.
// A namespace of static functions.
namespace AgentPlugins {

// The whole file text for Amp or OpenCode with `bridge` as the bridge program's path; nothing
// for every other agent. The same inputs always give the same bytes.
std::optional<QString> source(AgentKind kind, const QString& bridge);

// `text` as a double-quoted JavaScript string literal (JSON escaping, "/" left alone); the
// empty literal "" when the text cannot be serialised.
QString jsString(const QString& text);

}  // namespace AgentPlugins
