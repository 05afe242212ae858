/*
 * Keeps the selected page and tells listeners when it changes.
 */
#include "Settings/SettingsNavigation.h"

SettingsNavigation& SettingsNavigation::shared() {
  static SettingsNavigation* const instance = new SettingsNavigation;
  return *instance;
}

void SettingsNavigation::setPage(std::optional<SettingsPage> page) {
  if (page == page_) return;
  // Stored before the signal, so that a slot reading page() already gets the new one.
  page_ = page;
  Q_EMIT pageChanged();
}

QString SettingsNavigation::pageRawValue() const { return page_ ? rawValue(*page_) : QString(); }

void SettingsNavigation::setPageRawValue(const QString& raw) { setPage(settingsPageFromRaw(raw)); }
