// The store hosted as the application hosts it: a socket server whose requests go to
// AgentStore::handle, driven by agents' hooks. Each case runs twice: through the real bridge
// program (TAMBERLYN_BRIDGE) and through a client that speaks the wire protocol by hand, the
// way the bridge does.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <thread>

#include "Agents/Socket/ZizoduConnection.h"
#include "Agents/Socket/ZizoduServer.h"
#include "Shared/HookVocabulary.h"
#include "StoreFixture.h"
#include "Harness/SocketClient.h"

using nlohmann::json;

namespace {

// Starts hook runs against a live socket server and compares what they print, and what the store
// then holds, with the values expected for each agent. A test begins a run, waits until the store
// shows a session or a held decision, acts on the store directly as the user would, and then
// collects the run's output. The fixture owns the store, the server and the signals they record.
// Waits on them must keep Qt's event loop turning, so a plain blocking wait does not fit here.
enum class Mode { bridge, byHand };

void PrintTo(Mode mode, std::ostream* os) { *os << (mode == Mode::bridge ? "bridge" : "by hand"); }

// One run of an agent's hook: the event goes in, and what it prints comes out when it ends.
class HookRun {
 public:
  virtual ~HookRun() = default;
  virtual bool isFinished() const = 0;
  // Meaningful only once isFinished() has returned true; finish() keeps that order.
  virtual std::string printed() const = 0;
  // The hook process goes away while it waits.
  virtual void kill() = 0;
};

// One child process per event. The event loop must run for its state to change.
class BridgeRun : public HookRun {
 public:
  BridgeRun(AgentKind agent, const json& payload) {
    process_.start(QString::fromLocal8Bit(qgetenv("TAMBERLYN_BRIDGE")),
                   {"--agent", QString::fromUtf8(rawValue(agent))});
    process_.write(QByteArray::fromStdString(payload.dump()));
    // The channel closes only after the buffered payload is written, so the program reads the
    // whole event followed by end of input.
    process_.closeWriteChannel();
  }
  // A failed assertion can leave the hook waiting for a decision, so the process is ended and
  // reaped here. On a process that has already ended the kill does nothing.
  ~BridgeRun() override {
    process_.kill();
    process_.waitForFinished(2000);
  }
  // A program that could not be started is also NotRunning, so this alone does not show that an
  // event was delivered. The probe in SetUp() covers that.
  bool isFinished() const override { return process_.state() == QProcess::NotRunning; }
  // Checks for a clean exit as well, so a test that kills its run must not call this. Reading
  // consumes the output, hence the const_cast, and a second call would return an empty string.
  std::string printed() const override {
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    return const_cast<QProcess&>(process_).readAllStandardOutput().toStdString();
  }
  void kill() override { process_.kill(); }

