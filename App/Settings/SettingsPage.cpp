#include "Settings/SettingsPage.h"

QString rawValue(SettingsPage page) {
  switch (page) {
    case SettingsPage::general:
      return QStringLiteral("general");
    case SettingsPage::agents:
      return QStringLiteral("agents");
    case SettingsPage::widgets:
      return QStringLiteral("widgets");
    case SettingsPage::nowPlaying:
      return QStringLiteral("nowPlaying");
    case SettingsPage::hud:
      return QStringLiteral("hud");
    case SettingsPage::sounds:
      return QStringLiteral("sounds");
    case SettingsPage::system:
      return QStringLiteral("system");
    case SettingsPage::about:
      return QStringLiteral("about");
  }
  return {};
}

std::optional<SettingsPage> settingsPageFromRaw(const QString& raw) {
  for (SettingsPage page : kAllSettingsPages) {
    if (rawValue(page) == raw) return page;
  }
  return std::nullopt;
}
