#include <QSignalSpy>
#include <filesystem>

#include "Agents/ZizoduServer.h"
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

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class RouteTest : public ModelTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, StatusLinesGoToTheUsageTrackerEverythingElseToTheStore) {
  AppModel& app = makeModel();
  TestConnection bridge(GetParam().payload);
  app.route(bridge.connection);

  if (GetParam().toUsage) {
    EXPECT_TRUE(store->handled.empty());
    ASSERT_EQ(usage->calls, std::vector<std::string>{"ingest"});
    EXPECT_EQ(usage->ingested.front(), json::parse(GetParam().payload));
    // The empty reply: the request's id and no output.
    const auto reply = bridge.readToEnd();
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply), (json{{"id", "REQ-1"}}));
    EXPECT_EQ(reply->back(), '\n');
  } else {
    EXPECT_TRUE(usage->calls.empty());
    ASSERT_EQ(store->handled.size(), 1u);
    EXPECT_EQ(store->handled.front(), bridge.connection);
    EXPECT_EQ(store->handled.front()->request().payload, GetParam().payload);
    EXPECT_FALSE(bridge.connection->isFinished());  // the store answers, not the router
  }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, RouteTest,
    ::testing::Values(
        RouteCase{"StatusLine", R"({"hook_event_name":"StatusLine","rate_limits":{"x":1}})", true},
        RouteCase{"StatusLineWithNothingElse", R"({"hook_event_name":"StatusLine"})", true},
        RouteCase{"PermissionRequest", R"({"hook_event_name":"PermissionRequest"})", false},
        RouteCase{"Stop", R"({"hook_event_name":"Stop","session_id":"a"})", false},
        RouteCase{"NotJson", "{not json", false},
        RouteCase{"Empty", "", false},
        RouteCase{"JsonArray", R"(["StatusLine"])", false},
        RouteCase{"NameNotAString", R"({"hook_event_name":["StatusLine"]})", false},
        RouteCase{"NameInOtherCase", R"({"hook_event_name":"statusline"})", false},
        RouteCase{"NoName", R"({"event":"StatusLine"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, StatusLineFromAnyAgentUpdatesTheClaudeMeters) {
  AppModel& app = makeModel();
  TestConnection bridge(R"({"hook_event_name":"StatusLine"})", true, AgentKind::codex);
  app.route(bridge.connection);
  EXPECT_EQ(usage->calls, std::vector<std::string>{"ingest"});
  EXPECT_TRUE(store->handled.empty());
}

// ---- signals -----------------------------------------------------------------------------

struct SignalCase {
  const char* name;
  AgentSignal signal;
  AgentKind agent;
  bool hasNotch;
  bool hasPrimary;
  bool showingAgents;
  bool anyOpen;
  bool autoOpen;
  std::vector<SoundEngine::Cue> cues;
  std::vector<std::string> opened;
  std::vector<bool> unseen;
  bool flashed;
  std::vector<std::string> usage;
};

using Cue = SoundEngine::Cue;

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalTest : public ModelTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, EachSignalHasItsEffects) {
  const SignalCase& c = GetParam();
  prefs->setAutoOpenOnAttention(c.autoOpen);
  notch->hasPrimary = c.hasPrimary;
  notch->showingAgents = c.showingAgents;
  notch->anyOpen = c.anyOpen;
  AppModel& app = makeModel();
  if (!c.hasNotch) {
    app.setNotch({});
    notch.reset();
  }
  app.handle(c.signal, session(c.agent, QStringLiteral("/home/u/shop")));

  EXPECT_EQ(cues, c.cues);
  if (notch) EXPECT_EQ(notch->opened, c.opened);
  EXPECT_EQ(store->unseen, c.unseen);
  EXPECT_EQ(usage->calls, c.usage);
  if (c.flashed) {
    ASSERT_TRUE(app.transient());
    EXPECT_EQ(*app.transient(), TransientActivity::agentDone(c.agent, QStringLiteral("shop")));
    scheduler.advance(2999);
    EXPECT_TRUE(app.transient());
    scheduler.advance(1);
    EXPECT_FALSE(app.transient());
  } else {
    EXPECT_FALSE(app.transient());
    EXPECT_EQ(app.transientID(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(
        SignalCase{"SessionStartedPlaysTheStartCue", AgentSignal::sessionStarted, AgentKind::claude,
                   true, true, false, false, true, {Cue::sessionStart}, {}, {}, false, {}},
        SignalCase{"PromptSubmittedDoesNothing", AgentSignal::promptSubmitted, AgentKind::claude,
                   true, true, false, false, true, {}, {}, {}, false, {}},
        SignalCase{"EndedDoesNothing", AgentSignal::ended, AgentKind::codex, true, true, false,
                   false, true, {}, {}, {}, false, {}},
        SignalCase{"AttentionOpensTheAgentsTab", AgentSignal::needsAttention, AgentKind::claude,
                   true, true, false, false, true, {Cue::needsYou}, {"agents(automatic)"}, {},
                   false, {}},
        SignalCase{"AttentionWithAutoOpenOffOnlyPlays", AgentSignal::needsAttention,
                   AgentKind::claude, true, true, false, false, false, {Cue::needsYou}, {}, {},
                   false, {}},
        SignalCase{"AttentionWithoutPrimaryIslandOnlyPlays", AgentSignal::needsAttention,
                   AgentKind::codex, true, false, false, false, true, {Cue::needsYou}, {}, {},
                   false, {}},
        SignalCase{"AttentionWithoutNotchManagerOnlyPlays", AgentSignal::needsAttention,
                   AgentKind::codex, false, false, false, false, true, {Cue::needsYou}, {}, {},
                   false, {}},
        SignalCase{"ClaudeFinishedWithIslandsClosed", AgentSignal::finished, AgentKind::claude,
                   true, true, false, false, true, {Cue::done}, {}, {true}, true, {"claude"}},
        SignalCase{"CodexFinished", AgentSignal::finished, AgentKind::codex, true, true, false,
                   false, true, {Cue::done}, {}, {true}, true, {"codex"}},
        SignalCase{"OpenCodeFinished", AgentSignal::finished, AgentKind::opencode, true, true,
                   false, false, true, {Cue::done}, {}, {true}, true, {"others(opencode)"}},
        SignalCase{"AmpFinished", AgentSignal::finished, AgentKind::amp, true, true, false, false,
                   true, {Cue::done}, {}, {true}, true, {"others(amp)"}},
        SignalCase{"CursorFinishedRefreshesNoMeters", AgentSignal::finished, AgentKind::cursor,
                   true, true, false, false, true, {Cue::done}, {}, {true}, true, {}},
        SignalCase{"DevinFinished", AgentSignal::finished, AgentKind::devin, true, true, false,
                   false, true, {Cue::done}, {}, {true}, true, {}},
        SignalCase{"GeminiFinished", AgentSignal::finished, AgentKind::gemini, true, true, false,
                   false, true, {Cue::done}, {}, {true}, true, {}},
        SignalCase{"CopilotFinished", AgentSignal::finished, AgentKind::copilot, true, true, false,
                   false, true, {Cue::done}, {}, {true}, true, {}},
        SignalCase{"FinishedWhileAgentsTabShown", AgentSignal::finished, AgentKind::claude, true,
                   true, true, true, true, {Cue::done}, {}, {}, false, {"claude"}},
        SignalCase{"FinishedWhileOtherTabOpen", AgentSignal::finished, AgentKind::claude, true,
                   true, false, true, true, {Cue::done}, {}, {true}, false, {"claude"}},
        SignalCase{"FinishedWithoutNotchManagerFlashes", AgentSignal::finished, AgentKind::codex,
                   false, false, false, false, true, {Cue::done}, {}, {true}, true, {"codex"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, FinishFlashesTheHomeSignForAProjectWithoutFolderName) {
  AppModel& app = makeModel();
  app.handle(AgentSignal::finished, session(AgentKind::claude, QString()));
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(app.transient()->project(), QStringLiteral("~"));
}

// ---- start -------------------------------------------------------------------------------

TEST_F(ModelTest, ConstructionStartsNothing) {
  AppModel& app = makeModel();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(app.zizodu(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(ZizoduProtocol::socketPath()));
}

TEST_F(ModelTest, StartRunsInOrderAndSetsEachCallbackBeforeItsStart) {
  AppModel& app = makeModel();
  app.start();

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

  // The Codex hook state is recomputed after the first round only.
  ASSERT_TRUE(rounds->afterFirstRound);
  rounds->afterFirstRound();
  EXPECT_EQ(log.back(), "agents.refreshCodexApproval");

  // A second start does nothing.
  const size_t before = log.size();
  app.start();
  EXPECT_EQ(log.size(), before);
  app.zizodu()->stop();
}

TEST_F(ModelTest, BluetoothStartsWhenAllowedOrOnceSetupIsComplete) {
  struct Case {
    bool authorized;
    std::optional<bool> setupDone;
    bool starts;
  };
  for (const Case& c : {Case{false, std::nullopt, false}, Case{false, false, false},
                        Case{false, true, true}, Case{true, std::nullopt, true}}) {
    log.clear();
    bluetoothAuthorized = c.authorized;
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
    app.zizodu()->stop();
  }
}

TEST_F(ModelTest, KeyboardBacklightIsPolledOnlyWhenPresent) {
  keyboardPresent = true;
  AppModel& app = makeModel();
  app.start();
  EXPECT_EQ(log.back(), "keyboard.poll(1000ms,cb)");
  app.zizodu()->stop();
}

TEST_F(ModelTest, AnUnusableSocketPathLeavesAnErrorTextAndTheRestStarts) {
  const std::string file = dir.write("plain-file", "x");
  ScopedEnv support("TAMBERLYN_SUPPORT_DIR", file + "/support");
  AppModel& app = makeModel();
  QSignalSpy errorChanged(&app, &AppModel::zizoduErrorChanged);
  app.start();

  EXPECT_EQ(app.zizodu(), nullptr);
  ASSERT_TRUE(app.zizoduError());
  EXPECT_EQ(*app.zizoduError(), QStringLiteral("Could not open the agent socket: ") +
                                    QString::fromLocal8Bit(std::strerror(ENOTDIR)));
  EXPECT_EQ(errorChanged.count(), 1);
  EXPECT_EQ(log.back(), "brightness.poll(1000ms,cb)");
}

TEST_F(ModelTest, StartedServicesReportThroughTheModel) {
  AppModel& app = makeModel();
  app.start();
  battery->onEvent(BatteryPort::Event::low(10));
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(app.transient()->kind(), TransientActivity::Kind::battery);

  audio->onChange(0.25f, false);
  EXPECT_EQ(*app.transient(), TransientActivity::volume(0.25f, false));
  brightness->onExternalChange(0.5f);
  EXPECT_EQ(*app.transient(), TransientActivity::brightness(0.5f));
  keyboard->onExternalChange(0.75f);
  EXPECT_EQ(*app.transient(), TransientActivity::keyboardBrightness(0.75f));

  const QDateTime start = clock.now().addSecs(240);
  calendar->onEventSoon({QStringLiteral("e1"), QStringLiteral("Standup"), start, std::nullopt});
  EXPECT_EQ(*app.transient(), TransientActivity::calendar(QStringLiteral("Standup"), start));

  BluetoothAudioDevice speaker{QStringLiteral("Kitchen speaker"), QStringLiteral("AA:01")};
  bluetooth->onConnect(speaker);  // neither headphones nor a battery: not announced
  EXPECT_EQ(app.transient()->kind(), TransientActivity::Kind::calendar);
  BluetoothAudioDevice buds{QStringLiteral("Buds"), QStringLiteral("AA:02")};
  buds.batteryLeft = 80;
  bluetooth->onConnect(buds);
  EXPECT_EQ(*app.transient(), TransientActivity::bluetooth(buds));

  ASSERT_TRUE(store->onSignal);
  store->onSignal(AgentSignal::sessionStarted, session(AgentKind::claude));
  EXPECT_EQ(cues.back(), Cue::sessionStart);
  app.zizodu()->stop();
}

TEST_F(ModelTest, CallbacksDoNothingOnceTheModelIsGone) {
  makeModel().start();
  auto onEvent = battery->onEvent;  // copies outlive the fakes, which the model owns
  auto onSignal = store->onSignal;
  model.reset();
  onEvent(BatteryPort::Event::pluggedIn());
  onSignal(AgentSignal::finished, session(AgentKind::claude));
  EXPECT_TRUE(cues.empty());
}

// ---- sound preferences -------------------------------------------------------------------

class RecordingOutput final : public AudioOutput {
 public:
  struct State {
    int starts = 0;
    double volume = -1;
  };
  explicit RecordingOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}
  double preferredSampleRate() const override { return 48000; }
  std::optional<QString> start(double, Render) override {
    ++state_->starts;
    running_ = true;
    return std::nullopt;
  }
  bool isRunning() const override { return running_; }
  void pause() override { running_ = false; }
  void resume() override { running_ = true; }
  void setVolume(double volume) override { state_->volume = volume; }

 private:
  std::shared_ptr<State> state_;
  bool running_ = false;
};

TEST_F(ModelTest, TheSoundEngineFollowsTheSoundPreferences) {
  auto state = std::make_shared<RecordingOutput::State>();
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
  EXPECT_EQ(state->starts, 0);

  prefs->setSoundsEnabled(true);
  prefs->setSoundVolume(0.3);
  app.handle(AgentSignal::sessionStarted, session(AgentKind::claude));
  EXPECT_EQ(state->starts, 1);
  EXPECT_DOUBLE_EQ(state->volume, 0.3);
}

}  // namespace
