// The closed island's priority, identity keys, sizes, bubbles and opening tab.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Agents/Sessions/AgentSession.h"
#include "Notch/ClosedContent.h"

namespace {

// Builds the inputs of the closed island by hand, resolves them to one content and checks which
// content wins, its animation key, its size, the tab it opens and the bubbles beside it. Resolving
// is repeated after each change to the inputs, so a test walks down the priorities by clearing one
// field at a time. Sessions and meetings take their times as offsets from this fixed moment, which
// keeps the order by age independent of the clock.
const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// Sessions made by the test, in arrival order.
class Sessions {
 public:
  // The id is the number of sessions already held, so the first is s0 and the second s1 whatever
  // their agents; expected keys such as codex:s0 rely on that. updatedSeconds sets how recent the
  // session is, independently of arrival order.
  AgentSession* add(AgentKind agent, AgentStatus status, int updatedSeconds) {
    auto session =
        std::make_unique<AgentSession>(agent, QStringLiteral("s%1").arg(list_.size()),
                                       QStringLiteral("/work/p"), ProcessContext{}, kBase);
    session->setStatus(status);
    session->setUpdatedAt(kBase.addSecs(updatedSeconds));
    list_.push_back(std::move(session));
    return list_.back().get();
  }
  // A snapshot of borrowed pointers: sessions added later are not in it, and this object must
  // outlive each use of the inputs that hold it.
  std::vector<const AgentSession*> all() const {
    std::vector<const AgentSession*> result;
    for (const auto& session : list_) result.push_back(session.get());
    return result;
  }

 private:
  // Held by pointer so that the addresses given out by add() and all() stay valid when the vector
  // grows.
  std::vector<std::unique_ptr<AgentSession>> list_;
};

CalendarPort::Item meeting(QString id = QStringLiteral("ev1")) {
  return {std::move(id), QStringLiteral("Standup"), kBase.addSecs(120), std::nullopt};
}

TEST(ClosedContent, PriorityFromMessageDownToNothing) {
  Sessions sessions;
  AgentSession* waiting = sessions.add(AgentKind::codex, AgentStatus::needsAttention(), 5);
  sessions.add(AgentKind::claude, AgentStatus::thinking(), 3);

  ClosedInputs inputs;
  inputs.transient = TransientActivity::shelfAdded(2);
  inputs.transientID = 7;
  inputs.attention = waiting;
  inputs.sessions = sessions.all();
  inputs.liveEvent = meeting();
  inputs.musicPlaying = true;

  // Each step removes the winner of the step before.
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "transient-7");
  // The removals add up, so their order must follow the priority: clearing a lower field first
  // would leave the winner unchanged.
  inputs.transient.reset();
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "attention-codex:s0");
  inputs.attention = nullptr;
  // The codex session is still in the list, but it needs attention and so is not counted as
  // working; only the claude one is.
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "working-claude-1");
  inputs.sessions.clear();
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "meeting-ev1");
  inputs.liveEvent.reset();
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "music");
  inputs.musicPlaying = false;
  EXPECT_EQ(ClosedContent::resolve(inputs).kind(), ClosedContent::Kind::none);
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "none");
}

TEST(ClosedContent, WorkingCountsEverySessionButKeepsThreeKindsNewestFirst) {
  Sessions sessions;
  sessions.add(AgentKind::claude, AgentStatus::runningTool("Bash"), 10);
  sessions.add(AgentKind::codex, AgentStatus::thinking(), 40);
  sessions.add(AgentKind::amp, AgentStatus::compacting(), 30);
  sessions.add(AgentKind::gemini, AgentStatus::thinking(), 20);
  sessions.add(AgentKind::codex, AgentStatus::thinking(), 5);
  // Not working: never counted.
  sessions.add(AgentKind::cursor, AgentStatus::done(), 99);
  // These three are the most recently updated, so if status were ignored they would take the first
  // places as well as raise the count.
  sessions.add(AgentKind::devin, AgentStatus::idle(), 98);
  sessions.add(AgentKind::copilot, AgentStatus::ended(), 97);

  ClosedInputs inputs;
  inputs.sessions = sessions.all();
  const ClosedContent content = ClosedContent::resolve(inputs);
  ASSERT_EQ(content.kind(), ClosedContent::Kind::working);
  // std::get throws on another alternative, hence the ASSERT on the kind before it.
  const auto& working = std::get<ClosedContent::Working>(content.payload());
  // By latest update: codex 40, amp 30, gemini 20, claude 10. Claude is the fourth kind and is
  // dropped from the list, and codex is named once, yet the count of 5 includes claude and both
  // codex sessions.
  EXPECT_EQ(working.agents,
            (std::vector<AgentKind>{AgentKind::codex, AgentKind::amp, AgentKind::gemini}));
  EXPECT_EQ(working.count, 5);
  EXPECT_EQ(content.animationKey(), "working-codexampgemini-5");
}

TEST(ClosedContent, WorkingTiesKeepArrivalOrderAndOneKindCountsAllItsSessions) {
  Sessions tie;
  tie.add(AgentKind::opencode, AgentStatus::thinking(), 10);
  tie.add(AgentKind::claude, AgentStatus::thinking(), 10);
  ClosedInputs inputs;
  inputs.sessions = tie.all();
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "working-opencodeclaude-2");

  Sessions four;
  for (int i = 0; i < 4; ++i) four.add(AgentKind::claude, AgentStatus::thinking(), i);
  inputs.sessions = four.all();
  EXPECT_EQ(ClosedContent::resolve(inputs).animationKey(), "working-claude-4");
}

