#pragma once

#include <qqmlintegration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

#include "Settings/AboutSettingsModel.h"
#include "Settings/AgentSettingsModel.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/MediaSettingsModel.h"
#include "Settings/SettingsPage.h"
#include "Settings/SettingsServices.h"
#include "Settings/SystemSettingsModel.h"
#include "Settings/WidgetSettingsModel.h"

class SettingsNavigation;

// What the settings window shows: the sidebar's pages, the selected page (kept in
// SettingsNavigation, so the status menu's About item can choose it) and one model per page.
// A page is shown anew each time it is selected while the window is visible: its own state
// (the login switch, the Agents page's error line, the access readings) is read again, and the
// pages' polls run only while their page is on screen. Main thread.
class SettingsWindowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window controller")
  // One map per page in the sidebar's order: id, title, symbol, color.
  Q_PROPERTY(QVariantList pages READ pages CONSTANT)
  // The selected page's raw value; empty for none. Writing an unknown name selects none.
  Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)
  // The page the detail shows: the selected one, General for none.
  Q_PROPERTY(QString shownPage READ shownPage NOTIFY pageChanged)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageChanged)
  Q_PROPERTY(GeneralSettingsModel* general READ general CONSTANT)
  Q_PROPERTY(AgentSettingsModel* agents READ agents CONSTANT)
  Q_PROPERTY(WidgetSettingsModel* widgets READ widgets CONSTANT)
  Q_PROPERTY(MediaSettingsModel* media READ media CONSTANT)
  Q_PROPERTY(SystemSettingsModel* system READ system CONSTANT)
  Q_PROPERTY(AboutSettingsModel* about READ about CONSTANT)

 public:
  SettingsWindowModel(const SettingsServices& services, SettingsNavigation& navigation,
                      QObject* parent = nullptr);
  ~SettingsWindowModel() override;

  QVariantList pages() const;
  QString page() const;
  void setPage(const QString& raw);
  QString shownPage() const;
  QString pageTitle() const;
  // The sidebar's Up (-1) and Down (+1) keys: selects the neighbouring page, staying at the
  // first and the last; with no page selected, Down selects the first and Up the last.
  Q_INVOKABLE void selectNeighbour(int offset);

  GeneralSettingsModel* general() const { return general_; }
  AgentSettingsModel* agents() const { return agents_; }
  WidgetSettingsModel* widgets() const { return widgets_; }
  MediaSettingsModel* media() const { return media_; }
  SystemSettingsModel* system() const { return system_; }
  AboutSettingsModel* about() const { return about_; }

  // The window was shown or hidden: the shown page comes on screen or leaves it.
  void setWindowVisible(bool visible);
  bool isWindowVisible() const { return windowVisible_; }

 Q_SIGNALS:
  void pageChanged();

 private:
  SettingsPage current() const;
  void pageShown(SettingsPage page);
  void pageHidden(SettingsPage page);
  void navigationChanged();

  SettingsNavigation& navigation_;
  GeneralSettingsModel* const general_;  // children
  AgentSettingsModel* const agents_;
  WidgetSettingsModel* const widgets_;
  MediaSettingsModel* const media_;
  SystemSettingsModel* const system_;
  AboutSettingsModel* const about_;
  bool windowVisible_ = false;
  SettingsPage onScreen_ = SettingsPage::general;  // meaningful while the window is visible
};
