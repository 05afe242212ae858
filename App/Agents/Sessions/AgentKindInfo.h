#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include "Shared/ZizoduProtocol.h"

// What the application shows for each agent: its title, the label of the button that gets it,
// its accent colour and the page it is obtained from. Pure functions of the kind.
namespace AgentKindInfo {

QString rawName(AgentKind kind);
QString title(AgentKind kind);     // "Claude Code", "Codex", …
QString getTitle(AgentKind kind);  // "Get " followed by the title
QColor accent(AgentKind kind);
// "https://<host><path>": the path is fixed per agent; the host is the setting
// "downloadHosts/<raw value>" when present, else the agent's own web site.
QUrl downloadURL(AgentKind kind);

}  // namespace AgentKindInfo