TEST(ClosedContent, PausedTrackIsNoMusic) {
  ClosedInputs inputs;
  inputs.musicPlaying = false;
  EXPECT_EQ(ClosedContent::resolve(inputs).kind(), ClosedContent::Kind::none);
  EXPECT_TRUE(Secondary::resolveAll(inputs, ClosedContent::resolve(inputs)).empty());
}

// One row of the size table; without a message or music the content is the bare notch.
struct SizeCase {
  const char* name;
  std::optional<TransientActivity> message;
  bool music;
  bool hovering;
  QSizeF expected;
};

// Found by GoogleTest through the argument's namespace; a failure then shows the row's name.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ClosedContentSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ClosedContentSize, AroundA200By32Notch) {
  const SizeCase& c = GetParam();
  ClosedInputs inputs;
  inputs.transient = c.message;
  inputs.musicPlaying = c.music;
  EXPECT_EQ(ClosedContent::resolve(inputs).closedSize(QSizeF(200, 32), c.hovering), c.expected);
}

// Against the bare 200 by 32, hovering adds 18 by 5, music 88 in width and a level message 244.
// The additions combine: music while hovering is 200 + 88 + 18 = 306 wide. The row names become
// test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Contents, ClosedContentSize,
    ::testing::Values(
        SizeCase{"bare", std::nullopt, false, false, {200, 32}},
        SizeCase{"bareHovering", std::nullopt, false, true, {218, 37}},
        SizeCase{"music", std::nullopt, true, false, {288, 32}},
        SizeCase{"musicHovering", std::nullopt, true, true, {306, 37}},
        SizeCase{"volume", TransientActivity::volume(0.5f, false), false, false, {444, 32}},
        SizeCase{"brightness", TransientActivity::brightness(0.5f), false, false, {444, 32}},
        SizeCase{"keyboard", TransientActivity::keyboardBrightness(0), false, false, {444, 32}},
        SizeCase{"battery",
                 TransientActivity::battery(20, false, "Low battery"),
                 false,
                 false,
                 {288, 32}},
        SizeCase{"updated", TransientActivity::updated("2.0"), false, false, {288, 32}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClosedContent, OpeningTab) {
  const ClosedContent none;
  // No value means that the content asks for no particular tab. With true, empty content and music
  // give the agents tab instead, while attention and a finished agent give it even with false.
  EXPECT_EQ(none.openingTab(false), std::nullopt);
  EXPECT_EQ(none.openingTab(true), NotchTab::agents);
  const ClosedContent music(ClosedContent::Music{});
  EXPECT_EQ(music.openingTab(false), std::nullopt);
  EXPECT_EQ(music.openingTab(true), NotchTab::agents);
  // Not called meeting, since that name would hide the helper inside its own initialiser.
  const ClosedContent meetingContent(ClosedContent::Meeting{meeting()});
  EXPECT_EQ(meetingContent.openingTab(true), NotchTab::home);
  const ClosedContent attention(ClosedContent::Attention{"claude:s", AgentKind::claude});
  EXPECT_EQ(attention.openingTab(false), NotchTab::agents);
  const ClosedContent done(
      ClosedContent::Transient{TransientActivity::agentDone(AgentKind::codex, "p"), 3});
  EXPECT_EQ(done.openingTab(false), NotchTab::agents);
  const ClosedContent volume(ClosedContent::Transient{TransientActivity::volume(1, false), 3});
  EXPECT_EQ(volume.openingTab(false), std::nullopt);
}

TEST(ClosedContent, BubblesFollowThePrimaryContent) {
  Sessions sessions;
  sessions.add(AgentKind::claude, AgentStatus::thinking(), 1);
  ClosedInputs inputs;
  inputs.sessions = sessions.all();
  inputs.liveEvent = meeting();
  inputs.musicPlaying = true;
  // Captures the inputs by reference and resolves them anew on each call, so the primary content
  // and its bubbles always come from the same state.
  auto keys = [&inputs] {
    QStringList result;
    for (auto bubble : Secondary::resolveAll(inputs, ClosedContent::resolve(inputs))) {
      result.append(Secondary::key(bubble));
    }
    return result;
  };
  EXPECT_EQ(keys(), (QStringList{"meeting", "music"}));  // beside working agents
  // With no agents working the meeting becomes the primary content and leaves the bubbles, so
  // nothing is shown twice.
  inputs.sessions.clear();
  EXPECT_EQ(keys(), (QStringList{"music"}));  // beside the meeting
  inputs.musicPlaying = false;
  EXPECT_EQ(keys(), QStringList{});
  inputs.musicPlaying = true;
  inputs.liveEvent.reset();
  EXPECT_EQ(keys(), QStringList{});  // music alone has no bubble
  inputs.liveEvent = meeting();
  // Meeting and music are both still set here, so the empty result comes from the message alone.
  inputs.transient = TransientActivity::volume(0.3f, false);
  EXPECT_EQ(keys(), QStringList{});  // nothing beside a message
}

}  // namespace
