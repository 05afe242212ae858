/*
 * Every function gives a constant answer or does nothing, ignoring its arguments and keeping no
 * state.
 */
#include "Settings/AutomationPermission.h"

namespace AutomationPermission {

Status status(const QString&) { return Status::granted; }

void request(const QStringList&) {}

bool openPrivacy(const QString&) { return false; }

bool promptForAccessibility() { return false; }

}  // namespace AutomationPermission
