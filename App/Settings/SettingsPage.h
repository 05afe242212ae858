#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>

// The pages of the settings window, in the order of its sidebar. Each page's raw value is its
// case name.
enum class SettingsPage { general, agents, widgets, nowPlaying, hud, sounds, system, about };

inline constexpr std::array<SettingsPage, 8> kAllSettingsPages = {
    SettingsPage::general, SettingsPage::agents, SettingsPage::widgets, SettingsPage::nowPlaying,
    SettingsPage::hud,     SettingsPage::sounds, SettingsPage::system,  SettingsPage::about};

// "general", "agents", … "about".
QString rawValue(SettingsPage page);
// The page whose raw value is `raw`; nothing for any other string.
std::optional<SettingsPage> settingsPageFromRaw(const QString& raw);

// The sidebar's and the window's title ("Shelf & System"), the symbol name of its icon and
// the colour behind the icon.
QString title(SettingsPage page);
QString symbol(SettingsPage page);
QColor color(SettingsPage page);
