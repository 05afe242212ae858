/*
 * Drives an AppModel whose services are replaced by fakes and checks where requests go, what each
 * agent signal sets off, what start() launches and how service events surface. The service fakes
 * and the services' start and poll calls append to one shared log, so the order between services
 * can be compared as well as the calls themselves. Tests prepare preferences and fakes first,
 * build the model, then call route(), handle() or start(), or invoke a callback that the model has
 * installed on a fake. Time comes from a scheduler that the test advances by hand. A test whose
 * start() opens the socket mostly ends by stopping that server, and the last test builds its own
 * model around a real sound engine.
 */
#include <QSignalSpy>
#include <filesystem>

#include "Agents/Socket/ZizoduServer.h"
#include "ModelFixture.h"
#include "Platform/AudioOutput.h"

using nlohmann::json;

namespace {

// ---- route -------------------------------------------------------------------------------

struct RouteCase {
  const char* name;
  std::string payload;
  bool toUsage;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RouteCase. A failure then prints the row's name instead of the raw bytes of the struct.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class RouteTest : public ModelTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, StatusLinesGoToTheUsageTrackerEverythingElseToTheStore) {
  AppModel& app = makeModel();
  TestConnection bridge(GetParam().payload);
  app.route(bridge.connection);

  if (GetParam().toUsage) {
    EXPECT_TRUE(store->handled.empty());
    // Compares the whole list, so a second ingest or another call on the tracker fails too. It
    // asserts because front() on the next line needs an element.
    ASSERT_EQ(usage->calls, std::vector<std::string>{"ingest"});
    // Compared as parsed JSON, so spacing and key order do not matter, but the full object has to
    // arrive, such as the rate_limits member of the first row.
    EXPECT_EQ(usage->ingested.front(), json::parse(GetParam().payload));
    // The empty reply: the request's id and no output.
    const auto reply = bridge.readToEnd();
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply), (json{{"id", "REQ-1"}}));
    // Checked on its own because the JSON parser skips trailing whitespace: a reply without its
    // closing newline would still pass the comparison above.
    EXPECT_EQ(reply->back(), '\n');
  } else {
    EXPECT_TRUE(usage->calls.empty());
    ASSERT_EQ(store->handled.size(), 1u);
    EXPECT_EQ(store->handled.front(), bridge.connection);
    // Compared as raw text: broken JSON and the empty payload must reach the store unchanged, not
    // dropped or rewritten by the router.
    EXPECT_EQ(store->handled.front()->request().payload, GetParam().payload);
    EXPECT_FALSE(bridge.connection->isFinished());  // the store answers, not the router
  }
}

