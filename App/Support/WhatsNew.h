#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

#include "Runtime/Clock.h"

// Notices the first launch after an upgrade, remembers it for three days, and builds the
// link to the changelog entry of a version. Its state lives in the settings the caller
// passes (the application's own settings in every caller), under the keys below.
namespace WhatsNew {

inline constexpr char kLastLaunchedVersionKey[] = "lastLaunchedVersion";  // string
inline constexpr char kUpdatedToVersionKey[] = "updatedToVersion";        // string
inline constexpr char kUpdatedAtKey[] = "updatedAt";                      // date
// The host of the web site that carries the changelog page.
inline constexpr char kWebSiteHostKey[] = "webSiteHost";
inline constexpr char kDefaultWebSiteHost[] = "tamberlyn.app";
// How long an upgrade counts as recent.
inline constexpr qint64 kRecentSeconds = 259200;

// The running application's version, "0" when it has none.
QString currentVersion();

// Compares two versions with runs of digits taken as numbers ("1.9" < "1.10", "2.0" <
// "2.0.1"); other characters compare one by one. Negative, 0 or positive like strcmp.
int compareVersions(QStringView a, QStringView b);

// Records this launch's version under "lastLaunchedVersion" (always) and, when it is higher
// than the version recorded before, records it under "updatedToVersion" with the clock's time
// under "updatedAt" and returns it. Nothing on a first launch, the same version or a
// downgrade.
std::optional<QString> checkAtLaunch(QSettings& defaults, const Clock& clock,
                                     const QString& current = currentVersion());

// The version last updated to, when that update is less than three days before `now` (or
// dated after it, as when the clock was set back) and it is still the running version.
std::optional<QString> recentUpdate(QSettings& defaults, const QDateTime& now,
                                    const QString& current = currentVersion());

// "https://<host>/changelog#v<version>". The host is the setting "webSiteHost" when present;
// an empty URL when the host does not form a valid address.
QUrl changelogURL(const QString& version);
QUrl changelogURL(const QString& version, const QString& host);

}  // namespace WhatsNew
