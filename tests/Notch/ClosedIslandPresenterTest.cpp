// The presenter over a real session store: what it resolves, when it notifies, and the
// countdowns on an injected clock.
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include "Agents/Sessions/AgentKindInfo.h"
#include "AppModel.h"
#include "Design/StatusColors.h"
#include "PresenterFixture.h"
#include "Runtime/Scheduler.h"

namespace {

using PresenterTest = PresenterFixture;

// The spies are attached while the island is idle, so their counts cover each later step. Several
// sessions come and go in what is shown, yet the size is announced once, because one agent and
// several take the same width.
TEST_F(PresenterTest, FollowsTheSessionsAndNotifiesOnlyOnChange) {
  QSignalSpy content(presenter_.get(), &ClosedIslandPresenter::contentChanged);
  QSignalSpy size(presenter_.get(), &ClosedIslandPresenter::closedSizeChanged);
  EXPECT_EQ(presenter_->kind(), "none");
  EXPECT_EQ(presenter_->closedSize(), QSizeF(200, 32));

  send(AgentKind::claude, "a", "UserPromptSubmit");
  EXPECT_EQ(presenter_->animationKey(), "working-claude-1");
  EXPECT_EQ(presenter_->gridColor(), AgentKindInfo::accent(AgentKind::claude));
  // The count is text only for several sessions of one kind: empty for one Claude session, "2" for
  // two, and empty again once a Codex session joins them.
  EXPECT_EQ(presenter_->workingCountText(), "");
  // 288 is the 200-wide notch plus two 40-wide wings and 4 points of padding at each outer edge.
  EXPECT_EQ(presenter_->closedSize(), QSizeF(288, 32));
  EXPECT_EQ(size.count(), 1);

  // A tool starting in the same session changes nothing the island shows.
  const int before = content.count();
  send(AgentKind::claude, "a", "PreToolUse", {{"tool_name", "Bash"}});
  EXPECT_EQ(content.count(), before);

  send(AgentKind::claude, "b", "UserPromptSubmit");
  EXPECT_EQ(presenter_->animationKey(), "working-claude-2");
  EXPECT_EQ(presenter_->workingCountText(), "2");
  send(AgentKind::codex, "c", "UserPromptSubmit");
  // The kind that started last comes first, and with two kinds the grid turns white instead of
  // taking either accent.
  EXPECT_EQ(presenter_->workingAgents(), (QStringList{"codex", "claude"}));
  EXPECT_EQ(presenter_->workingCountText(), "");
  EXPECT_EQ(presenter_->gridColor(), QColor(Qt::white));
  EXPECT_EQ(size.count(), 1);

  // Sessions a and b are still working here, so this also checks that a request for attention
  // outranks work.
  send(AgentKind::codex, "c", "Notification", {{"message", "Codex needs you"}});
  EXPECT_EQ(presenter_->kind(), "attention");
  EXPECT_EQ(presenter_->attentionAgent(), "codex");
  EXPECT_EQ(presenter_->primaryTab(), "agents");
}

// Among many sessions, the first and the latest are both still followed: each new session
// connects only itself.
TEST_F(PresenterTest, FollowsEachOfManySessions) {
  constexpr int kSessions = 2000;
  for (int i = 0; i < kSessions; ++i) send(AgentKind::claude, "s" + std::to_string(i), "UserPromptSubmit");
  EXPECT_EQ(presenter_->workingCountText(), QString::number(kSessions));
  // If the oldest session had lost its connection, the count would stay at 2000 here; the newest
  // one is checked the same way below.
  send(AgentKind::claude, "s0", "Stop");
  EXPECT_EQ(presenter_->workingCountText(), QString::number(kSessions - 1));
  send(AgentKind::claude, "s" + std::to_string(kSessions - 1), "Stop");
  EXPECT_EQ(presenter_->workingCountText(), QString::number(kSessions - 2));
}

// Session a works throughout, so the message has something to cover, and clearing it must bring
// that back.
TEST_F(PresenterTest, MessageWinsAndDescribesItsWings) {
  send(AgentKind::claude, "a", "UserPromptSubmit");
  QSignalSpy message(presenter_.get(), &ClosedIslandPresenter::messageChanged);
  presenter_->setTransient(TransientActivity::volume(0.5f, false), 4);
  // The key ends in the number passed to setTransient, so reusing 4 below keeps the key and
  // passing 5 would change it.
  EXPECT_EQ(presenter_->animationKey(), "transient-4");
  // The level bar needs wider wings than an agent does: 200 + 8 + 2 × 118 = 444.
  EXPECT_EQ(presenter_->closedSize(), QSizeF(444, 32));
  EXPECT_EQ(presenter_->messageTrailing(), "levelBar");
  EXPECT_DOUBLE_EQ(presenter_->messageLevel(), 0.5);
  EXPECT_EQ(message.count(), 1);
  // The same level kind moves in place: same key, the bar follows.
  presenter_->setTransient(TransientActivity::volume(0.7f, false), 4);
  EXPECT_EQ(presenter_->animationKey(), "transient-4");
  EXPECT_NEAR(presenter_->messageLevel(), 0.7, 1e-6);
  // The signal fires for a new level even though the key stays the same.
  EXPECT_EQ(message.count(), 2);

  presenter_->setTransient(TransientActivity::battery(20, false, "Low battery"), 5);
  EXPECT_EQ(presenter_->messageText(), "20%");
  EXPECT_EQ(presenter_->messageTint(), StatusColors::red());
  EXPECT_EQ(presenter_->closedSize(), QSizeF(288, 32));

  presenter_->setTransient(std::nullopt, 5);
  // No Stop was sent for session a, so its work shows again.
  EXPECT_EQ(presenter_->kind(), "working");
  EXPECT_EQ(presenter_->messageTrailing(), "");
}

// The working agent holds the island itself, which leaves the meeting and the music to stand
// beside it as bubbles.
TEST_F(PresenterTest, BubblesEmptyWhileOpenAndHoverGrowsTheIsland) {
  send(AgentKind::claude, "a", "UserPromptSubmit");
  presenter_->setLiveEvent(CalendarPort::Item{"ev", "Standup", clock_.now().addSecs(300), {}});
  presenter_->setMusic(true);
  EXPECT_EQ(presenter_->bubbles(), (QStringList{"meeting", "music"}));
  QSignalSpy bubbles(presenter_.get(), &ClosedIslandPresenter::bubblesChanged);
  presenter_->setOpen(true);
  EXPECT_EQ(presenter_->bubbles(), QStringList{});
  presenter_->setOpen(false);
  // One signal for emptying the list on opening and one for filling it again on closing.
  EXPECT_EQ(bubbles.count(), 2);
  presenter_->setHovering(true);
  // Hovering adds 18 to the width and 5 to the height of the 288 × 32 working island.
  EXPECT_EQ(presenter_->closedSize(), QSizeF(306, 37));
}

TEST_F(PresenterTest, MeetingCountdownOnTheClock) {
  const QDateTime start = clock_.now().addSecs(90);
  presenter_->setLiveEvent(CalendarPort::Item{"ev", "Standup", start, std::nullopt});
  EXPECT_EQ(presenter_->kind(), "meeting");
  EXPECT_EQ(presenter_->primaryTab(), "home");
  // Minutes round up: 90 seconds read "2m", the last 30 read "1m", and zero reads "now".
  EXPECT_EQ(presenter_->countdownText(), "2m");
  EXPECT_EQ(presenter_->countdownInterval(), 15'000);
  EXPECT_EQ(presenter_->meetingDate(), start);
  QSignalSpy meeting(presenter_.get(), &ClosedIslandPresenter::meetingChanged);
  clock_.advance(60'000);  // 30 s before the start
  presenter_->refresh();
  EXPECT_EQ(presenter_->countdownText(), "1m");
  clock_.advance(30'000);
  presenter_->refresh();
  EXPECT_EQ(presenter_->countdownText(), "now");
  EXPECT_FALSE(presenter_->countdownVideo());
  presenter_->refresh();
  // The two signals come from the changes to "1m" and to "now"; the third refresh leaves the text
  // alone and stays silent.
  EXPECT_EQ(meeting.count(), 2);  // nothing new on a refresh with nothing changed

  presenter_->setLiveEvent(
      CalendarPort::Item{"ev", "Standup", start, QUrl("https://meet.example/abc")});
  EXPECT_TRUE(presenter_->countdownVideo());
  // At the start time an event with a link sets the video flag and leaves the text empty, where
  // the same event without one read "now".
  EXPECT_EQ(presenter_->countdownText(), "");

  presenter_->setLiveEvent(std::nullopt);
  // Without a live event there is nothing to count down, so the interval drops to zero.
  EXPECT_EQ(presenter_->countdownInterval(), 0);
}

// The day the glyphs show follows the clock past midnight, and back when the clock is set back.
TEST_F(PresenterTest, TheShownDayFollowsTheClockAcrossMidnight) {
  const QDateTime evening(QDate(2027, 3, 9), QTime(23, 59, 0));
  clock_.set(evening);
  presenter_->refresh();
  EXPECT_EQ(presenter_->today().date(), evening.date());
  // No event is set in this test, so meetingDate falls back to the current day and must roll over
  // together with today().
  EXPECT_EQ(presenter_->meetingDate().date(), evening.date());
  // A minute later the countdown's refresh (or any other) shows the new day.
  clock_.advance(60'000);
  presenter_->refresh();
  EXPECT_EQ(presenter_->today().date(), QDate(2027, 3, 10));
  EXPECT_EQ(presenter_->meetingDate().date(), QDate(2027, 3, 10));
  // Five days back from 9 March is 4 March, so the day must follow any change of date, not only a
  // later one.
  clock_.set(evening.addDays(-5));
  presenter_->refresh();
  EXPECT_EQ(presenter_->today().date(), QDate(2027, 3, 4));
}

TEST_F(PresenterTest, UnseenFinishOffersTheAgentsTab) {
  // Music alone offers no tab, so the "agents" below can come only from the unseen finish.
  presenter_->setMusic(true);
  EXPECT_EQ(presenter_->primaryTab(), "");
  QSignalSpy tab(presenter_.get(), &ClosedIslandPresenter::primaryTabChanged);
  store_->setHasUnseenFinish(true);
  EXPECT_EQ(presenter_->primaryTab(), "agents");
  store_->setHasUnseenFinish(false);
  EXPECT_EQ(presenter_->primaryTab(), "");
  EXPECT_EQ(tab.count(), 2);
}

}  // namespace

namespace {

// The presenter follows the application model's message and its clearing.
TEST_F(PresenterTest, FollowsTheModelsMessage) {
  // The scheduler and the settings are declared before the model that points to them, so they are
  // destroyed after it.
  ManualScheduler scheduler(clock_);
  QSettings defaults(QString::fromStdString(dir_.file("defaults.conf")), QSettings::IniFormat);
  ModelServices services;
  services.prefs = prefs_.get();
  services.defaults = &defaults;
  services.clock = &clock_;
  services.scheduler = &scheduler;
  services.playCue = [](SoundEngine::Cue) {};
  services.isTrusted = [] { return false; };
  AppModel app(std::move(services));
  presenter_->setModel(&app);

  app.flash(TransientActivity::volume(0.4f, false), 1.6);
  EXPECT_EQ(presenter_->animationKey(), "transient-1");
  EXPECT_EQ(presenter_->closedSize(), QSizeF(444, 32));
  app.flash(TransientActivity::volume(0.5f, false), 1.6);
  // The model gives a second volume flash the same number as the first, so the key holds and only
  // the level moves.
  EXPECT_EQ(presenter_->animationKey(), "transient-1");
  EXPECT_NEAR(presenter_->messageLevel(), 0.5, 1e-6);
  // No time passes between the two flashes, so 1600 ms is exactly the 1.6 s the second one asked
  // for.
  scheduler.advance(1600);
  EXPECT_EQ(presenter_->kind(), "none");
  EXPECT_EQ(presenter_->closedSize(), QSizeF(200, 32));
}

}  // namespace