// The usage tracker gets a payload only if it is an object whose hook_event_name is exactly the
// string StatusLine. The false rows each break one part of that: not JSON, an array, a name of
// another type, another letter case, another key. The last argument turns each row's name into the
// test's name, so names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Payloads, RouteTest,
    ::testing::Values(
        RouteCase{"StatusLine", R"({"hook_event_name":"StatusLine","rate_limits":{"x":1}})", true},
        RouteCase{"StatusLineWithNothingElse", R"({"hook_event_name":"StatusLine"})", true},
        RouteCase{"PermissionRequest", R"({"hook_event_name":"PermissionRequest"})", false},
        RouteCase{"Stop", R"({"hook_event_name":"Stop","session_id":"a"})", false},
        RouteCase{"NotJson", "{not json", false}, RouteCase{"Empty", "", false},
        RouteCase{"JsonArray", R"(["StatusLine"])", false},
        RouteCase{"NameNotAString", R"({"hook_event_name":["StatusLine"]})", false},
        RouteCase{"NameInOtherCase", R"({"hook_event_name":"statusline"})", false},
        RouteCase{"NoName", R"({"event":"StatusLine"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, StatusLineFromAnyAgentUpdatesTheClaudeMeters) {
  AppModel& app = makeModel();
  // The third argument makes codex the sender. The event name alone decides the route, so the
  // outcome is the same as for the default agent.
  TestConnection bridge(R"({"hook_event_name":"StatusLine"})", true, AgentKind::codex);
  app.route(bridge.connection);
  EXPECT_EQ(usage->calls, std::vector<std::string>{"ingest"});
  EXPECT_TRUE(store->handled.empty());
}

// ---- signals -----------------------------------------------------------------------------

// What the islands show when the signal arrives.
enum class Islands { absent, noPrimary, closed, openOnOtherTab, openOnAgents };

// One row of the signal table: the fields up to autoOpen set the scene, the rest are the effects
// expected from a single handle() call.
struct SignalCase {
  const char* name;
  AgentSignal signal;
  AgentKind agent;
  Islands islands;
  bool autoOpen;
  std::vector<SoundEngine::Cue> cues;
  bool opensAgents;  // the primary island opens on the agents tab by itself
  // A finish marks the session unseen unless the agents tab is on show. With another tab open it
  // still marks but does not flash, so this and the next field have to be separate.
  bool marksUnseen;
  bool flashes;       // the agent-done message for 3 s
  std::string usage;  // the meters refreshed, "" for none
};

using Cue = SoundEngine::Cue;

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalTest : public ModelTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, EachSignalHasItsEffects) {
  const SignalCase& c = GetParam();
  prefs->setAutoOpenOnAttention(c.autoOpen);
  notch->hasPrimary = c.islands != Islands::noPrimary;
  // Both open states count as open, and only openOnAgents also sets showingAgents below. A finish
  // needs the two facts apart: the first suppresses the flash, the second also suppresses the
  // unseen mark.
  notch->anyOpen = c.islands == Islands::openOnOtherTab || c.islands == Islands::openOnAgents;
  notch->showingAgents = c.islands == Islands::openOnAgents;
  AppModel& app = makeModel();
  // Takes the manager away from the model altogether, unlike noPrimary, where a manager exists
  // without a primary island. The checks below still read the fake, so it has to stay alive after
  // being detached.
  if (c.islands == Islands::absent) app.setNotch({});
  app.handle(c.signal, session(c.agent, QStringLiteral("/home/u/shop")));

  EXPECT_EQ(cues, c.cues);
  // An exact list: opening twice, or opening in any way not logged as automatic, fails as well.
  EXPECT_EQ(notch->opened, c.opensAgents ? std::vector<std::string>{"agents(automatic)"}
                                         : std::vector<std::string>{});
  EXPECT_EQ(store->unseen, c.marksUnseen ? std::vector<bool>{true} : std::vector<bool>{});
  EXPECT_EQ(usage->calls,
            c.usage.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.usage});
  if (c.flashes) {
    ASSERT_TRUE(app.transient());
    // The project shown is the last part of the session's folder: /home/u/shop gives shop.
    EXPECT_EQ(*app.transient(), TransientActivity::agentDone(c.agent, QStringLiteral("shop")));
    // Pins the 3 s from both sides: the message is still there after 2999 ms and gone after one
    // more, at 3000.
    scheduler.advance(2999);
    EXPECT_TRUE(app.transient());
    scheduler.advance(1);
    EXPECT_FALSE(app.transient());
  } else {
    EXPECT_FALSE(app.transient());
    // A message shown and already withdrawn would pass the check above, so the id must also still
    // be 0.
    EXPECT_EQ(app.transientID(), 0);
  }
}

