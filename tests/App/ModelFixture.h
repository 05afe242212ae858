/*
 * Lets tests run an AppModel without real services: makeModel() hands the model a set of fakes,
 * and the fixture keeps raw pointers to most of them. Control then runs both ways: the model's
 * calls end up in the shared log or in a fake's own fields, and a test plays the service by
 * calling the callbacks the model left there. Switches such as keyboardPresent are read while the
 * model is being built, so they must be set before makeModel(). A separate helper makes a bridge
 * connection over a socket pair, so that replies can be read as the bridge would read them.
 */
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSettings>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Agents/Sessions/AgentSession.h"
#include "Agents/Socket/ZizoduConnection.h"
#include "AppModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Runtime/SerialQueue.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

// Fakes of every service the model owns. Each one appends what it was asked to one shared
// log, so a test can read the order of calls across services.
using CallLog = std::vector<std::string>;

struct FakeStore : AgentStorePort {
  explicit FakeStore(CallLog& log) : log(log) {}
  void handle(std::shared_ptr<ZizoduConnection> connection, const nlohmann::json&) override {
    // Holding the shared pointer keeps the connection alive after the call, so a test can look at
    // it or answer it later. The decoded JSON is not kept.
    handled.push_back(std::move(connection));
  }
  void setOnSignal(SignalHandler handler) override {
    log.push_back("agents.onSignal");
    // Kept so that a test can raise a signal itself; the fake never calls it.
    onSignal = std::move(handler);
  }
  void setHasUnseenFinish(bool value) override { unseen.push_back(value); }
  void refreshCodexApproval() override { log.push_back("agents.refreshCodexApproval"); }

  CallLog& log;
  std::vector<std::shared_ptr<ZizoduConnection>> handled;
  SignalHandler onSignal;
  std::vector<bool> unseen;
};

// Writes to two places: start and locationsResolved go to the shared log, where their order
// against other services shows, while refreshes and ingestion go to `calls`, which orders them
// only among themselves.
struct FakeUsage : UsagePort {
  explicit FakeUsage(CallLog& log) : log(log) {}
  void start() override { log.push_back("usage.start"); }
  void ingestClaudeStatusLine(const nlohmann::json& payload) override {
    calls.push_back("ingest");
    ingested.push_back(payload);
  }
  void refreshClaude(bool force) override { calls.push_back(force ? "claude(force)" : "claude"); }
  void locationsResolved() override { log.push_back("usage.locationsResolved"); }
  void refreshCodex() override { calls.push_back("codex"); }
  void refreshOthers(std::optional<AgentKind> agent) override {
    // No agent gives plain "others"; a given agent is named in brackets, so the two kinds of
    // refresh can be told apart.
    calls.push_back(agent ? "others(" + std::string(rawValue(*agent)) + ")" : "others");
  }
  CallLog& log;
  std::vector<std::string> calls;
  std::vector<nlohmann::json> ingested;
};

struct FakeRounds : InstallationRounds {
  explicit FakeRounds(CallLog& log) : log(log) {}
  void refreshBridgeLink() override { log.push_back("link"); }
  // No round runs here. Both callbacks are only stored, and a test calls them to stand for a
  // finished round.
  void start(std::function<void()> afterEach, std::function<void()> afterResolved) override {
    log.push_back("rounds.start");
    afterEachRound = std::move(afterEach);
    afterFirstRound = std::move(afterResolved);
  }
  CallLog& log;
  std::function<void()> afterEachRound;
  std::function<void()> afterFirstRound;
};

struct FakeNowPlaying : NowPlayingPort {
  explicit FakeNowPlaying(CallLog& log) : log(log) {}
  void start() override { log.push_back("nowPlaying.start"); }
  bool hasTrack() const override { return track; }
  void send(const QString& command) override {
    log.push_back("nowPlaying.send(" + command.toStdString() + ")");
  }
  CallLog& log;
  bool track = false;
};

struct FakeBattery : BatteryPort {
  explicit FakeBattery(CallLog& log) : log(log) {}
  // The "(cb)" suffix shows that onEvent was already set when start was called, so one log entry
  // also checks that the callback was wired first. The other fakes that log "(cb)" use it the same
  // way.
  void start() override { log.push_back(onEvent ? "battery.start(cb)" : "battery.start"); }
  int level() const override { return currentLevel; }
  CallLog& log;
  int currentLevel = 57;
};

