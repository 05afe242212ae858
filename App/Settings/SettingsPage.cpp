/*
 * Maps each settings page to its raw value, title, icon symbol and colour, one switch per mapping.
 * The raw value is the stable key: settingsPageFromRaw() inverts rawValue() by searching
 * kAllSettingsPages, so names are spelled in one place only. A new page needs a case in each of
 * the four switches and an entry in that array.
 */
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
  // Reached only by a value outside the enumerators, since each case returns.
  return {};
}

std::optional<SettingsPage> settingsPageFromRaw(const QString& raw) {
  // The match is exact and case-sensitive: "hud" is found on the fifth comparison, while "Hud"
  // runs through all eight and gives nothing. A page left out of the array could never be selected
  // by name.
  for (SettingsPage page : kAllSettingsPages) {
    if (rawValue(page) == raw) return page;
  }
  return std::nullopt;
}

QString title(SettingsPage page) {
  switch (page) {
    case SettingsPage::general:
      return QStringLiteral("General");
    case SettingsPage::agents:
      return QStringLiteral("Agents");
    case SettingsPage::widgets:
      return QStringLiteral("Widgets");
    case SettingsPage::nowPlaying:
      return QStringLiteral("Now Playing");
    case SettingsPage::hud:
      // Titles are display text and may differ from the raw value, so they can't be used to look a
      // page up.
      return QStringLiteral("Volume & Brightness");
    case SettingsPage::sounds:
      return QStringLiteral("Sounds");
    case SettingsPage::system:
      return QStringLiteral("Shelf & System");
    case SettingsPage::about:
      return QStringLiteral("About");
  }
  return {};
}

QString symbol(SettingsPage page) {
  switch (page) {
    case SettingsPage::general:
      return QStringLiteral("gearshape.fill");
    case SettingsPage::agents:
      return QStringLiteral("terminal.fill");
    case SettingsPage::widgets:
      return QStringLiteral("square.grid.2x2.fill");
    case SettingsPage::nowPlaying:
      return QStringLiteral("music.note");
    case SettingsPage::hud:
      return QStringLiteral("sun.max.fill");
    case SettingsPage::sounds:
      return QStringLiteral("speaker.wave.2.fill");
    case SettingsPage::system:
      return QStringLiteral("tray.full.fill");
    case SettingsPage::about:
      // The icon font's information mark is the one in a circle.
      return QStringLiteral("info.circle");
  }
  return {};
}

QColor color(SettingsPage page) {
  switch (page) {
    case SettingsPage::general:
    case SettingsPage::about:
      return QColor(142, 142, 147);
    case SettingsPage::agents:
      // Components here run from 0 to 1, not 0 to 255; this is about (217, 120, 87).
      return QColor::fromRgbF(0.85f, 0.47f, 0.34f);
    case SettingsPage::widgets:
      return QColor(0, 122, 255);
    case SettingsPage::nowPlaying:
      return QColor(255, 45, 85);
    case SettingsPage::hud:
      return QColor(255, 149, 0);
    case SettingsPage::sounds:
      return QColor(255, 59, 48);
    case SettingsPage::system:
      return QColor(88, 86, 214);
  }
  // A default QColor is invalid, not black.
  return {};
}