 private:
  QProcess process_;
};

// Sends the request line the bridge would send and prints the answer's text, as the bridge
// does; waits without a time-out of its own, like the bridge.
class HandRun : public HookRun {
 public:
  HandRun(AgentKind agent, const json& payload) {
    ZizoduRequest request;
    // The counter is shared by all runs in the process, which keeps ids distinct. The large base
    // keeps the last group at twelve digits: the first run gets 100000000001.
    request.id = "0000000A-0000-4000-8000-" + std::to_string(100000000000 + ++counter_);
    request.agent = agent;
    request.payload = payload.dump();
    // Both conditions must hold: an agent from this list and a permission request. Gemini is not
    // listed, and an event without a name compares as an empty string, so neither expects a reply.
    const bool waiting = agent == AgentKind::claude || agent == AgentKind::codex ||
                         agent == AgentKind::opencode || agent == AgentKind::devin;
    request.expectsReply =
        waiting && payload.value("hook_event_name", "") == HookEvent::kPermissionRequest;
    request.context.tty = "/dev/pts/9";
    if (!client_.connectTo(ZizoduProtocol::socketPath())) {
      ADD_FAILURE() << "cannot connect";
      // Marked as ended so that finish() returns at once instead of using up its wait. No thread
      // exists yet, and the destructor allows for that.
      finished_ = true;
      return;
    }
    const std::string line = ZizoduProtocol::encode(request) + "\n";
    // The read blocks, so it needs its own thread while the test thread runs the event loop. The
    // line and the flag are copied because the constructor's locals are gone before the thread
    // ends.
    thread_ = std::thread([this, line, expects = request.expectsReply] {
      if (client_.send(line) && expects) {
        const auto received = client_.readToEnd(120'000);
        if (received && !received->empty()) {
          // Only the first line is decoded; without a newline, find() gives npos and substr()
          // takes the whole text. An undecodable answer or one without text leaves printed_ empty,
          // the same as a hook that prints nothing.
          const auto response =
              ZizoduProtocol::decodeResponse(received->substr(0, received->find('\n')));
          if (response && response->stdoutText) printed_ = *response->stdoutText;
        }
      } else {
        // Also reached when sending failed. For an event without a reply, the run counts as ended
        // only after this read returns, and the data is discarded.
        client_.readToEnd(10'000);
      }
      // Must stay last: the atomic store publishes printed_, so a reader that has seen true can
      // read the string without a lock.
      finished_ = true;
    });
  }
  // The shutdown wakes a blocked read, and only then can the join return. Destroying a thread that
  // is still joinable would terminate the program, and the thread uses this object's members.
  ~HandRun() override {
    kill();
    if (thread_.joinable()) thread_.join();
  }
  bool isFinished() const override { return finished_; }
  std::string printed() const override { return printed_; }
  void kill() override {
    // Shuts the socket down rather than closing it: the descriptor stays valid for the thread
    // still reading from it, and that read sees the end of the stream.
    if (client_.fd() >= 0) ::shutdown(client_.fd(), SHUT_RDWR);
  }

 private:
  static inline int counter_ = 0;
  SocketClient client_;
  std::thread thread_;
  std::atomic<bool> finished_ = false;
  std::string printed_;  // written by the thread before finished_
};

class EndToEndTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    // Set before anything else, so the objects built below and the bridge processes, which inherit
    // this environment, see the same temporary directory.
    env_ = std::make_unique<ScopedEnv>("TAMBERLYN_SUPPORT_DIR", dir_.file("support"));
    prefs_ = std::make_unique<Preferences>(QString::fromStdString(dir_.file("prefs.conf")));
    store_ = std::make_unique<AgentStore>(*prefs_, clock_);
    store_->setProcessGoneTest([](qint32) { return false; });
    store_->setOnSignal([this](AgentSignal signal, AgentSession* session) {
      // Keeps the id rather than the pointer, so an entry can still be compared after its session
      // has been dismissed.
      signals_.emplace_back(signal, session->id());
    });
    server_ = std::make_unique<ZizoduServer>(
        [this](std::shared_ptr<ZizoduConnection> connection) { store_->handle(connection); });
    // A result that converts to true means the server did not start.
    ASSERT_FALSE(server_->start());

    if (GetParam() == Mode::bridge) {
      // The static runs the probe once per test process, in the first bridge case; later cases
      // reuse the result. The hook may end before the store has taken in the event, so the session
      // is waited for separately.
      static const bool delivers = [this] {
        auto probe =
            run(AgentKind::claude, {{"hook_event_name", "SessionStart"}, {"session_id", "probe"}});
        finish(*probe);
        return QTest::qWaitFor([&] { return session(AgentKind::claude, "probe") != nullptr; },
                               5000);
      }();
      // The bridge is built with the tests: one that delivers nothing is broken.
      ASSERT_TRUE(delivers) << "the bridge at TAMBERLYN_BRIDGE delivers no requests";
      // Only the case that ran the probe has this session; in later ones the lookup gives null.
      // The signals are cleared because tests compare exact counts.
      if (AgentSession* probe = session(AgentKind::claude, "probe")) store_->dismiss(probe);
      signals_.clear();
    }
  }

  // The server goes first because its callback uses store_. Deferred deletions are then delivered
  // explicitly, since processEvents() alone does not run them outside an event loop.
  void TearDown() override {
    server_.reset();
    store_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  std::unique_ptr<HookRun> run(AgentKind agent, const json& payload) {
    if (GetParam() == Mode::bridge) return std::make_unique<BridgeRun>(agent, payload);
    return std::make_unique<HandRun>(agent, payload);
  }

  // Waits, with the event loop running, until the hook has ended; returns what it printed.
  std::string finish(HookRun& hook) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return hook.isFinished(); }, 20'000)) << "hook still waits";
    return hook.printed();
  }

