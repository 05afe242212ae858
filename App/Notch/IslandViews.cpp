/*
 * Builds the models behind the closed and the open island and wires them to the island's view
 * model, the preferences and the application's services. State flows in a circle: the view model's
 * notch size, hovering and open state go to the closed presenter, and the size, bubbles and tab it
 * works out are written back to the view model. Music and the calendar feed the same presenter.
 * Most sources are optional, and the parts that depend on a missing one are not made, so their
 * pointers need a check before use.
 */
#include "Notch/IslandViews.h"

#include "Agents/ViewModels/AgentsTabModel.h"
#include "Agents/ViewModels/DecisionShortcuts.h"
#include "AppModel.h"
#include "Media/HomeTabModel.h"
#include "Media/StatusColumnModel.h"
#include "Media/NowPlayingService.h"
#include "Notch/ClosedIslandPresenter.h"
#include "Notch/NotchViewModel.h"
#include "Notch/OpenIslandPresenter.h"
#include "Runtime/Clock.h"
#include "Preferences/Preferences.h"
#include "Shelf/ShelfStore.h"
#include "Widgets/RemindersWidgetModel.h"

// Preferences given explicitly win over the application's, and prefs_ stays null when there are
// neither. Its initialiser reads app_, so app_ must be declared before prefs_ in the class.
IslandViews::IslandViews(NotchViewModel& model, Sources sources, QObject* parent)
    : QObject(parent),
      model_(model),
      app_(sources.app),
      prefs_(sources.prefs ? sources.prefs : app_ ? &app_->prefs() : nullptr),
      openTab_(std::move(sources.openTab)) {
  // Comes first because the follow methods below hand their current values to closed_ at once.
  closed_ = new ClosedIslandPresenter(Clock::system(), this);
  if (app_) closed_->setModel(app_);
  if (sources.store) closed_->setStore(sources.store);

  OpenIslandPresenter::Sources openSources;
  openSources.agents = sources.store;
  openSources.prefs = prefs_;
  // The shelf tab's count and the update button come from the application's services.
  if (app_) {
    openSources.shelf = &app_->shelf();
    openSources.updater = &app_->updater();
  }
  open_ = new OpenIslandPresenter(openSources, this);
  open_->follow(&model_);
  if (sources.closeIsland) open_->setOnCloseIsland(sources.closeIsland);

  agents_ = new AgentsTabModel(sources.store, sources.tracker, this);
  if (sources.closeIsland) agents_->setCloseIsland(sources.closeIsland);
  if (sources.closeAutomaticallyOpened) {
    agents_->setCloseAutomaticallyOpened(sources.closeAutomaticallyOpened);
  }
  // Copied rather than moved, because the reminders widget gets the same callback further down.
  if (sources.takeKeyboard) agents_->setRequestKeyboard(sources.takeKeyboard);
  pointerOverOpenIsland_ = std::move(sources.pointerOverOpenIsland);
  if (sources.makeKeyGrab) {
    shortcuts_ = new DecisionShortcuts(*agents_->sessions(), sources.makeKeyGrab(), this);
    // The shortcuts are live only while the agents tab is open under the pointer. Without a
    // pointer test they never are.
    shortcuts_->live = [this] {
      return model_.isOpen() && model_.tab() == NotchTab::agents && pointerOverOpenIsland_ &&
             pointerOverOpenIsland_();
    };
    connect(&model_, &NotchViewModel::isOpenChanged, shortcuts_, &DecisionShortcuts::update);
    connect(&model_, &NotchViewModel::tabChanged, shortcuts_, &DecisionShortcuts::update);
    // A new size can leave a resting pointer inside or outside the island, so the condition has to
    // be worked out again without any pointer movement.
    connect(&model_, &NotchViewModel::targetSizeChanged, shortcuts_, &DecisionShortcuts::update);
  }

  if (app_ && sources.shelf) {
    ShelfViews::Sources shelfSources;
    shelfSources.prefs = &app_->prefs();
    // Holds the plain application pointer, which must outlive the shelf's views.
    shelfSources.added = [app = app_](int count) { app->shelfAdded(count); };
    shelf_ = new ShelfViews(*sources.shelf, std::move(shelfSources), this);
  }

  if (sources.nowPlaying) followMusic(sources.nowPlaying);

  if (app_) {
    widgets_ = WidgetPagerModel::forApp(*app_, this);
    if (widgets_->reminders())
      widgets_->reminders()->setKeyboard(sources.takeKeyboard, sources.giveKeyboardBack);
    followCalendar(app_->calendar());
  }

  // Runs after music and calendar have been followed, so the first write to the view model already
  // takes their content into account.
  followModel();
  if (prefs_) {
    connect(prefs_, &Preferences::islandStyleChanged, this, &IslandViews::updateGlass);
  }
  updateGlass();
}

IslandViews::~IslandViews() = default;

// The view model's signals do not report pointer movement, so whoever tracks the pointer has to
// call this for the shortcuts to notice it entering or leaving.
void IslandViews::pointerMoved() {
  if (shortcuts_) shortcuts_->update();
}