struct FakeBluetooth : BluetoothPort {
  explicit FakeBluetooth(CallLog& log) : log(log) {}
  void start() override { log.push_back(onConnect ? "bluetooth.start(cb)" : "bluetooth.start"); }
  bool isAuthorized() const override { return authorized; }
  std::optional<BluetoothAudioDevice> connectedDevice(const QString& address) override {
    // Searches in order, so the first of two devices with the same address wins; an unknown
    // address gives nothing.
    for (const auto& device : known) {
      if (device.address == address) return device;
    }
    return std::nullopt;
  }
  CallLog& log;
  bool authorized = false;
  std::vector<BluetoothAudioDevice> known;
};

struct FakeCalendar : CalendarPort {
  explicit FakeCalendar(CallLog& log) : log(log) {}
  void start() override { log.push_back(onEventSoon ? "calendar.start(cb)" : "calendar.start"); }
  CallLog& log;
};

struct FakePullRequests : PullRequestsPort {
  explicit FakePullRequests(CallLog& log) : log(log) {}
  void start() override { log.push_back("pullRequests.start"); }
  CallLog& log;
};

struct FakeReminders : RemindersPort {
  explicit FakeReminders(CallLog& log) : log(log) {}
  void start() override { log.push_back("reminders.start"); }
  CallLog& log;
};

// An output whose volume and mute behave as the real service's: the volume is clamped and a
// volume above 0 unmutes. Records every write.
struct FakeAudio : SystemAudioPort {
  explicit FakeAudio(CallLog& log) : log(log) {}
  void start() override {
    // Both callbacks must be set for "(cb)"; with just one, the entry reads "audio.start".
    log.push_back(onChange && onOutputChange ? "audio.start(cb)" : "audio.start");
  }
  bool isAvailable() const override { return available; }
  float volume() const override { return available ? level : 0; }
  void setVolume(float value) override {
    if (!available) return;
    // The level is stored and recorded before any unmuting, so setting 1.4 while muted leaves
    // level at 1 and writes the volume entry first, then "unmute". Setting 0 while muted leaves it
    // muted.
    level = std::clamp(value, 0.0f, 1.0f);
    writes.push_back("volume " + std::to_string(level));
    if (level > 0 && muted) setMuted(false);
  }
  // Without an output this reads as unmuted, and volume() as 0, whatever the fields hold; the
  // fields come back into view once `available` is true again.
  bool isMuted() const override { return available && muted; }
  void setMuted(bool value) override {
    if (!available) return;
    muted = value;
    writes.push_back(value ? "mute" : "unmute");
  }
  CallLog& log;
  bool available = true;
  float level = 0.3f;
  bool muted = false;
  std::vector<std::string> writes;
};

// Key grabs that succeed unless the key is held elsewhere (or, offered, held down); a test
// presses keys through press() and lift().
struct FakeKeyGrab : KeyGrab {
  Availability availability() override { return available; }
  bool grab(quint32 keysym, Modifiers modifiers) override {
    if (available != Availability::available || heldElsewhere.count(keysym)) return false;
    // Grabbing a key again replaces its modifiers. They are stored for tests to read; send()
    // matches on the keysym alone.
    grabbed[keysym] = modifiers;
    return true;
  }
  bool offer(quint32 keysym, Modifiers modifiers) override {
    // The held-down check comes first, so a refused offer leaves no grab behind. After that an
    // offer is an ordinary grab plus a mark in `offered`.
    if (down.count(keysym) || !grab(keysym, modifiers)) return false;
    offered.insert(keysym);
    return true;
  }
  void release(quint32 keysym) override {
    grabbed.erase(keysym);
    // The mark must go along with the grab, or a later plain grab of the same key would still be
    // treated as an offer.
    offered.erase(keysym);
  }
  bool isGrabbed(quint32 keysym) const override { return grabbed.count(keysym) != 0; }
  // Delivers the event when the key is grabbed; true when it was, and for the first press of
  // an offered key, when it was taken (one not taken gives the key back).
  bool send(KeyEvent event) {
    if (!isGrabbed(event.keysym)) return false;
    // Only a fresh press of an offered key asks onOffer, and a missing handler counts as a
    // refusal. A press that is taken goes on to onKey as well, and the key stays in `offered`, so
    // its next fresh press asks again. Repeats and releases skip the question.
    if (offered.count(event.keysym) && event.pressed && !event.repeat &&
        !(onOffer && onOffer(event))) {
      release(event.keysym);
      return false;
    }
    if (!onKey) return false;
    onKey(event);
    return true;
  }
  bool press(quint32 keysym, bool shift = false, bool alt = false, bool repeat = false) {
    KeyEvent event;
    event.keysym = keysym;
    event.pressed = true;
    event.repeat = repeat;
    event.shift = shift;
    event.alt = alt;
    return send(event);
  }
  bool lift(quint32 keysym) {
    KeyEvent event;
    event.keysym = keysym;
    return send(event);
  }
  Availability available = Availability::available;
  std::map<quint32, Modifiers> grabbed;
  std::set<quint32> offered;
  std::set<quint32> heldElsewhere;
  std::set<quint32> down;  // held down since before a grab
};

