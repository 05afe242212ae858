#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <functional>

#include "Notch/IslandTabsModel.h"
#include "Support/NotchTab.h"

class AgentStore;
class AppUpdater;
class Preferences;
class ShelfPort;

// What the open island's header shows and does, for one island: the tabs with their badges,
// the header's height and insets, the update button, and the actions of the header's
// controls. The views only draw these values and call the invokables.
//
// The services it reads are not owned and must outlive it; a null one counts as empty (no
// pending decisions, no shelf items, no update, the shelf tab shown). Every property notifies
// only when its value changes. Main thread only.
class OpenIslandPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the island's controller")
  Q_PROPERTY(IslandTabsModel* tabs READ tabs CONSTANT)
  // The raw value of the island's tab; it may be a tab that is not shown (the shelf after it
  // was switched off).
  Q_PROPERTY(QString tab READ tabName NOTIFY tabChanged)
  // The row of the tab in `tabs`, -1 when that tab is not shown (no selection pill then).
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
  Q_PROPERTY(int agentsBadge READ agentsBadge NOTIFY agentsBadgeChanged)
  Q_PROPERTY(int shelfBadge READ shelfBadge NOTIFY shelfBadgeChanged)
  Q_PROPERTY(double headerHeight READ headerHeight NOTIFY headerHeightChanged)
  Q_PROPERTY(double headerTopPadding READ headerTopPadding NOTIFY headerTopPaddingChanged)
  Q_PROPERTY(double minimumSwitcherGap READ minimumSwitcherGap NOTIFY minimumSwitcherGapChanged)
  Q_PROPERTY(bool showsUpdate READ showsUpdate NOTIFY updateVersionChanged)
  Q_PROPERTY(QString updateTooltip READ updateTooltip NOTIFY updateVersionChanged)
  Q_PROPERTY(QString updateSymbol READ updateSymbol CONSTANT)
  Q_PROPERTY(QString settingsTooltip READ settingsTooltip CONSTANT)
  Q_PROPERTY(QString settingsSymbol READ settingsSymbol CONSTANT)

 public:
  // The header is never lower than this, whatever the notch.
  static constexpr double kMinimumHeaderHeight = 30;
  // The tab switcher keeps at least this much room before the buttons, beyond the housing.
  static constexpr double kSwitcherGap = 16;
  // Room above the header on a screen without a camera housing.
  static constexpr double kHeaderTopPaddingWithoutHousing = 6;

  struct Sources {
    AgentStore* agents = nullptr;
    Preferences* prefs = nullptr;
    AppUpdater* updater = nullptr;
    ShelfPort* shelf = nullptr;
  };

  explicit OpenIslandPresenter(Sources sources, QObject* parent = nullptr);
  ~OpenIslandPresenter() override;

  // --- What the island tells it -------------------------------------------------------

  void setNotchSize(QSizeF size);
  void setHasPhysicalNotch(bool value);
  void setTab(NotchTab tab);
  // Stores a chosen tab in the island's state; select() calls it only with a new tab.
  void setOnSelectTab(std::function<void(NotchTab)> handler) { onSelectTab_ = std::move(handler); }
  // Closes the island; the settings and update buttons call it.
  void setOnCloseIsland(std::function<void()> handler) { onCloseIsland_ = std::move(handler); }
  // Brings the settings window forward; nothing when unset.
  void setOnShowSettings(std::function<void()> handler) { onShowSettings_ = std::move(handler); }

  // Follows an island view model: its notchSize(), hasPhysicalNotch() and tab() with their
  // change signals, and makes a chosen tab its setTab(). The model must outlive this object
  // or be a QObject whose destruction ends the connections (it is).
  template <typename ViewModel>
  void follow(ViewModel* model);

  // --- What the header shows ----------------------------------------------------------

  IslandTabsModel* tabs() { return &tabs_; }
  NotchTab tab() const { return tab_; }
  QString tabName() const;
  int selectedIndex() const { return tabs_.indexOf(tab_); }
  int agentsBadge() const { return tabs_.badge(NotchTab::agents); }
  int shelfBadge() const { return tabs_.badge(NotchTab::shelf); }
  // max(notch height, 30).
  double headerHeight() const;
  // 0 with a camera housing, 6 otherwise.
  double headerTopPadding() const;
  // Notch width + 16 with a camera housing, 16 otherwise.
  double minimumSwitcherGap() const;
  bool showsUpdate() const { return !updateVersion_.isEmpty(); }
  // "Update to " and the available version; empty while there is none.
  QString updateTooltip() const;
  static QString updateSymbol() { return QStringLiteral("arrow.down.circle"); }
  static QString settingsTooltip() { return QStringLiteral("Settings"); }
  static QString settingsSymbol() { return QStringLiteral("gearshape.fill"); }

  // --- What the header's controls do --------------------------------------------------

  // A click on a tab: hands a tab other than the current one to the select handler; the
  // current tab and an unknown name do nothing.
  Q_INVOKABLE void select(const QString& tab);
  // The settings button: brings the settings window forward, then closes the island.
  Q_INVOKABLE void showSettings();
  // The update button: closes the island, then asks the updater for a check.
  Q_INVOKABLE void startUpdate();

 Q_SIGNALS:
  void tabChanged();
  void selectedIndexChanged();
  void agentsBadgeChanged();
  void shelfBadgeChanged();
  void headerHeightChanged();
  void headerTopPaddingChanged();
  void minimumSwitcherGapChanged();
  void updateVersionChanged();

 private:
  struct Layout {
    double headerHeight = kMinimumHeaderHeight;
    double headerTopPadding = kHeaderTopPaddingWithoutHousing;
    double minimumSwitcherGap = kSwitcherGap;
  };
  Layout layout() const;
  void changeLayout(const std::function<void()>& change);
  void refreshAgentsBadge();
  void refreshShelfBadge();
  void refreshShelfShown();
  void refreshUpdateVersion();
  void changeSelection(const std::function<void()>& change);

  // Set once in the constructor.
  const QPointer<AgentStore> agents_;
  const QPointer<Preferences> prefs_;
  const QPointer<AppUpdater> updater_;
  const QPointer<ShelfPort> shelf_;

  IslandTabsModel tabs_;
  QSizeF notchSize_;
  bool hasPhysicalNotch_ = false;
  NotchTab tab_ = NotchTab::home;
  QString updateVersion_;
  std::function<void(NotchTab)> onSelectTab_;
  std::function<void()> onCloseIsland_;
  std::function<void()> onShowSettings_;
};

template <typename ViewModel>
void OpenIslandPresenter::follow(ViewModel* model) {
  auto sync = [this, model] {
    setNotchSize(model->notchSize());
    setHasPhysicalNotch(model->hasPhysicalNotch());
    setTab(model->tab());
  };
  connect(model, &ViewModel::notchSizeChanged, this, sync);
  connect(model, &ViewModel::hasPhysicalNotchChanged, this, sync);
  connect(model, &ViewModel::tabChanged, this, sync);
  sync();
  onSelectTab_ = [model = QPointer<ViewModel>(model)](NotchTab tab) {
    if (model) model->setTab(tab);
  };
}
