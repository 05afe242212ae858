#pragma once

#include <QSettings>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Agents/Hooks/AgentSetup.h"
#include "Platform/LoginItem.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Settings/SettingsServices.h"
#include "Harness/TempDir.h"

// A login item that remembers its state and refuses changes while `refuse` is set.
class FakeSettingsLoginItem : public LoginItem {
 public:
  bool isEnabled() const override { return enabled; }
  std::optional<QString> setEnabled(bool value) override {
    if (refuse) return QStringLiteral("Operation not permitted");
    enabled = value;
    return std::nullopt;
  }
  bool enabled = false;
  bool refuse = false;
};

// Preferences in a temporary file, a manual scheduler and settings services whose every call
// is recorded, for the settings pages' models.
struct SettingsFixture {
  SettingsFixture();

  // The value stored under `key` in the settings file as written now.
  QVariant stored(const QString& key);

  TempDir dir;
  QString settingsPath;
  std::shared_ptr<FakeSettingsLoginItem> login = std::make_shared<FakeSettingsLoginItem>();
  std::unique_ptr<Preferences> prefs;
  ManualClock clock;
  ManualScheduler scheduler{clock};

  // What the fake services answer.
  std::map<AgentKind, AgentSetup> setups;
  std::vector<AgentKind> present;
  bool codexApp = false;
  std::optional<HookError> installerFailure;
  bool mayGrabKeys = false;
  bool lockScreen = false;
  bool calendarAllowed = false;

  // What the fake services were asked.
  std::vector<std::pair<QString, AgentKind>> installerCalls;  // "connect"/"disconnect"
  std::vector<QString> calls;  // every other call by name: "openURL <url>", "startKeyTap", …

  SettingsServices services();
};