void IslandViews::followModel() {
  auto sync = [this] {
    closed_->setNotchSize(model_.notchSize());
    closed_->setHovering(model_.isHovering());
    closed_->setOpen(model_.isOpen());
  };
  connect(&model_, &NotchViewModel::notchSizeChanged, this, sync);
  connect(&model_, &NotchViewModel::isHoveringChanged, this, sync);
  // Opening and closing also change which bubbles the view model may have, so this signal writes
  // back as well, after closed_ has learned the new state.
  connect(&model_, &NotchViewModel::isOpenChanged, this, [this, sync] {
    sync();
    writeBack();
  });
  // Done before closed_'s signals are connected, so the starting values cause a single write at
  // the end instead of one for each signal.
  sync();

  connect(closed_, &ClosedIslandPresenter::closedSizeChanged, this, &IslandViews::writeBack);
  connect(closed_, &ClosedIslandPresenter::bubblesChanged, this, &IslandViews::writeBack);
  connect(closed_, &ClosedIslandPresenter::primaryTabChanged, this, &IslandViews::writeBack);
  connect(closed_, &ClosedIslandPresenter::contentChanged, this, &IslandViews::noteMeeting);
  // A new closed content changes the closed island's size on its own spring.
  connect(closed_, &ClosedIslandPresenter::contentChanged, this, [this] {
    // An open island keeps its current spring, since the closed content does not set its size
    // then.
    if (!model_.isOpen()) model_.setSizeSpring(QStringLiteral("activity"));
  });
  writeBack();
}

void IslandViews::noteMeeting() {
  // A meeting that turns up in the closed island is what the Home tab should show next;
  // redraws of the same meeting write nothing.
  const QString key = closed_->animationKey();
  if (key == shownContentKey_) return;
  // Remembered for every kind of content and even without preferences. A meeting that returns
  // after another key was shown therefore counts as new and selects the calendar again, while a
  // widget chosen during the same meeting is left alone.
  shownContentKey_ = key;
  if (prefs_ && closed_->kind() == QLatin1String("meeting")) {
    prefs_->setHomeWidgetSelection(QStringLiteral("calendar"));
  }
}

void IslandViews::writeBack() {
  // The controller's hit areas and the tab a click opens come from what the closed island
  // draws; an open island has no bubbles.
  model_.setClosedSize(closed_->closedSize());
  // Closing brings the bubbles back, because the isOpenChanged handler runs this again.
  model_.setSecondaries(model_.isOpen() ? QStringList() : closed_->bubbles());
  model_.setPrimaryTab(notchTabFromRaw(closed_->primaryTab().toStdString()));
}

// A name that yields no tab is ignored, as is any call when no callback was given.
void IslandViews::openTab(const QString& tab) {
  const auto chosen = notchTabFromRaw(tab.toStdString());
  if (chosen && openTab_) openTab_(*chosen);
}

// Without preferences the island is not glass. The signal goes out only when the value flips, so a
// repeated style change causes no redraw.
void IslandViews::updateGlass() {
  const bool glass = prefs_ && prefs_->islandStyle() == Preferences::IslandStyle::glass;
  if (glass == glass_) return;
  glass_ = glass;
  Q_EMIT glassChanged();
}

void IslandViews::followCalendar(CalendarPort& calendar) {
  // A meeting about to start stays in the closed island until it is under way.
  auto sync = [this, &calendar] { closed_->setLiveEvent(calendar.liveEvent()); };
  connect(&calendar, &CalendarPort::liveEventChanged, this, sync);
  // The signal reports later changes only, so a meeting already live at the start is fetched here.
  sync();
}

void IslandViews::followMusic(NowPlayingService* nowPlaying) {
  home_ = new HomeTabModel(prefs_, nowPlaying, this);
  // Playing state, artwork and palette are sent together whichever of them changed, so closed_
  // gets all three as they stand at that moment.
  auto sync = [this, nowPlaying] {
    closed_->setMusic(nowPlaying->isPlaying(), nowPlaying->artworkUrl(), nowPlaying->palette());
  };
  connect(nowPlaying, &NowPlayingService::trackChanged, this, sync);
  connect(nowPlaying, &NowPlayingService::artworkChanged, this, sync);
  connect(nowPlaying, &NowPlayingService::paletteChanged, this, sync);
  sync();

  // The status column shows the batteries of the connected Bluetooth audio devices.
  if (!app_) return;
  auto devices = [this] {
    // Kept in a local so that begin and end below belong to the same container. The whole list is
    // replaced each time, which also drops devices that have disconnected.
    const auto connected = app_->bluetooth().connected();
    home_->status()->setDevices(StatusColumnModel::fromBluetooth(
        QList<BluetoothAudioDevice>(connected.begin(), connected.end())));
  };
  connect(app_, &AppModel::bluetoothDevicesChanged, this, devices);
  devices();
}
