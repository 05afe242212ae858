#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <functional>

#include "Support/NotchTab.h"

#include "Agents/ViewModels/AgentsTabModel.h"
#include "Notch/ClosedIslandPresenter.h"
#include "Notch/OpenIslandPresenter.h"
#include "Widgets/WidgetPagerModel.h"

class AgentStore;
class AppModel;
class NotchViewModel;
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
  // The Home tab's widget pager; null for a bare island.
  Q_PROPERTY(WidgetPagerModel* widgets READ widgets CONSTANT)
  // The glass style is chosen rather than the black one.
  Q_PROPERTY(bool glass READ glass NOTIFY glassChanged)

 public:
  struct Sources {
    AppModel* app = nullptr;
    AgentStore* store = nullptr;
    UsageTracker* tracker = nullptr;
    // Closes this island (a view's close button, the settings button).
    std::function<void()> closeIsland;
    // Closes every island that opened by itself (after the last decision is answered).
    std::function<void()> closeAutomaticallyOpened;
    // Opens this island on a tab as the user's opening (a tap on a bubble).
    std::function<void(NotchTab)> openTab;
  };

  // `model` must outlive this object; the sources may be null (a bare island).
  IslandViews(NotchViewModel& model, Sources sources, QObject* parent = nullptr);
  ~IslandViews() override;

  ClosedIslandPresenter* closed() const { return closed_; }
  OpenIslandPresenter* open() const { return open_; }
  AgentsTabModel* agents() const { return agents_; }
  WidgetPagerModel* widgets() const { return widgets_; }
  bool glass() const { return glass_; }

  // A tap on a bubble: opens the island on "home", "agents" or "shelf"; other names do nothing.
  Q_INVOKABLE void openTab(const QString& tab);

 Q_SIGNALS:
  void glassChanged();

 private:
  void followModel();
  void writeBack();
  void updateGlass();

  NotchViewModel& model_;
  AppModel* app_ = nullptr;
  std::function<void(NotchTab)> openTab_;
  ClosedIslandPresenter* closed_ = nullptr;  // child
  OpenIslandPresenter* open_ = nullptr;      // child
  AgentsTabModel* agents_ = nullptr;         // child
  WidgetPagerModel* widgets_ = nullptr;      // child
  bool glass_ = false;
};
