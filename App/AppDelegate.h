#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "Support/WhatsNew.h"

class AgentStore;
class AppModel;
class Clock;
class NotchPort;
class NowPlayingService;
class QQmlEngine;
class QSettings;
class Scheduler;
class ShelfStore;
class SingleInstance;
class StatusItem;
class UnixSignals;
class UsageTracker;

// The application's start-up, reopening and termination. Made once by main() after the
// application object, and lives for the whole process; it owns the islands' manager and the
// status item. Main thread only.
//
// Every way of quitting (SIGINT, SIGTERM, the menu's Quit) ends the event loop, and leaving
// the loop runs applicationWillTerminate() once; main() then calls applicationDidEnd().
class AppDelegate : public QObject {
  Q_OBJECT

 public:
  enum class Launch {
    running,     // the application runs
    testHost,    // only the activation policy was set; the process hosts tests
    handedOver,  // another instance runs and was asked to reopen; exit with status 0
    notReached,  // another instance runs but could not be asked (said in the log); exit with 1
  };

  // Names the application, keeps it alive with no window open, turns SIGINT and SIGTERM
  // into quitting, and says once when there is no display.
  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  // True when the environment has "XCTestConfigurationFilePath": the process hosts automated
  // tests and must leave no trace. Read once, on first use.
  static bool isRunningTests();
  // Points the bridge link (when there is one) and an enabled login item at this program,
  // where Installation::shouldReplace lets it have them: an installed copy takes them from a
  // build folder's, whether that one runs or not. Run by a later start before it hands over,
  // and by `tamberlyn --take-over`, which `make install` runs.
  static void takeOverFromOtherCopies();
  // What the islands draw from besides the model: the engine their windows draw in (required)
  // and the concrete services behind the model's ports (each may be null: that part of the
  // views stays empty). None owned; all must outlive the islands.
  struct IslandParts {
    QQmlEngine* engine = nullptr;
    AgentStore* store = nullptr;
    UsageTracker* tracker = nullptr;
    NowPlayingService* nowPlaying = nullptr;
    ShelfStore* shelf = nullptr;
  };
  // The islands on the application's screens, drawn in Qt Quick windows and fed by `model`.
  // Their settings buttons bring the shared settings window forward.
  static std::shared_ptr<NotchPort> makeIslands(AppModel& model, const IslandParts& parts);

  // The launch sequence: the accessory policy; nothing more for a test host; the hand-over to
  // an instance already running; then the model, the islands, the status item, the setup
  // guide on a first run, the note of the running version, and once the first frame is up
  // (at most 5 s later), the model's start, which opens the agents' socket.
  Launch applicationDidFinishLaunching();
  // Stops the socket server, which removes its socket file, and asks every helper to end.
  // Nothing for a test host.
  void applicationWillTerminate();
  // After the event loop, before main() returns: kills the helpers left after a short grace,
  // then ends every worker thread (serial queues, sound server loops, the calendar store's and
  // the key grab's threads, the thread pool), so that none outlives the objects it uses.
  void applicationDidEnd();
  // Brings the settings window forward; always true.
  bool applicationShouldHandleReopen();

  // Records the running version in `defaults`. When it is newer than the one recorded at the
  // previous launch, schedules the updated-version message on `model`: 3 s from now, for 5 s.
  // Gives the version it scheduled the message for.
  static std::optional<QString> noteRunningVersion(
      QSettings& defaults, const Clock& clock, Scheduler& scheduler, AppModel& model,
      const QString& current = WhatsNew::currentVersion());

  StatusItem* statusItem() const { return statusItem_.get(); }

 private:
  std::shared_ptr<NotchPort> notch_;
  std::unique_ptr<StatusItem> statusItem_;
  std::unique_ptr<SingleInstance> instance_;
  UnixSignals* signals_;       // child
  AppModel* model_ = nullptr;  // AppModel::shared() once the launch made it
  bool terminated_ = false;
};