  // The key combines agent and id, so "e1" can stand for a different session under each agent.
  // Returns null when none is listed, which the waits use as "not yet".
  AgentSession* session(AgentKind agent, const std::string& id = "e1") const {
    const QString key = AgentSession::makeID(agent, QString::fromStdString(id));
    for (AgentSession* candidate : store_->sessions()) {
      if (candidate->id() == key) return candidate;
    }
    return nullptr;
  }

  // Starts a permission request and waits until it is held as a decision.
  std::unique_ptr<HookRun> waitingRequest(AgentKind agent, json extra) {
    json payload = {
        {"hook_event_name", "PermissionRequest"}, {"session_id", "e1"}, {"cwd", "/tmp"}};
    // Fields in extra replace equal ones in the base payload, so a caller can override the session
    // or directory.
    if (extra.is_object()) payload.update(extra);
    auto hook = run(agent, payload);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return session(agent) && !session(agent)->pending().empty(); }, 10'000));
    // The caller must keep the returned run alive: destroying it ends the hook and with it the
    // request being held.
    return hook;
  }

  void sendAndFinish(AgentKind agent, const std::string& name, json extra = json::object()) {
    json payload = {{"hook_event_name", name}, {"session_id", "e1"}, {"cwd", "/tmp"}};
    // An empty pair of braces, as passed for SessionEnd, makes a null value rather than an object,
    // and update() would throw on it.
    if (extra.is_object()) payload.update(extra);
    auto hook = run(agent, payload);
    // Suits only events that get no printed reply; a permission request that is held would run
    // into the time-out here.
    EXPECT_EQ(finish(*hook), "");
  }

  int needsAttentionSignals() const {
    return int(std::count_if(signals_.begin(), signals_.end(), [](const auto& entry) {
      return entry.first == AgentSignal::needsAttention;
    }));
  }

  TempDir dir_;
  std::unique_ptr<ScopedEnv> env_;
  ManualClock clock_;
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<AgentStore> store_;
  std::unique_ptr<ZizoduServer> server_;
  std::vector<std::pair<AgentSignal, QString>> signals_;
};

// GoogleTest accepts only letters, digits and underscores in these names, so the "by hand" that
// PrintTo() writes cannot be used.
std::string modeName(const ::testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::bridge ? "Bridge" : "ByHand";
}

const json kEndToEndBash = {{"tool_name", "Bash"}, {"tool_input", {{"command", "make install"}}}};
// json::array fixes the outer list as an array; a braced list with a single element can otherwise
// be taken for the element itself.
const json kEndToEndSuggestions =
    json::array({{{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}}});

TEST_P(EndToEndTest, ApprovingOffAnswersAtOnceAndAsksForAttention) {
  prefs_->setApproveFromNotch(false);
  json payload = {{"hook_event_name", "PermissionRequest"}, {"session_id", "e1"}};
  payload.update(kEndToEndBash);
  auto hook = run(AgentKind::claude, payload);
  EXPECT_EQ(finish(*hook), "");
  // The session is waited for on its own, as the end of the hook does not prove that the store
  // already lists it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session(AgentKind::claude) != nullptr; }, 5000));
  EXPECT_EQ(session(AgentKind::claude)->status(), AgentStatus::needsAttention());
  EXPECT_TRUE(session(AgentKind::claude)->pending().empty());
  EXPECT_EQ(needsAttentionSignals(), 1);
}

// One row of the table: request is merged into a permission request, act makes the user's choice
// on the held decision, and printed is the exact text expected back.
struct Answer {
  const char* label;
  AgentKind agent;
  json request;
  std::function<void(AgentStore&, std::shared_ptr<PendingDecision>, AgentSession*)> act;
  std::string printed;
};

// Takes JSON already serialised. The comparison is on text, so key order counts: "decision" comes
// before "hookEventName", the sorted order in which nlohmann's default objects are dumped.
std::string endToEndHookOutput(const std::string& decision) {
  return R"({"hookSpecificOutput":{"decision":)" + decision +
         R"(,"hookEventName":"PermissionRequest"}})";
}

// The merge is shallow: a nested object in extra replaces the one in base as a whole.
json with(json base, json extra) {
  base.update(extra);
  return base;
}

const json kQuestion = {
    {"tool_name", "AskUserQuestion"},
    {"tool_input",
     {{"questions",
       {{{"question", "Ship it?"}, {"options", {{{"label", "Yes"}}, {{"label", "No"}}}}}}}}}};