// Serves both brightness and keyboard backlight; the name put before each log entry tells them
// apart.
struct FakeLevel : LevelControlPort {
  FakeLevel(CallLog& log, std::string name, bool present)
      : log(log), name(name), present(present) {}
  bool isPresent() const override { return present; }
  void schedulePoll(double seconds) override {
    // Seconds are logged as whole milliseconds, cut rather than rounded: 0.25 on "brightness"
    // gives "brightness.poll(250ms)", or "brightness.poll(250ms,cb)" when onExternalChange is set.
    log.push_back(name + ".poll(" + std::to_string(int(seconds * 1000)) + "ms" +
                  (onExternalChange ? ",cb)" : ")"));
  }
  std::optional<float> level() override { return {}; }
  std::optional<float> adjust(float, bool) override { return {}; }
  CallLog& log;
  std::string name;
  bool present;
};

struct FakeNotch : NotchPort {
  void start() override {}
  bool hasPrimaryController() const override { return hasPrimary; }
  void open(NotchTab tab, bool automatic) override {
    opened.push_back(std::string(rawValue(tab)) + (automatic ? "(automatic)" : ""));
  }
  bool isShowingAgents() const override { return showingAgents; }
  bool isAnyIslandOpen() const override { return anyOpen; }
  // The pointer counts only while an island is open, so a test must set both switches to get true.
  bool isPointerOverOpenIsland() const override { return anyOpen && pointerOver; }
  bool isTyping() const override { return typing; }
  void closeAutomaticallyOpened() override {}
  void showBriefly(NotchTab, double) override {}
  bool hasPrimary = true;
  bool showingAgents = false;
  bool anyOpen = false;
  bool pointerOver = false;
  bool typing = false;
  std::vector<std::string> opened;
};

// A model made entirely of fakes, with its own preferences file, settings, clock and timers.
class ModelTest : public ::testing::Test {
 public:
  ModelTest() : scheduler(clock) {
    prefs = std::make_unique<Preferences>(QString::fromStdString(dir.file("prefs.conf")));
    defaults = std::make_unique<QSettings>(QString::fromStdString(dir.file("defaults.conf")),
                                           QSettings::IniFormat);
  }

  // Builds the model; tests adjust the fakes' switches first through the `before` hook.
  AppModel& makeModel() {
    ModelServices services;
    services.prefs = prefs.get();
    services.defaults = defaults.get();
    services.clock = &clock;
    services.scheduler = &scheduler;
    auto storeFake = std::make_unique<FakeStore>(log);
    // The raw pointer has to be taken before the move, which leaves storeFake empty. The same step
    // repeats for each fake that tests reach directly; pull requests and reminders are seen only
    // through the log.
    store = storeFake.get();
    services.agents = std::move(storeFake);
    auto usageFake = std::make_unique<FakeUsage>(log);
    usage = usageFake.get();
    services.usage = std::move(usageFake);
    auto nowPlayingFake = std::make_unique<FakeNowPlaying>(log);
    nowPlaying = nowPlayingFake.get();
    services.nowPlaying = std::move(nowPlayingFake);
    auto batteryFake = std::make_unique<FakeBattery>(log);
    battery = batteryFake.get();
    services.battery = std::move(batteryFake);
    auto bluetoothFake = std::make_unique<FakeBluetooth>(log);
    bluetooth = bluetoothFake.get();
    // Copied before the model is constructed, so that the value already holds for anything the
    // model's constructor asks.
    bluetooth->authorized = bluetoothAuthorized;
    services.bluetooth = std::move(bluetoothFake);
    auto calendarFake = std::make_unique<FakeCalendar>(log);
    calendar = calendarFake.get();
    services.calendar = std::move(calendarFake);
    services.pullRequests = std::make_unique<FakePullRequests>(log);
    services.reminders = std::make_unique<FakeReminders>(log);
    auto audioFake = std::make_unique<FakeAudio>(log);
    audio = audioFake.get();
    services.audio = std::move(audioFake);
    auto brightnessFake = std::make_unique<FakeLevel>(log, "brightness", true);
    brightness = brightnessFake.get();
    services.brightness = std::move(brightnessFake);
    auto keyboardFake = std::make_unique<FakeLevel>(log, "keyboard", keyboardPresent);
    keyboard = keyboardFake.get();
    services.keyboardBacklight = std::move(keyboardFake);
    auto roundsFake = std::make_unique<FakeRounds>(log);
    rounds = roundsFake.get();
    services.installation = std::move(roundsFake);
    services.playCue = [this](SoundEngine::Cue cue) { cues.push_back(cue); };
    auto mediaKeysFake = std::make_unique<FakeKeyGrab>();
    mediaKeys = mediaKeysFake.get();
    mediaKeys->available = keysAvailability;
    services.mediaKeyGrab = std::move(mediaKeysFake);
    auto spaceKeyFake = std::make_unique<FakeKeyGrab>();
    spaceKey = spaceKeyFake.get();
    spaceKey->available = keysAvailability;
    services.spaceKeyGrab = std::move(spaceKeyFake);
    model = std::make_unique<AppModel>(std::move(services));
    model->setNotch(notch);
    return *model;
  }

