#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "Settings/SettingsPage.h"

// The page the settings window shows. It is the General page at every launch and is never
// stored; no page (a cleared sidebar selection) also shows the General page. Written by the
// sidebar and by the status menu's About item. Main thread only.
class SettingsNavigation : public QObject {
  Q_OBJECT
  // The page's raw value, empty for no page; an unknown name sets no page.
  Q_PROPERTY(QString page READ pageRawValue WRITE setPageRawValue NOTIFY pageChanged)

 public:
  // The one instance, created on first use; lives until the process ends.
  static SettingsNavigation& shared();

  std::optional<SettingsPage> page() const { return page_; }
  // Notifies only when the page changes.
  void setPage(std::optional<SettingsPage> page);

  QString pageRawValue() const;
  void setPageRawValue(const QString& raw);

 Q_SIGNALS:
  void pageChanged();

 private:
  SettingsNavigation() = default;

  std::optional<SettingsPage> page_ = SettingsPage::general;
};