// The rows show how one choice differs by agent. "Always" with suggestions returns them as
// updatedPermissions for Claude and OpenCode, gives Codex a plain allow, and gives Devin its own
// approve form. Without suggestions Claude gets a plain allow too.
std::vector<Answer> answers() {
  return {
      {"ClaudeAllow", AgentKind::claude, kEndToEndBash,
       [](auto& s, auto d, auto x) { s.allow(d, x, false); },
       endToEndHookOutput(R"({"behavior":"allow"})")},
      {"ClaudeDeny", AgentKind::claude, kEndToEndBash,
       [](auto& s, auto d, auto x) { s.deny(d, x); },
       endToEndHookOutput(
           R"({"behavior":"deny","message":"The user denied this from Tamberlyn."})")},
      {"ClaudeAlwaysWithSuggestions", AgentKind::claude,
       with(kEndToEndBash, {{"permission_suggestions", kEndToEndSuggestions}}),
       [](auto& s, auto d, auto x) { s.allow(d, x, true); },
       endToEndHookOutput(R"({"behavior":"allow","updatedPermissions":)" +
                          kEndToEndSuggestions.dump() + "}")},
      {"ClaudeAlwaysWithoutSuggestions", AgentKind::claude, kEndToEndBash,
       [](auto& s, auto d, auto x) { s.allow(d, x, true); },
       endToEndHookOutput(R"({"behavior":"allow"})")},
      {"CodexAlwaysWithSuggestions", AgentKind::codex,
       with(kEndToEndBash, {{"permission_suggestions", kEndToEndSuggestions}}),
       [](auto& s, auto d, auto x) { s.allow(d, x, true); },
       endToEndHookOutput(R"({"behavior":"allow"})")},
      {"CodexDeny", AgentKind::codex, kEndToEndBash, [](auto& s, auto d, auto x) { s.deny(d, x); },
       endToEndHookOutput(
           R"({"behavior":"deny","message":"The user denied this from Tamberlyn."})")},
      {"ClaudeQuestion", AgentKind::claude, kQuestion,
       [](auto& s, auto d, auto x) {
         // Answers are keyed by the question's text. "Yes, today" is neither of the offered
         // labels, so this also covers free text. The reply carries the original tool input with
         // the answers added.
         s.answer(d, x, {{"Ship it?", "Yes, today"}});
       },
       endToEndHookOutput(json{{"behavior", "allow"},
                               {"updatedInput", with(kQuestion.at("tool_input"),
                                                     {{"answers", {{"Ship it?", "Yes, today"}}}})}}
                              .dump())},
      {"ClaudePlanWithEdits",
       AgentKind::claude,
       {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", "# Plan"}}}},
       [](auto& s, auto d, auto x) { s.approvePlan(d, x, true); },
       endToEndHookOutput(
           R"({"behavior":"allow","updatedPermissions":[{"destination":"session","mode":"acceptEdits","type":"setMode"}]})")},
      {"ClaudeKeepPlanning",
       AgentKind::claude,
       {{"tool_name", "ExitPlanMode"}},
       [](auto& s, auto d, auto x) { s.keepPlanning(d, x, ""); },
       endToEndHookOutput(R"({"behavior":"deny","message":"The user wants to keep planning."})")},
      {"OpenCodeAlwaysWithSuggestions", AgentKind::opencode,
       with(kEndToEndBash, {{"permission_suggestions", kEndToEndSuggestions}}),
       [](auto& s, auto d, auto x) { s.allow(d, x, true); },
       endToEndHookOutput(R"({"behavior":"allow","updatedPermissions":)" +
                          kEndToEndSuggestions.dump() + "}")},
      {"DevinAlways", AgentKind::devin,
       with(kEndToEndBash, {{"permission_suggestions", kEndToEndSuggestions}}),
       [](auto& s, auto d, auto x) { s.allow(d, x, true); }, R"({"decision":"approve"})"},
      {"DevinDeny", AgentKind::devin, kEndToEndBash, [](auto& s, auto d, auto x) { s.deny(d, x); },
       R"({"decision":"block","reason":"The user denied this from Tamberlyn."})"},
  };
}

TEST_P(EndToEndTest, AnswersFromTheIslandPrintTheAgentsReply) {
  for (const Answer& answer : answers()) {
    SCOPED_TRACE(answer.label);
    auto hook = waitingRequest(answer.agent, answer.request);
    AgentSession* waiting = session(answer.agent);
    ASSERT_TRUE(waiting);
    // Gives a hook that wrongly does not wait the time to end, so that the next check can catch
    // it.
    QTest::qWait(50);
    EXPECT_FALSE(hook->isFinished()) << "the hook waits for the user";
    answer.act(*store_, waiting->pending().front(), waiting);
    EXPECT_EQ(finish(*hook), answer.printed);
    EXPECT_EQ(waiting->status(), AgentStatus::thinking());
    // Several rows share an agent and the id "e1". A session left over could satisfy the next
    // row's wait or carry state into it.
    store_->dismiss(waiting);
  }
}

TEST_P(EndToEndTest, LaterEventsWithdrawTheWaitingDecision) {
  struct Withdrawal {
    const char* event;
    json extra;
  };
  // The first event names the same tool and input as the request; the other three withdraw it
  // whatever was asked.
  for (const Withdrawal& withdrawal :
       {Withdrawal{"PostToolUse", kEndToEndBash},
        Withdrawal{"UserPromptSubmit", {{"prompt", "no, wait"}}},
        Withdrawal{"Stop", {{"last_assistant_message", "ok"}}}, Withdrawal{"SessionEnd", {}}}) {
    SCOPED_TRACE(withdrawal.event);
    auto hook = waitingRequest(AgentKind::claude, kEndToEndBash);
    // Travels on a second connection while the first is still held open, as a separate hook
    // process would.
    sendAndFinish(AgentKind::claude, withdrawal.event, withdrawal.extra);
    EXPECT_EQ(finish(*hook), "") << "the agent asks in its terminal";
    EXPECT_TRUE(session(AgentKind::claude)->pending().empty());
    store_->dismiss(session(AgentKind::claude));
  }
}

TEST_P(EndToEndTest, PostToolForAnotherInputLeavesTheDecision) {
  auto hook = waitingRequest(AgentKind::claude, kEndToEndBash);
  sendAndFinish(AgentKind::claude, "PostToolUse",
                {{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}});
  EXPECT_FALSE(hook->isFinished());
  EXPECT_EQ(session(AgentKind::claude)->pending().size(), 1u);
  // Answering afterwards shows that the decision was not merely listed but still connected to its
  // hook.
  store_->allow(session(AgentKind::claude)->pending().front(), session(AgentKind::claude), false);
  EXPECT_EQ(finish(*hook), endToEndHookOutput(R"({"behavior":"allow"})"));
}

TEST_P(EndToEndTest, KilledBridgeDropsItsDecision) {
  auto hook = waitingRequest(AgentKind::claude, kEndToEndBash);
  AgentSession* waiting = session(AgentKind::claude);
  // This shared pointer keeps the decision alive after the store drops it, so its connection can
  // be examined below.
  const auto decision = waiting->pending().front();
  // Kills the process in one mode and shuts the socket down in the other. The output is not read,
  // because a killed bridge would fail the exit checks in printed().
  hook->kill();
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->pending().empty(); }, 10'000));
  EXPECT_EQ(waiting->status(), AgentStatus::thinking());
  EXPECT_TRUE(decision->connection()->isFinished());
}