  // An agent session for signals; owned by the fixture.
  AgentSession* session(AgentKind agent, const QString& cwd = QStringLiteral("/work/app")) {
    // Every session gets the id "s1", so tests tell them apart by pointer, agent or directory.
    // Each is allocated on its own, so earlier pointers stay valid as the vector grows.
    sessions.push_back(std::make_unique<AgentSession>(agent, QStringLiteral("s1"), cwd,
                                                      ProcessContext{}, clock.now()));
    return sessions.back().get();
  }

  TempDir dir;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<QSettings> defaults;
  // Must stay declared before the scheduler, which is constructed from it; members are initialised
  // in declaration order.
  ManualClock clock;
  ManualScheduler scheduler;
  CallLog log;
  std::vector<SoundEngine::Cue> cues;
  std::shared_ptr<FakeNotch> notch = std::make_shared<FakeNotch>();
  bool bluetoothAuthorized = false;
  bool keyboardPresent = false;
  // With this default every grab and offer fails; a test that presses keys sets it to available
  // before makeModel().
  KeyGrab::Availability keysAvailability = KeyGrab::Availability::never;

  // These pointers are null until makeModel() runs and do not own their fakes, which were handed
  // over with the services.
  FakeStore* store = nullptr;
  FakeUsage* usage = nullptr;
  FakeBattery* battery = nullptr;
  FakeBluetooth* bluetooth = nullptr;
  FakeCalendar* calendar = nullptr;
  FakeAudio* audio = nullptr;
  FakeNowPlaying* nowPlaying = nullptr;
  FakeKeyGrab* mediaKeys = nullptr;
  FakeKeyGrab* spaceKey = nullptr;
  FakeLevel* brightness = nullptr;
  FakeLevel* keyboard = nullptr;
  FakeRounds* rounds = nullptr;
  std::vector<std::unique_ptr<AgentSession>> sessions;
  // Declared last so that it is destroyed first, while the log, clock, scheduler, preferences and
  // sessions it may refer to still exist.
  std::unique_ptr<AppModel> model;
};

// A bridge connection over a socket pair: the test holds the bridge's end.
struct TestConnection {
  std::shared_ptr<ZizoduConnection> connection;
  int bridgeFd = -1;

  TestConnection(const std::string& payload, bool expectsReply = true,
                 AgentKind agent = AgentKind::claude) {
    static const auto queue = std::make_shared<SerialQueue>(QStringLiteral("tamberlyn.test"));
    int fds[2];
    // On failure `connection` stays null and bridgeFd stays -1, so the destructor closes nothing.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    bridgeFd = fds[0];
    ZizoduRequest request;
    request.id = "REQ-1";
    request.agent = agent;
    request.payload = payload;
    request.expectsReply = expectsReply;
    // The second descriptor is passed to the connection; this struct closes only the bridge's end.
    connection = ZizoduConnection::create(std::move(request), fds[1], queue);
  }
  ~TestConnection() {
    if (bridgeFd >= 0) close(bridgeFd);
  }
  // A copy would close the same descriptor a second time.
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  // What the application wrote before closing, or nothing when it stays open past the wait.
  std::optional<std::string> readToEnd(int timeoutMs = 5000) const {
    std::string data;
    for (;;) {
      pollfd entry{bridgeFd, POLLIN, 0};
      // The timeout applies to each wait, not to the whole read, so a reply arriving in pieces can
      // take longer in total. Running out of time discards whatever was read so far.
      if (poll(&entry, 1, timeoutMs) <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t count = read(bridgeFd, buffer, sizeof buffer);
      // A connection closed without a reply gives an empty string, which differs from the nothing
      // returned when it stays open. A 5000-byte reply needs at least two reads before this end is
      // reached.
      if (count <= 0) return data;
      data.append(buffer, size_t(count));
    }
  }
};
