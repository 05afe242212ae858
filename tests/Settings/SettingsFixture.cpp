/*
 * Supplies the settings code with services that act on the fixture's own fields instead of the
 * system. Tests set fields such as setups, present and installerFailure to choose the answers, and
 * read installerCalls and calls to see what was asked for. The callbacks capture the fixture
 * itself, so it must outlive the services it hands out.
 */
#include "Settings/SettingsFixture.h"

#include <algorithm>

// prefs is built from settingsPath and login, and settingsPath from dir, so the class must declare
// them in that order.
SettingsFixture::SettingsFixture()
    : settingsPath(QString::fromStdString(dir.path()) + QStringLiteral("/Tamberlyn.conf")),
      prefs(std::make_unique<Preferences>(settingsPath, login)) {}

// Syncs first so that pending changes reach the file, then reads the key through a separate
// QSettings rather than from prefs. A missing key gives an invalid QVariant.
QVariant SettingsFixture::stored(const QString& key) {
  prefs->sync();
  QSettings file(settingsPath, QSettings::IniFormat);
  return file.value(key);
}

SettingsServices SettingsFixture::services() {
  SettingsServices s;
  s.prefs = prefs.get();
  s.scheduler = &scheduler;
  // An agent without an entry in setups reports notInstalled; the date is ignored.
  s.setup = [this](AgentKind agent, std::optional<QDateTime>) {
    auto found = setups.find(agent);
    return found != setups.end() ? found->second
                                 : AgentSetup::make(AgentSetup::State::notInstalled);
  };
  // The call is recorded even when it is set to fail, but then setups keeps its old state. On
  // success the next setup call reports the agent as connected.
  s.connect = [this](AgentKind agent) {
    installerCalls.emplace_back(QStringLiteral("connect"), agent);
    if (!installerFailure) setups.insert_or_assign(agent, AgentSetup::connected(std::nullopt));
    return installerFailure;
  };
  s.disconnect = [this](AgentKind agent) {
    installerCalls.emplace_back(QStringLiteral("disconnect"), agent);
    if (!installerFailure) {
      setups.insert_or_assign(agent, AgentSetup::make(AgentSetup::State::disconnected));
    }
    return installerFailure;
  };
  s.isPresent = [this](AgentKind agent) {
    return std::find(present.begin(), present.end(), agent) != present.end();
  };
  // Reads the field at each call, so a test can change it after services() has returned.
  s.codexAppInstalled = [this] { return codexApp; };
  s.integrationFile = [](AgentKind) { return QStringLiteral("/home/u/.claude/settings.json"); };
  s.openCodexApproval = [this] { calls.push_back(QStringLiteral("openCodexApproval")); };
  s.refreshCodexApproval = [this] { calls.push_back(QStringLiteral("refreshCodexApproval")); };
  s.openURL = [this](const QUrl& url) {
    calls.push_back(QStringLiteral("openURL ") + url.toString());
  };
  s.revealFile = [this](const QString& path) { calls.push_back(QStringLiteral("reveal ") + path); };
  s.calendarAllowed = [this] { return calendarAllowed; };
  s.refreshNowPlaying = [this] { calls.push_back(QStringLiteral("refreshNowPlaying")); };
  s.mayGrabKeys = [this] { return mayGrabKeys; };
  s.startKeyTap = [this] { calls.push_back(QStringLiteral("startKeyTap")); };
  // The cue is logged as its enum number, so a test compares against that integer.
  s.play = [this](SoundEngine::Cue cue) {
    calls.push_back(QStringLiteral("play %1").arg(static_cast<int>(cue)));
  };
  s.lockScreenAvailable = [this] { return lockScreen; };
  s.openSetupGuide = [this] { calls.push_back(QStringLiteral("openSetupGuide")); };
  s.composeFeedback = [this] { calls.push_back(QStringLiteral("composeFeedback")); };
  s.quit = [this] { calls.push_back(QStringLiteral("quit")); };
  return s;
}