TEST_P(EndToEndTest, AgentWithTrackingOffIsOnlyNotedAsSeen) {
  prefs_->setAgentEnabled(AgentKind::codex, false);
  json payload = {{"hook_event_name", "PermissionRequest"}, {"session_id", "e1"}};
  payload.update(kEndToEndBash);
  auto hook = run(AgentKind::codex, payload);
  EXPECT_EQ(finish(*hook), "");
  // Waiting for the agent to be noted shows that the request arrived, so the missing session and
  // signals below are not just a matter of timing.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return store_->lastSeen().count(AgentKind::codex) > 0; }, 5000));
  EXPECT_EQ(session(AgentKind::codex), nullptr);
  EXPECT_TRUE(signals_.empty());
}

INSTANTIATE_TEST_SUITE_P(Hooks, EndToEndTest, ::testing::Values(Mode::bridge, Mode::byHand),
                         modeName);

// What only the bridge itself does: its reading of an agent's own events and its watch on
// the process that started it.
class RealBridgeTest : public EndToEndTest {};

TEST_P(RealBridgeTest, GeminiPreCompressLeavesTheSessionThinking) {
  // Gemini CLI sends "PreCompress" before every model request of a turn.
  sendAndFinish(AgentKind::gemini, "BeforeAgent", {{"prompt", "explain"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return session(AgentKind::gemini) != nullptr; }, 10'000));
  AgentSession* gemini = session(AgentKind::gemini);
  EXPECT_EQ(gemini->status(), AgentStatus::thinking());

  // Moves the manual clock so that the second event carries a time of its own. The clock then
  // stands still, which allows an exact comparison with sent.
  clock_.advance(5000);
  const QDateTime sent = clock_.now();
  sendAndFinish(AgentKind::gemini, "PreCompress", {{"trigger", "auto"}});
  // The status should not change, so it cannot show that the event arrived; the new update time
  // does.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gemini->updatedAt() == sent; }, 10'000));
  EXPECT_EQ(gemini->status(), AgentStatus::thinking());

  // Claude Code's own compaction still shows.
  sendAndFinish(AgentKind::claude, "PreCompact", {{"trigger", "auto"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return session(AgentKind::claude) != nullptr; }, 10'000));
  EXPECT_EQ(session(AgentKind::claude)->status(), AgentStatus::compacting());
}

TEST_P(RealBridgeTest, WaitingBridgeWhoseStarterIsKilledEndsAndItsDecisionGoes) {
  // The orphaned bridge is handed to this process, which can then see how it ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  json request = {{"hook_event_name", "PermissionRequest"}, {"session_id", "e1"}};
  request.update(kEndToEndBash);
  const std::string input = dir_.write("request.json", request.dump());
  // A starter that keeps running after it started the bridge, as an agent does.
  QProcess starter;
  // With -c, the arguments after the script become $0, the bridge, and $1, the request file, so
  // the paths need no quoting inside the script. The shell prints the background process's id and
  // then stays in wait as its parent.
  starter.start("/bin/sh",
                {"-c", "\"$0\" --agent codex < \"$1\" & echo $!; wait",
                 qEnvironmentVariable("TAMBERLYN_BRIDGE"), QString::fromStdString(input)});
  ASSERT_TRUE(starter.waitForReadyRead(20'000));
  const pid_t bridge = pid_t(starter.readLine().trimmed().toInt());
  // Text that is not a number converts to 0. That must not get further, as waitpid() and kill()
  // take 0 to mean a whole process group.
  ASSERT_GT(bridge, 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return session(AgentKind::codex) && !session(AgentKind::codex)->pending().empty(); },
      10'000));

  starter.kill();
  ASSERT_TRUE(starter.waitForFinished(10'000));
  // Left alone, a bridge waits for the decision for good: it ends by itself, however long a
  // loaded machine takes to let it notice.
  QElapsedTimer timer;
  timer.start();
  int status = 0;
  pid_t ended = 0;
  while (ended == 0 && timer.elapsed() < 30'000) {
    // With WNOHANG the result is 0 while the bridge runs, its id once it has ended, and -1 on
    // error, which also leaves the loop and fails the later comparison. The short waits keep the
    // server running meanwhile.
    ended = waitpid(bridge, &status, WNOHANG);
    if (ended == 0) QTest::qWait(20);
  }
  // Cleans up a bridge that never ended; ended stays 0, so the test still fails. This and the
  // reset of the subreaper setting come before the assertions, which would return early and skip
  // them.
  if (ended == 0) ::kill(bridge, SIGKILL);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(ended, bridge);
  // A normal exit with code 0 shows that the bridge ended by itself rather than by a signal.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The bridge inherited the starter's output pipe, and the line with the process id has already
  // been read, so anything left would come from the bridge.
  EXPECT_EQ(starter.readAllStandardOutput().trimmed(), "") << "prints nothing";

  AgentSession* codex = session(AgentKind::codex);
  ASSERT_TRUE(QTest::qWaitFor([&] { return codex->pending().empty(); }, 10'000));
  EXPECT_EQ(codex->status(), AgentStatus::thinking());
}

// A derived fixture inherits the setup but not the tests, so this suite needs its own
// instantiation. By hand there is no bridge process to observe, so that mode is left out.
INSTANTIATE_TEST_SUITE_P(Hooks, RealBridgeTest, ::testing::Values(Mode::bridge), modeName);

}  // namespace
