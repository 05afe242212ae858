#pragma once

#include <QList>
#include <QObject>
#include <map>
#include <memory>
#include <optional>

#include "Notch/NotchGeometry.h"
#include "Notch/NotchWindowController.h"
#include "Notch/PointerSource.h"
#include "Notch/ScreenSource.h"
#include "Services/IslandService.h"

class ScheduledWork;

// The desktop as the islands see it, owned by the manager. A pointer or drag source given
// here replaces the one in the context.
struct NotchPlatform {
  std::unique_ptr<ScreenSource> screens;
  std::unique_ptr<PointerSource> pointer;
  std::unique_ptr<DragSource> drag;
};

// The islands of the application, one per chosen screen, keyed by display identifier. Decides
// the screens from the display preference, makes, moves and drops the controllers when the
// screens or the display, notch-width or lock-screen preferences change (on the next turn of
// the event loop), and answers the rest of the application's questions about all islands.
// Owned by the application delegate for the life of the process. Main thread only.
class NotchManager final : public QObject, public NotchPort {
  Q_OBJECT

 public:
  // `context` is shared by every island, with the platform's sources filled in.
  NotchManager(NotchContext context, NotchPlatform platform, QObject* parent = nullptr);
  ~NotchManager() override;

  // Builds the islands and starts following screens and preferences. Once.
  void start() override;
  // Brings the islands in line with the target screens and the lock-screen preference.
  void rebuild();
  // The screens that get an island, in order: for "automatic" the first screen with a camera
  // housing (Linux has none), else the first screen; for "main" the primary screen, else the
  // first; for "allDisplays" every screen. None without screens.
  QList<ScreenInfo> targetScreens() const;

  // The island of the screen under the pointer, else the first in the table; null when none.
  NotchWindowController* primaryController() const;
  const std::map<quint32, std::unique_ptr<NotchWindowController>>& controllers() const {
    return controllers_;
  }

  // NotchPort.
  bool hasPrimaryController() const override { return !controllers_.empty(); }
  // Opens the primary island.
  void open(NotchTab tab, bool automatic) override;
  bool isShowingAgents() const override;
  bool isAnyIslandOpen() const override;
  bool isPointerOverOpenIsland() const override;
  bool isTyping() const override;
  void closeAutomaticallyOpened() override;
  void showBriefly(NotchTab tab, double seconds) override;

 private:
  // One rebuild on the next turn of the event loop, however many changes came before it.
  void scheduleRebuild();
  static NotchContext withPlatform(NotchContext context, const NotchPlatform& platform);

  const NotchPlatform platform_;
  const NotchContext context_;
  ScreenSource* const screens_;
  std::map<quint32, std::unique_ptr<NotchWindowController>> controllers_;
  std::shared_ptr<ScheduledWork> pendingRebuild_;
  bool started_ = false;
  // Pending work holds this weakly.
  std::shared_ptr<NotchManager*> self_;
};
