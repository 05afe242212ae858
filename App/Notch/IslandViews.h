#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <functional>
#include <memory>

#include "Support/NotchTab.h"

#include "Agents/ViewModels/AgentsTabModel.h"
#include "Media/HomeTabModel.h"
#include "Notch/ClosedIslandPresenter.h"
#include "Notch/OpenIslandPresenter.h"
#include "Shelf/ShelfViews.h"
#include "Widgets/WidgetPagerModel.h"

class AgentStore;
class DecisionShortcuts;
class KeyGrab;
class AppModel;
class CalendarPort;
class Preferences;
class NotchViewModel;
class ShelfStore;
class UsageTracker;

// Everything one island's views draw from, made for one island and owned by its window: the
// closed island's presenter, the open island's header and the agents tab. It keeps them in
// step with the island's view model (notch size, hovering, open, tab) and writes back what the
// controller needs from the drawing: the closed size, the bubbles and the tab a click opens.
// Main thread only.
class IslandViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made for each island by its window")

  Q_PROPERTY(ClosedIslandPresenter* closed READ closed CONSTANT)
  Q_PROPERTY(OpenIslandPresenter* open READ open CONSTANT)
  Q_PROPERTY(AgentsTabModel* agents READ agents CONSTANT)
  // The shelf tab and the drop target; null while the shelf is not part of the application.
  Q_PROPERTY(ShelfViews* shelf READ shelf CONSTANT)
  // The Home tab's pieces; null without a now-playing service (a bare island).
  Q_PROPERTY(HomeTabModel* home READ home CONSTANT)
  // The Home tab's widget pager; null for a bare island.
  Q_PROPERTY(WidgetPagerModel* widgets READ widgets CONSTANT)
  // The glass style is chosen rather than the black one.
  Q_PROPERTY(bool glass READ glass NOTIFY glassChanged)

 public:
  struct Sources {
    AppModel* app = nullptr;
    // The preferences the views read and write; the application model's when null.
    Preferences* prefs = nullptr;
    AgentStore* store = nullptr;
    UsageTracker* tracker = nullptr;
    // Closes this island (a view's close button, the settings button).
    std::function<void()> closeIsland;
    // Closes every island that opened by itself (after the last decision is answered).
    std::function<void()> closeAutomaticallyOpened;
    // Opens this island on a tab as the user's opening (a tap on a bubble).
    std::function<void(NotchTab)> openTab;
    // Gives this island's window the keyboard focus for a text field of a card or widget, and
    // gives it back to whoever had it.
    std::function<void()> takeKeyboard;
    std::function<void()> giveKeyboardBack;
    // The music of the closed island's wings and the Home tab.
    NowPlayingService* nowPlaying = nullptr;
    // The pointer rests on this island while it is open; the decision cards' keys are taken
    // only then. Unset: never.
    std::function<bool()> pointerOverOpenIsland;
    // Makes the key grab through which the decision cards' keys are taken; unset takes none.
    std::function<std::unique_ptr<KeyGrab>()> makeKeyGrab;
    // The file shelf's tab; needs `app` too (its preferences and the added-files message).
    ShelfStore* shelf = nullptr;
  };

  // `model` must outlive this object; the sources may be null (a bare island).
  IslandViews(NotchViewModel& model, Sources sources, QObject* parent = nullptr);
  ~IslandViews() override;

  ClosedIslandPresenter* closed() const { return closed_; }
  OpenIslandPresenter* open() const { return open_; }
  AgentsTabModel* agents() const { return agents_; }
  ShelfViews* shelf() const { return shelf_; }
  HomeTabModel* home() const { return home_; }
  WidgetPagerModel* widgets() const { return widgets_; }
  bool glass() const { return glass_; }

  // A tap on a bubble: opens the island on "home", "agents" or "shelf"; other names do nothing.
  Q_INVOKABLE void openTab(const QString& tab);

  // The pointer moved: the decision cards' keys follow where it rests.
  void pointerMoved();

 Q_SIGNALS:
  void glassChanged();

 private:
  void followModel();
  void writeBack();
  void noteMeeting();
  void updateGlass();
  void followMusic(NowPlayingService* nowPlaying);
  void followCalendar(CalendarPort& calendar);

  NotchViewModel& model_;
  AppModel* app_ = nullptr;
  Preferences* prefs_ = nullptr;
  QString shownContentKey_;  // the closed content last seen, to note a meeting once
  std::function<void(NotchTab)> openTab_;
  ClosedIslandPresenter* closed_ = nullptr;  // child
  OpenIslandPresenter* open_ = nullptr;      // child
  AgentsTabModel* agents_ = nullptr;         // child
  ShelfViews* shelf_ = nullptr;              // child
  HomeTabModel* home_ = nullptr;             // child
  WidgetPagerModel* widgets_ = nullptr;      // child
  DecisionShortcuts* shortcuts_ = nullptr;   // child; null without a key grab
  std::function<bool()> pointerOverOpenIsland_;
  bool glass_ = false;
};
