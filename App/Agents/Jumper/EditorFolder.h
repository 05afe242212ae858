#pragma once

#include <QString>

// The editor attempt of the terminal jumper: open the session's folder in Cursor or Windsurf.
namespace TerminalJumper {

// Asks the editor with this bundle identifier to open `folder` through its command-line
// program ("cursor", "windsurf") found on PATH, without waiting for it. False when the editor
// is unknown or its program is not on PATH; true once the request was made, even when the
// folder does not exist. Any thread.
bool openFolder(const QString& folder, const QString& bundleID);

}  // namespace TerminalJumper