using enum AgentSignal;
using enum Islands;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(
        //         name                                  signal          agent               islands         auto   cues             opens  unseen flash  usage
        SignalCase{"SessionStartedPlaysTheStartCue",     sessionStarted, AgentKind::claude,  closed,         true,  {Cue::sessionStart}, false, false, false, ""},
        SignalCase{"PromptSubmittedDoesNothing",         promptSubmitted, AgentKind::claude, closed,         true,  {},              false, false, false, ""},
        SignalCase{"EndedDoesNothing",                   ended,          AgentKind::codex,   closed,         true,  {},              false, false, false, ""},
        SignalCase{"AttentionOpensTheAgentsTab",         needsAttention, AgentKind::claude,  closed,         true,  {Cue::needsYou}, true,  false, false, ""},
        SignalCase{"AttentionWithAutoOpenOffOnlyPlays",  needsAttention, AgentKind::claude,  closed,         false, {Cue::needsYou}, false, false, false, ""},
        SignalCase{"AttentionWithoutPrimaryOnlyPlays",   needsAttention, AgentKind::codex,   noPrimary,      true,  {Cue::needsYou}, false, false, false, ""},
        SignalCase{"AttentionWithoutManagerOnlyPlays",   needsAttention, AgentKind::codex,   absent,         true,  {Cue::needsYou}, false, false, false, ""},
        SignalCase{"ClaudeFinished",                     finished,       AgentKind::claude,  closed,         true,  {Cue::done},     false, true,  true,  "claude"},
        SignalCase{"CodexFinished",                      finished,       AgentKind::codex,   closed,         true,  {Cue::done},     false, true,  true,  "codex"},
        SignalCase{"OpenCodeFinished",                   finished,       AgentKind::opencode, closed,        true,  {Cue::done},     false, true,  true,  "others(opencode)"},
        SignalCase{"AmpFinished",                        finished,       AgentKind::amp,     closed,         true,  {Cue::done},     false, true,  true,  "others(amp)"},
        SignalCase{"CursorFinishedRefreshesNoMeters",    finished,       AgentKind::cursor,  closed,         true,  {Cue::done},     false, true,  true,  ""},
        SignalCase{"DevinFinishedRefreshesNoMeters",     finished,       AgentKind::devin,   closed,         true,  {Cue::done},     false, true,  true,  ""},
        SignalCase{"GeminiFinishedRefreshesNoMeters",    finished,       AgentKind::gemini,  closed,         true,  {Cue::done},     false, true,  true,  ""},
        SignalCase{"CopilotFinishedRefreshesNoMeters",   finished,       AgentKind::copilot, closed,         true,  {Cue::done},     false, true,  true,  ""},
        SignalCase{"FinishedWhileAgentsTabShown",        finished,       AgentKind::claude,  openOnAgents,   true,  {Cue::done},     false, false, false, "claude"},
        SignalCase{"FinishedWhileOtherTabOpen",          finished,       AgentKind::claude,  openOnOtherTab, true,  {Cue::done},     false, true,  false, "claude"},
        SignalCase{"FinishedWithoutManagerFlashes",      finished,       AgentKind::codex,   absent,         true,  {Cue::done},     false, true,  true,  "codex"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ModelTest, FinishFlashesTheHomeSignForAProjectWithoutFolderName) {
  AppModel& app = makeModel();
  // A null folder leaves no last path part to use as the project name, so the sign for the home
  // folder takes its place.
  app.handle(AgentSignal::finished, session(AgentKind::claude, QString()));
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(app.transient()->project(), QStringLiteral("~"));
}

// ---- start -------------------------------------------------------------------------------

TEST_F(ModelTest, ConstructionStartsNothing) {
  AppModel& app = makeModel();
  EXPECT_TRUE(log.empty());
  // The socket server is created by start(), so this stays null until then, and also when opening
  // the socket fails.
  EXPECT_EQ(app.zizodu(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(ZizoduProtocol::socketPath()));
}

TEST_F(ModelTest, StartRunsInOrderAndSetsEachCallbackBeforeItsStart) {
  AppModel& app = makeModel();
  app.start();

  // The complete log in order, so a service added to start() needs its entry here at the right
  // place. Bluetooth and the keyboard light are absent because the fixture's defaults meet neither
  // one's condition for starting.
  const CallLog expected = {"link",
                            "rounds.start",
                            "agents.onSignal",
                            "usage.start",
                            "nowPlaying.start",
                            "battery.start(cb)",
                            "calendar.start(cb)",
                            "pullRequests.start",
                            "reminders.start",
                            "audio.start(cb)",
                            "brightness.poll(1000ms,cb)"};
  EXPECT_EQ(log, expected);
  // The socket was opened between the link and the rounds; the store's callback was set
  // before any request could have been routed (routing happens on a later turn).
  ASSERT_NE(app.zizodu(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(ZizoduProtocol::socketPath()));
  EXPECT_FALSE(app.zizoduError());

  // The usage tracker learns that the agents' programs are known after the first round.
  ASSERT_TRUE(rounds->afterFirstRound);
  // Called by hand in place of a real round ending.
  rounds->afterFirstRound();
  EXPECT_EQ(log.back(), "usage.locationsResolved");

  // A second start does nothing.
  const size_t before = log.size();
  // Every start would add to the log, so an unchanged length shows that the second call returned
  // without starting anything again.
  app.start();
  EXPECT_EQ(log.size(), before);
  app.zizodu()->stop();
}

// The Codex notice follows what changes Codex's hooks or their tracking at once: every
// installation round (one may rewrite the hooks, which Codex then no longer trusts) and each
// switch of an agent's tracking.
TEST_F(ModelTest, CodexHookStateIsRecomputedAfterEachRoundAndTrackingSwitch) {
  AppModel& app = makeModel();
  app.start();
  // Calling an empty std::function throws, so a callback that was never set stops the test here.
  ASSERT_TRUE(rounds->afterEachRound);
  // The round callback comes twice to show that it acts on each round and not just the first.
  // Tracking is switched off before it is switched on, so that the last step is a real change of
  // the preference.
  const std::function<void()> changes[] = {
      [&] { rounds->afterEachRound(); },
      [&] { rounds->afterEachRound(); },
      [&] { prefs->setAgentEnabled(AgentKind::codex, false); },
      [&] { prefs->setAgentEnabled(AgentKind::codex, true); },
  };
  for (const auto& change : changes) {
    // Cleared before each change, so the comparison below demands exactly one recomputation and no
    // other logged call per change.
    log.clear();
    change();
    EXPECT_EQ(log, CallLog({"agents.refreshCodexApproval"}));
  }
  app.zizodu()->stop();
}

TEST_F(ModelTest, BluetoothStartsWhenAllowedOrOnceSetupIsComplete) {
  struct Case {
    bool authorized;
    // No value means that the setting is missing, which has to count like false: the first two
    // rows both expect no start.
    std::optional<bool> setupDone;
    bool starts;
  };
  for (const Case& c : {Case{false, std::nullopt, false}, Case{false, false, false},
                        Case{false, true, true}, Case{true, std::nullopt, true}}) {
    log.clear();
    bluetoothAuthorized = c.authorized;
    // The settings outlive each round of the loop, so the value from the row before must go, or
    // the last row would run with setup completed and not test authorization alone.
    defaults->remove("didCompleteOnboarding");
    if (c.setupDone) defaults->setValue("didCompleteOnboarding", *c.setupDone);
    AppModel& app = makeModel();
    app.start();
    const bool started = std::find(log.begin(), log.end(), "bluetooth.start(cb)") != log.end();
    EXPECT_EQ(started, c.starts) << c.authorized << " " << c.setupDone.value_or(false);
    if (started) {  // after the battery, before the calendar
      auto at = std::find(log.begin(), log.end(), "bluetooth.start(cb)");
      EXPECT_EQ(*(at - 1), "battery.start(cb)");
      EXPECT_EQ(*(at + 1), "calendar.start(cb)");
    }
    // The next round starts another model on the same socket path, so this round's server is
    // stopped first.
    app.zizodu()->stop();
  }
}

TEST_F(ModelTest, KeyboardBacklightIsPolledOnlyWhenPresent) {
  keyboardPresent = true;
  AppModel& app = makeModel();
  app.start();
  // The keyboard poll comes after the brightness poll, which is otherwise the last entry of a
  // start.
  EXPECT_EQ(log.back(), "keyboard.poll(1000ms,cb)");
  app.zizodu()->stop();
}

TEST_F(ModelTest, AnUnusableSocketPathLeavesAnErrorTextAndTheRestStarts) {
  const std::string file = dir.write("plain-file", "x");
  // The support folder is placed beneath a regular file, so no folder can be created there and the
  // system reports ENOTDIR, the error expected in the text below.
  ScopedEnv support("TAMBERLYN_SUPPORT_DIR", file + "/support");
  AppModel& app = makeModel();
  QSignalSpy errorChanged(&app, &AppModel::zizoduErrorChanged);
  app.start();

  EXPECT_EQ(app.zizodu(), nullptr);
  ASSERT_TRUE(app.zizoduError());
  EXPECT_EQ(*app.zizoduError(), QStringLiteral("Could not open the agent socket: ") +
                                    QString::fromLocal8Bit(std::strerror(ENOTDIR)));
  EXPECT_EQ(errorChanged.count(), 1);
  // The last entry of a normal start: the failure at the socket, which comes early, did not cut
  // the sequence short.
  EXPECT_EQ(log.back(), "brightness.poll(1000ms,cb)");
}

TEST_F(ModelTest, StartedServicesReportThroughTheModel) {
  AppModel& app = makeModel();
  app.start();
  battery->onEvent(BatteryPort::Event::low(10));
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(app.transient()->kind(), TransientActivity::Kind::battery);

  audio->onChange(0.25f, false);
  // The battery message is still current at this point, so this also shows that a newer event
  // replaces it at once. The steps that follow rely on the same.
  EXPECT_EQ(*app.transient(), TransientActivity::volume(0.25f, false));
  brightness->onExternalChange(0.5f);
  EXPECT_EQ(*app.transient(), TransientActivity::brightness(0.5f));
  // By default neither the keyboard poll nor Bluetooth is started, yet both fakes must already
  // hold their callbacks, or this call and the onConnect calls below would throw.
  keyboard->onExternalChange(0.75f);
  EXPECT_EQ(*app.transient(), TransientActivity::keyboardBrightness(0.75f));

  const QDateTime start = clock.now().addSecs(240);
  calendar->onEventSoon({QStringLiteral("e1"), QStringLiteral("Standup"), start, std::nullopt});
  EXPECT_EQ(*app.transient(), TransientActivity::calendar(QStringLiteral("Standup"), start));

  BluetoothAudioDevice speaker{QStringLiteral("Kitchen speaker"), QStringLiteral("AA:01")};
  bluetooth->onConnect(speaker);  // neither headphones nor a battery: not announced
  // The calendar message from before is still current, which shows that the speaker was passed
  // over.
  EXPECT_EQ(app.transient()->kind(), TransientActivity::Kind::calendar);
  BluetoothAudioDevice buds{QStringLiteral("Buds"), QStringLiteral("AA:02")};
  // One known battery level is enough for a device to be announced.
  buds.batteryLeft = 80;
  bluetooth->onConnect(buds);
  EXPECT_EQ(*app.transient(), TransientActivity::bluetooth(buds));
  // A battery level that changes reaches the Home tab's status column through the model.
  int deviceChanges = 0;
  QObject::connect(&app, &AppModel::bluetoothDevicesChanged, [&] { ++deviceChanges; });
  ASSERT_TRUE(bluetooth->onConnectedChange);
  bluetooth->onConnectedChange();
  EXPECT_EQ(deviceChanges, 1);

  ASSERT_TRUE(store->onSignal);
  store->onSignal(AgentSignal::sessionStarted, session(AgentKind::claude));
  EXPECT_EQ(cues.back(), Cue::sessionStart);
  app.zizodu()->stop();
}

TEST_F(ModelTest, CallbacksDoNothingOnceTheModelIsGone) {
  makeModel().start();
  // Resetting the model destroys the fakes together with their callback members, so calling
  // through battery or store afterwards would be use after free. The copies stand for a service
  // that reports late.
  auto onEvent = battery->onEvent;  // copies outlive the fakes, which the model owns
  auto onSignal = store->onSignal;
  model.reset();
  onEvent(BatteryPort::Event::pluggedIn());
  // A finish would normally play the done cue, so an empty cue list shows that the call had no
  // effect. The callbacks have to notice that the model is gone before they touch it.
  onSignal(AgentSignal::finished, session(AgentKind::claude));
  EXPECT_TRUE(cues.empty());
}

// ---- sound preferences -------------------------------------------------------------------

class RecordingOutput final : public AudioOutput {
 public:
  // Shared between the test and the output: the engine owns the output, so the test reads the
  // results through its own reference to this state.
  struct State {
    int starts = 0;
    // Starts outside the range of real volumes, so a volume that was never set cannot be taken for
    // one.
    double volume = -1;
  };
  explicit RecordingOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // The set-up stays in flight: the test looks only at what the engine asked for.
  void start(double, Render, Started) override { ++state_->starts; }
  bool isRunning() const override { return false; }
  void pause() override {}
  void resume() override {}
  void setVolume(double volume) override { state_->volume = volume; }

 private:
  std::shared_ptr<State> state_;
};

TEST_F(ModelTest, TheSoundEngineFollowsTheSoundPreferences) {
  auto state = std::make_shared<RecordingOutput::State>();
  // Filled by hand because this test needs a real SoundEngine over the recording output. The
  // preferences, settings, clock and scheduler are passed as plain pointers and stay with the
  // fixture, which outlives the local model. The engine and the rounds are handed over.
  ModelServices services;
  services.prefs = prefs.get();
  services.defaults = defaults.get();
  services.clock = &clock;
  services.scheduler = &scheduler;
  services.sounds = std::make_unique<SoundEngine>(std::make_unique<RecordingOutput>(state), clock);
  services.installation = std::make_unique<FakeRounds>(log);
  AppModel app(std::move(services));

  prefs->setSoundsEnabled(false);
  app.handle(AgentSignal::sessionStarted, session(AgentKind::claude));
  // With sounds off, the engine must not even open an output, rather than play silently.
  EXPECT_EQ(state->starts, 0);

  prefs->setSoundsEnabled(true);
  prefs->setSoundVolume(0.3);
  app.handle(AgentSignal::sessionStarted, session(AgentKind::claude));
  // Counts both signals: the muted one added nothing, and the one after switching sounds on
  // started a single output. The preferences are changed after the model was built, so it has to
  // follow them live.
  EXPECT_EQ(state->starts, 1);
  EXPECT_DOUBLE_EQ(state->volume, 0.3);
}

}  // namespace
