/*
 * Passes the General page's values between QML and Preferences. Setters bring numbers into range
 * and ignore indexes outside the choices; the change signals come back from Preferences through
 * the constructor's connections, so those setters emit nothing themselves. The login item works
 * differently: its last read state is kept in launchAtLogin_ and compared at each reading.
 * services_.prefs must be set, while the updater and the update callback may be missing.
 */
#include "Settings/GeneralSettingsModel.h"

#include <cmath>

#include "Preferences/Preferences.h"
#include "Support/AppUpdater.h"

GeneralSettingsModel::GeneralSettingsModel(const SettingsServices& services, QObject* parent)
    : QObject(parent), services_(services) {
  Preferences* prefs = services_.prefs;
  connect(prefs, &Preferences::islandStyleChanged, this, &GeneralSettingsModel::islandStyleChanged);
  connect(prefs, &Preferences::openOnHoverChanged, this, &GeneralSettingsModel::openOnHoverChanged);
  connect(prefs, &Preferences::hoverDelayChanged, this, &GeneralSettingsModel::hoverDelayChanged);
  connect(prefs, &Preferences::hapticsEnabledChanged, this,
          &GeneralSettingsModel::hapticsEnabledChanged);
  connect(prefs, &Preferences::displayChoiceChanged, this,
          &GeneralSettingsModel::displayChoiceChanged);
  connect(prefs, &Preferences::fakeNotchWidthChanged, this,
          &GeneralSettingsModel::notchWidthChanged);
  if (services_.updater) {
    connect(services_.updater, &AppUpdater::availableVersionChanged, this,
            &GeneralSettingsModel::versionTextChanged);
  }
  readLaunchAtLogin();
}

void GeneralSettingsModel::setLaunchAtLogin(bool value) {
  services_.prefs->setLaunchAtLogin(value);
  // Suppose the switch shows off, the user turns it on and the system refuses: this reading finds
  // false equal to the stored false and stays silent, so only the signal below makes the switch
  // read its value again.
  readLaunchAtLogin();
  // A switch the user moved must move back when the system refused, also when the value read
  // is the one shown before the click.
  if (launchAtLogin_ != value) Q_EMIT launchAtLoginChanged();
}

void GeneralSettingsModel::readLaunchAtLogin() {
  const bool registered = services_.prefs->launchAtLogin();
  if (registered == launchAtLogin_) return;
  launchAtLogin_ = registered;
  Q_EMIT launchAtLoginChanged();
}

int GeneralSettingsModel::islandStyle() const {
  // Every style other than black is shown as index 1.
  return services_.prefs->islandStyle() == Preferences::IslandStyle::black ? 0 : 1;
}

void GeneralSettingsModel::setIslandStyle(int index) {
  // The index comes from QML, so it is checked before it is used on the array. The array's order
  // must agree with islandStyle(), black first, or the page would show a different segment from
  // the one picked.
  if (index < 0 || index >= static_cast<int>(kAllIslandStyles.size())) return;
  services_.prefs->setIslandStyle(kAllIslandStyles[static_cast<size_t>(index)]);
}

bool GeneralSettingsModel::openOnHover() const { return services_.prefs->openOnHover(); }

void GeneralSettingsModel::setOpenOnHover(bool value) { services_.prefs->setOpenOnHover(value); }

double GeneralSettingsModel::hoverDelay() const { return services_.prefs->hoverDelay(); }

// For example, 0.123 becomes 12.3, rounds to 12 and is stored as 0.12; 0.7 is cut to 0.5.
void GeneralSettingsModel::setHoverDelay(double seconds) {
  // The slider moves in steps of 10 ms; keep the stored value on the step.
  services_.prefs->setHoverDelay(std::clamp(std::round(seconds * 100.0) / 100.0, 0.0, 0.5));
}

QString GeneralSettingsModel::hoverDelayText() const { return delayText(hoverDelay()); }

bool GeneralSettingsModel::hapticsEnabled() const { return services_.prefs->hapticsEnabled(); }

void GeneralSettingsModel::setHapticsEnabled(bool value) {
  services_.prefs->setHapticsEnabled(value);
}

QStringList GeneralSettingsModel::displayChoices() const {
  return {QStringLiteral("Notch screen, then main screen"), QStringLiteral("Main display"),
          QStringLiteral("All displays")};
}

int GeneralSettingsModel::displayChoice() const {
  // The enum's value serves directly as the index, while the setter looks the index up in
  // kAllDisplayChoices. The enum values, that array and the texts of displayChoices() must
  // therefore keep the same order, counted from 0.
  return static_cast<int>(services_.prefs->displayChoice());
}

void GeneralSettingsModel::setDisplayChoice(int index) {
  if (index < 0 || index >= static_cast<int>(kAllDisplayChoices.size())) return;
  services_.prefs->setDisplayChoice(kAllDisplayChoices[static_cast<size_t>(index)]);
}

double GeneralSettingsModel::notchWidth() const { return services_.prefs->fakeNotchWidth(); }

// Steps are counted from 140: 151.3 lies 5.65 steps above it, rounds to 6 and gives 152. The clamp
// comes last, so 300 ends at 260.
void GeneralSettingsModel::setNotchWidth(double points) {
  // Even widths from 140 to 260, as the slider's steps give them.
  const double stepped = 140.0 + std::round((points - 140.0) / 2.0) * 2.0;
  services_.prefs->setFakeNotchWidth(std::clamp(stepped, 140.0, 260.0));
}

QString GeneralSettingsModel::notchWidthText() const { return widthText(notchWidth()); }

bool GeneralSettingsModel::updatesConfigured() const {
  return services_.updater && services_.updater->isConfigured();
}

QString GeneralSettingsModel::versionText() const {
  const QString available = services_.updater ? services_.updater->availableVersion() : QString();
  // A found version is named only when the updater is also configured; otherwise the running
  // version is shown.
  if (updatesConfigured() && !available.isEmpty()) {
    return QStringLiteral("Version ") + available + QStringLiteral(" is ready");
  }
  return QStringLiteral("Version ") + AppUpdater::currentVersion();
}

QString GeneralSettingsModel::updateButtonTitle() const {
  const bool ready = services_.updater && !services_.updater->availableVersion().isEmpty();
  return ready ? QStringLiteral("Install\u2026") : QStringLiteral("Check Now");
}

// No change signal is connected for the login item, so a change made outside this page is noticed
// only by reading it again.
void GeneralSettingsModel::pageShown() { readLaunchAtLogin(); }

void GeneralSettingsModel::checkForUpdates() {
  if (services_.checkForUpdates) services_.checkForUpdates();
}

QString GeneralSettingsModel::delayText(double seconds) {
  // Rounded before the cast, because the cast alone would drop a whole millisecond from a product
  // just under a whole number.
  return QString::number(static_cast<long long>(std::round(seconds * 1000.0))) +
         QStringLiteral(" ms");
}

QString GeneralSettingsModel::widthText(double points) {
  // Cuts rather than rounds: 151.9 gives "151 pt".
  return QString::number(static_cast<long long>(std::trunc(points))) + QStringLiteral(" pt");
}
