#pragma once

#include <QString>
#include <QStringList>

// Consent for talking to other applications, and the system's privacy prompts, as the setup
// guide and the settings pages use them.
//
// The players are reached over D-Bus (MPRIS), which asks nobody's consent, so every player
// counts as granted and asking is never needed. The desktop has no privacy panes and no
// prompt for key access: opening a pane and showing the prompt report that they are not
// available, and the pages say so in their own words. Main thread.
namespace AutomationPermission {

enum class Status { granted, denied, notDetermined, notRunning };

// Whether this application may control the player with that identifier: always granted.
// Never prompts.
Status status(const QString& bundleIdentifier);
// Asks every player for consent. Nothing needs asking here, so nothing is launched.
void request(const QStringList& bundleIdentifiers);

// Opens the system's privacy pane with this anchor ("Privacy_Calendars", …). There are none
// on Linux: opens nothing and gives false.
bool openPrivacy(const QString& anchor);
// Asks the system to show its prompt for key access. There is none: gives false.
bool promptForAccessibility();

}  // namespace AutomationPermission
