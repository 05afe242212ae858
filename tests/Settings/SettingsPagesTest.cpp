// The settings pages' models: what each page shows for the preferences and the agents' states,
// and what each control writes or calls.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Agents/Usage/UsageMeter.h"
#include "Settings/AgentSettingsModel.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/MediaSettingsModel.h"
#include "Settings/SettingsFixture.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowModel.h"
#include "Settings/SystemSettingsModel.h"
#include "Settings/WidgetSettingsModel.h"
#include "Services/WidgetServices.h"

namespace {

using State = AgentSetup::State;

// Flattens the model's rows to their agents in row order, so one comparison checks both the order
// and that no row is missing or doubled.
std::vector<AgentKind> rowAgents(const AgentSettingsModel& model) {
  std::vector<AgentKind> agents;
  for (const auto& row : model.rows()->rows()) agents.push_back(row.agent);
  return agents;
}

// Returns a reference into the model's own rows, so callers look the row up again after a change
// and copy whatever must outlive it. A missing row throws, which fails the test at that point and
// leaves no reference to nothing.
const AgentConnectionRow& rowOf(const AgentSettingsModel& model, AgentKind agent) {
  for (const auto& row : model.rows()->rows()) {
    if (row.agent == agent) return row;
  }
  throw std::runtime_error("no row");
}

// Collects the button titles, which differ from the identifiers that act() takes: the button
// titled "Try Again" is pressed with "tryAgain".
std::vector<QString> actionNames(const AgentConnectionRow& row) {
  std::vector<QString> names;
  for (const auto& action : row.actions) names.push_back(action.title);
  return names;
}

}  // namespace

TEST(AgentSettingsRows, PresentAgentsComeFirstInDeclarationOrder) {
  SettingsFixture f;
  AgentSettingsModel none(f.services());
  EXPECT_EQ(rowAgents(none), std::vector<AgentKind>(kAllAgentKinds.begin(), kAllAgentKinds.end()));

  // The present agents are given in reverse, amp before codex, yet the rows must read codex, amp:
  // the order comes from kAllAgentKinds and not from this list. The absent agents follow in that
  // same order, starting with claude.
  f.present = {AgentKind::amp, AgentKind::codex};
  AgentSettingsModel some(f.services());
  EXPECT_EQ(rowAgents(some),
            (std::vector<AgentKind>{AgentKind::codex, AgentKind::amp, AgentKind::claude,
                                    AgentKind::cursor, AgentKind::opencode, AgentKind::devin,
                                    AgentKind::gemini, AgentKind::copilot}));
}

TEST(AgentSettingsRows, EachStateOffersItsActions) {
  struct Case {
    AgentSetup setup;
    bool codexApp;
    std::vector<QString> actions;
    bool warning, hasMenu, showsTracking;
  };
  // The rows are built directly, without a fixture. A disconnected and a not connected agent offer
  // the same button, but only the second warns. While Codex needs approval, the app decides
  // whether there is a button to press; without it the warning and the menu remain and the action
  // list is empty. Of these states, only the connected one shows the tracking switch.
  const std::vector<Case> cases = {
      {AgentSetup::unreadableConfig("/x/settings.json"),
       false,
       {"Show File", "Try Again"},
       true,
       false,
       false},
      {AgentSetup::connected(std::nullopt), false, {}, false, true, true},
      {AgentSetup::make(State::notInstalled), false, {"Get Codex"}, false, false, false},
      {AgentSetup::make(State::disconnected), false, {"Connect"}, false, false, false},
      {AgentSetup::make(State::notConnected), false, {"Connect"}, true, false, false},
      {AgentSetup::make(State::codexNeedsApproval), true, {"Approve\u2026"}, true, true, false},
      {AgentSetup::make(State::codexNeedsApproval), false, {}, true, true, false},
      {AgentSetup::make(State::codexHooksOff), true, {"Turn On\u2026"}, true, true, false},
  };
  for (const Case& c : cases) {
    const auto row = makeAgentConnectionRow(AgentKind::codex, c.setup, true, c.codexApp,
                                            QDateTime::currentDateTimeUtc());
    // The status line names the failing case, because the cases share one loop and a failure would
    // otherwise show only the values.
    SCOPED_TRACE(row.status.toStdString());
    EXPECT_EQ(actionNames(row), c.actions);
    EXPECT_EQ(row.warning, c.warning);
    EXPECT_EQ(row.hasMenu, c.hasMenu);
    EXPECT_EQ(row.showsTracking, c.showsTracking);
  }
}

TEST(AgentSettingsRows, PausedTrackingChangesOnlyTheStatusLine) {
  SettingsFixture f;
  f.setups.insert_or_assign(AgentKind::claude, AgentSetup::connected(std::nullopt));
  AgentSettingsModel model(f.services());
  // The tester follows the model's signals for the rest of the test and checks that rows and
  // indexes stay consistent while tracking is switched, which the text comparisons below would not
  // notice.
  QAbstractItemModelTester tester(model.rows());
  // Copied before the change, so the last expectation can show that resuming brings back exactly
  // the same sentence.
  const QString active = rowOf(model, AgentKind::claude).status;

  model.setTracking(QStringLiteral("claude"), false);
  EXPECT_EQ(f.stored(QStringLiteral("claudeEnabled")).toBool(), false);
  const auto& paused = rowOf(model, AgentKind::claude);
  EXPECT_EQ(paused.status, QStringLiteral("Connected. Tracking is paused."));
  EXPECT_FALSE(paused.warning);
  EXPECT_TRUE(paused.hasMenu);
  EXPECT_TRUE(paused.showsTracking);
  EXPECT_FALSE(paused.tracking);

  model.setTracking(QStringLiteral("claude"), true);
  EXPECT_EQ(rowOf(model, AgentKind::claude).status, active);
}

// Three actions run in a row. The failing one sets the error and leaves the row unreadable, the
// succeeding one clears the error and connects, and the last disconnects. Each expectation depends
// on the state left by the action before it, so their order matters.
TEST(AgentSettingsActions, InstallerResultsSetOrClearTheErrorAndRereadTheRows) {
  SettingsFixture f;
  f.setups.insert_or_assign(AgentKind::claude, AgentSetup::unreadableConfig("/x/settings.json"));
  f.installerFailure = HookError::unreadable(QStringLiteral("/x/settings.json"));
  AgentSettingsModel model(f.services());
  // The final count of 2 is one signal for the error being set and one for its being cleared.
  QSignalSpy errors(&model, &AgentSettingsModel::errorChanged);

  model.act(QStringLiteral("claude"), QStringLiteral("tryAgain"));
  EXPECT_EQ(
      model.error(),
      QStringLiteral("Tamberlyn cannot read /x/settings.json. Fix the file, then try again."));
  // Two actions are Show File and Try Again, the pair an unreadable configuration offers; a
  // connected row would have none.
  EXPECT_EQ(rowOf(model, AgentKind::claude).actions.size(), 2u);  // still unreadable
  EXPECT_TRUE(f.calls.empty()) << "no approval refresh after a failure";

  f.installerFailure.reset();
  model.act(QStringLiteral("claude"), QStringLiteral("connect"));
  EXPECT_TRUE(model.error().isEmpty());
  EXPECT_EQ(errors.count(), 2);
  EXPECT_EQ(f.calls, std::vector<QString>{QStringLiteral("refreshCodexApproval")});
  EXPECT_TRUE(rowOf(model, AgentKind::claude).showsTracking);

  model.act(QStringLiteral("claude"), QStringLiteral("disconnect"));
  EXPECT_EQ(actionNames(rowOf(model, AgentKind::claude)), std::vector<QString>{"Connect"});
  // "tryAgain" reaches the installer just as "connect" and "disconnect" do, which makes three
  // calls, the failed one included.
  EXPECT_EQ(f.installerCalls.size(), 3u);
  // Showing the page reads the rows again, and the Codex notice with them.
  f.calls.clear();
  model.pageShown();
  EXPECT_EQ(f.calls, std::vector<QString>{QStringLiteral("refreshCodexApproval")});
}

// Five presses make three calls. An unknown agent ("nobody") and an unknown action ("explode") are
// dropped without a call or an exception, and none of the five reaches the installer.
TEST(AgentSettingsActions, OtherButtonsOpenAndRevealWithoutTouchingTheError) {
  SettingsFixture f;
  AgentSettingsModel model(f.services());
  model.act(QStringLiteral("codex"), QStringLiteral("download"));
  model.act(QStringLiteral("claude"), QStringLiteral("showFile"));
  model.act(QStringLiteral("codex"), QStringLiteral("approve"));
  model.act(QStringLiteral("nobody"), QStringLiteral("connect"));
  model.act(QStringLiteral("claude"), QStringLiteral("explode"));
  // The size is asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(f.calls.size(), 3u);
  EXPECT_TRUE(f.calls[0].startsWith(QStringLiteral("openURL http")));
  EXPECT_EQ(f.calls[1], QStringLiteral("reveal /home/u/.claude/settings.json"));
  EXPECT_EQ(f.calls[2], QStringLiteral("openCodexApproval"));
  EXPECT_TRUE(f.installerCalls.empty());
}

// The picks act as a queue of two. Starting from claude and codex, adding amp drops the oldest,
// claude, and leaves codex and amp.
TEST(AgentSettingsUsage, ChoosingByHandKeepsTheLastTwoPicks) {
  SettingsFixture f;
  AgentSettingsModel model(f.services());
  QAbstractItemModelTester tester(model.usageRows());
  EXPECT_EQ(model.usageMode(), 0);

  model.setUsageMode(1);  // nothing has meters: Claude Code and Codex
  EXPECT_EQ(f.prefs->usageAgents(), (std::vector<AgentKind>{AgentKind::claude, AgentKind::codex}));
  // Only the first 40 characters are compared, so the rest of the footer can be reworded without
  // breaking this test.
  EXPECT_EQ(model.usageFooter().left(40),
            QStringLiteral("The island shows limits for the agents y"));

  model.setUsageChosen(QStringLiteral("amp"), true);
  EXPECT_EQ(f.prefs->usageAgents(), (std::vector<AgentKind>{AgentKind::codex, AgentKind::amp}));
  EXPECT_TRUE(model.usageRows()->rows()[2].chosen);  // Amp
  EXPECT_FALSE(model.usageRows()->rows()[0].chosen);

  // Taking away the last pick leaves an empty list, and the mode then falls back to 0 by itself:
  // choosing by hand with nothing chosen is not a state the page can stay in.
  model.setUsageChosen(QStringLiteral("codex"), false);
  model.setUsageChosen(QStringLiteral("amp"), false);
  EXPECT_TRUE(f.prefs->usageAgents().empty());
  EXPECT_EQ(model.usageMode(), 0);

  EXPECT_EQ(model.usageRows()->rows()[0].text, QStringLiteral("Checking\u2026"));
  EXPECT_EQ(model.usageRows()->rows()[1].text, QStringLiteral("Shows after you use Codex"));
}

// Of three meters only the first two appear. 12.5 rounds up to 13%, and a meter with a text of its
// own shows that text, so "$12.50" appears and not 0%. An empty list gives an empty string.
TEST(AgentSettingsUsage, MeterTextShowsTwoMetersWithRoundedPercentOrText) {
  UsageMeter hours{AgentKind::codex, "5-hour", 12.5, std::nullopt, "normal", std::nullopt};
  UsageMeter spend{AgentKind::codex, "Today", 0, std::nullopt, "", QStringLiteral("$12.50")};
  UsageMeter third{AgentKind::codex, "Weekly", 99, std::nullopt, "normal", std::nullopt};
  EXPECT_EQ(AgentSettingsModel::meterText({hours, spend, third}),
            QStringLiteral("5-hour 13%  \u00B7  Today $12.50"));
  EXPECT_EQ(AgentSettingsModel::meterText({}), QString());
}

// The index is a position in the page's list and the stored value is a number of seconds: index 2
// is 3600 and index 3 is 0. Of the odd times, 500 is 100 away from the 600 of index 1, and 7200
// lies beyond the longest choice and so takes index 2.
TEST(AgentSettingsApprovals, HideFinishedChoicesStoreTheirSeconds) {
  SettingsFixture f;
  AgentSettingsModel model(f.services());
  EXPECT_EQ(model.hideFinishedIndex(), 1);  // the default, 10 minutes
  model.setHideFinishedIndex(3);
  EXPECT_EQ(f.stored(QStringLiteral("hideFinishedAfter")).toDouble(), 0.0);
  model.setHideFinishedIndex(2);
  EXPECT_EQ(f.stored(QStringLiteral("hideFinishedAfter")).toDouble(), 3600.0);
  // A stored time that is none of the choices shows as the nearest, never as an empty field.
  for (const auto& [seconds, index] : {std::pair{420.0, 0}, {500.0, 1}, {7200.0, 2}}) {
    // Written through the preferences and not through the model, which must still find the
    // matching choice for a value it did not set.
    f.prefs->setHideFinishedAfter(seconds);
    EXPECT_EQ(model.hideFinishedIndex(), index) << seconds;
  }
}

TEST(GeneralSettings, ReadOutsFollowTheSliders) {
  // Delays are rounded to whole milliseconds, so 0.0049 s is 4.9 ms and reads "5 ms". Widths are
  // cut off, so 201.9 below reads "201 pt".
  const std::vector<std::pair<double, QString>> delays = {
      {0.05, "50 ms"}, {0.5, "500 ms"}, {0, "0 ms"}, {0.0049, "5 ms"}};
  for (const auto& [seconds, text] : delays) {
    EXPECT_EQ(GeneralSettingsModel::delayText(seconds), text);
  }
  EXPECT_EQ(GeneralSettingsModel::widthText(140), QStringLiteral("140 pt"));
  EXPECT_EQ(GeneralSettingsModel::widthText(201.9), QStringLiteral("201 pt"));

  SettingsFixture f;
  GeneralSettingsModel model(f.services());
  // 201 lies halfway between the steps 200 and 202 and goes up. The hover delay snaps in the same
  // way, from 0.123 to 0.12, and its text is made from the snapped value.
  model.setNotchWidth(201);  // the slider's steps give even widths only
  EXPECT_EQ(f.prefs->fakeNotchWidth(), 202.0);
  model.setHoverDelay(0.123);
  EXPECT_EQ(model.hoverDelayText(), QStringLiteral("120 ms"));
  model.setIslandStyle(0);
  EXPECT_EQ(f.stored(QStringLiteral("islandStyle")).toString(), QStringLiteral("black"));
  model.setIslandStyle(1);
  EXPECT_EQ(f.stored(QStringLiteral("islandStyle")).toString(), QStringLiteral("glass"));
  model.setDisplayChoice(2);
  EXPECT_EQ(f.stored(QStringLiteral("displayChoice")).toString(), QStringLiteral("allDisplays"));
  EXPECT_EQ(model.versionText().left(8), QStringLiteral("Version "));
  EXPECT_FALSE(model.updatesConfigured());
}

// The switch shows what is registered after each change, so a refused change springs back.
TEST(GeneralSettings, LaunchAtLoginShowsWhatIsRegistered) {
  SettingsFixture f;
  GeneralSettingsModel model(f.services());
  QSignalSpy changed(&model, &GeneralSettingsModel::launchAtLoginChanged);
  model.setLaunchAtLogin(true);
  EXPECT_TRUE(model.launchAtLogin());
  EXPECT_TRUE(f.login->enabled);

  // The fake keeps its old state and returns an error, so the model must read the login item again
  // and not trust the value it was asked to set.
  f.login->refuse = true;
  model.setLaunchAtLogin(false);
  EXPECT_TRUE(model.launchAtLogin());
  EXPECT_EQ(changed.count(), 2) << "the refused change is announced so the switch moves back";

  // The flag is changed directly on the fake, so the model hears nothing of it; showing the page
  // is what makes it read the state again.
  f.login->refuse = false;
  f.login->enabled = false;  // changed elsewhere
  model.pageShown();
  EXPECT_FALSE(model.launchAtLogin());
}

TEST(WidgetSettings, SwitchingWidgetsKeepsTheWidgetsOrder) {
  using W = HomeWidget;
  struct Case {
    std::vector<W> stored;
    W widget;
    bool on;
    std::vector<W> expected;
  };
  // Switching on puts the widgets in the fixed order calendar, pullRequests, reminders, whatever
  // order was stored. Switching off removes every copy, so a doubled calendar leaves an empty
  // list, and switching on a widget already there adds no second one.
  const std::vector<Case> cases = {
      {{W::reminders, W::calendar},
       W::pullRequests,
       true,
       {W::calendar, W::pullRequests, W::reminders}},
      {{W::reminders, W::calendar}, W::calendar, false, {W::reminders}},
      {{W::calendar, W::calendar}, W::calendar, false, {}},
      {{W::calendar}, W::calendar, true, {W::calendar}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WidgetSettingsModel::switched(c.stored, c.widget, c.on), c.expected);
  }

  SettingsFixture f;
  WidgetSettingsModel model(f.services());
  // With the last widget off, the empty list is stored as a value of its own, and reading it back
  // must leave the calendar off.
  model.setWidget(QStringLiteral("calendar"), false);
  model.setWidget(QStringLiteral("pullRequests"), false);
  model.setWidget(QStringLiteral("reminders"), false);
  EXPECT_TRUE(f.stored(QStringLiteral("homeWidgets")).toStringList().isEmpty());
  EXPECT_FALSE(model.calendarWidget());
}

TEST(WidgetSettings, AccessIsReadAgainWhileThePageIsShown) {
  SettingsFixture f;
  WidgetSettingsModel model(f.services());
  model.pageShown();
  EXPECT_FALSE(model.calendarAllowed());
  f.calendarAllowed = true;
  // Time passes only through the manual scheduler, so the change is picked up by a poll that falls
  // due within these 1500 ms. After pageHidden() no poll may run: the last answer stays true
  // through another 3000 ms although access is gone.
  f.scheduler.advance(1500);
  EXPECT_TRUE(model.calendarAllowed());
  model.pageHidden();
  f.calendarAllowed = false;
  f.scheduler.advance(3000);
  EXPECT_TRUE(model.calendarAllowed());
  EXPECT_EQ(WidgetSettingsModel::gitHubTextFor(QStringLiteral("ghMissing")),
            QStringLiteral("Install the GitHub CLI: sudo apt install gh"));
}

// The reminders service as the Widgets page sees it: its lists and its reloads.
struct FakeReminders : RemindersPort {
  QList<List> lists_;
  int reloads = 0;
  void start() override {}
  bool authorized() const override { return true; }
  const QList<List>& lists() const override { return lists_; }
  void reload() override { ++reloads; }
  // The lists are stored before the signal goes out, so a listener that calls lists() from its
  // slot already gets the new ones.
  void setLists(QList<List> lists) {
    lists_ = std::move(lists);
    Q_EMIT listsChanged();
  }
};

TEST(WidgetSettings, ReminderListChoiceStoresTheListAndReloadsOncePerChange) {
  SettingsFixture f;
  FakeReminders reminders;
  // The two reminders members are replaced in a copy before the model is built from it. The access
  // answer captures `allowed` by reference, so changing the variable later changes what the model
  // is told.
  SettingsServices services = f.services();
  services.reminders = &reminders;
  bool allowed = false;
  services.remindersAllowed = [&] { return allowed; };
  WidgetSettingsModel model(services);
  EXPECT_FALSE(model.showsReminderLists()) << "no access, no lists";

  allowed = true;
  model.pageShown();
  EXPECT_FALSE(model.showsReminderLists()) << "access, but no list yet";
  // No pageShown() follows: the lists must appear through listsChanged alone.
  reminders.setLists({{"home", "Home", QColor("#34c759")}, {"work", "Work", QColor("#ff9500")}});
  EXPECT_TRUE(model.showsReminderLists());
  EXPECT_EQ(model.reminderListTitles(), (QStringList{"All lists", "Home", "Work"}));
  EXPECT_EQ(model.reminderListChoice(), 0);

  // Choice 0 is "All lists", so a list sits one place further down than in the service: choice 2
  // is the second list, "work". Choosing 0 again stores an empty identifier.
  model.chooseReminderList(2);
  EXPECT_EQ(f.prefs->remindersListID(), "work");
  EXPECT_EQ(model.reminderListChoice(), 2);
  EXPECT_EQ(reminders.reloads, 1);
  model.chooseReminderList(2);  // already chosen: nothing new
  EXPECT_EQ(reminders.reloads, 1);
  model.chooseReminderList(0);
  EXPECT_EQ(f.stored(QStringLiteral("remindersListID")).toString(), "");
  EXPECT_EQ(reminders.reloads, 2);

  // A stored list that is gone stays stored and matches no choice.
  f.prefs->setRemindersListID(QStringLiteral("gone"));
  EXPECT_EQ(model.reminderListChoice(), -1);
  EXPECT_EQ(f.prefs->remindersListID(), "gone");
}

TEST(MediaSettings, ServicesFollowEachChangeMadeOnThePage) {
  SettingsFixture f;
  MediaSettingsModel model(f.services());
  model.setNowPlayingEnabled(true);  // unchanged: nothing
  model.setNowPlayingEnabled(false);
  model.setHudEnabled(false);
  model.setHudEnabled(false);
  // Five settings calls ask for two services. Repeating a value asks for nothing, and switching
  // the island display off goes through the same "startKeyTap" as a change of key access does.
  EXPECT_EQ(f.calls, (std::vector<QString>{"refreshNowPlaying", "startKeyTap"}));
  EXPECT_FALSE(f.stored(QStringLiteral("nowPlayingEnabled")).toBool());

  model.preview(QStringLiteral("done"));
  model.preview(QStringLiteral("needsYou"));
  // Each preview adds one call to the two above, which makes four.
  EXPECT_EQ(f.calls.size(), 4u);
  // Volumes above the range are stored as its upper end, 1.0.
  model.setSoundVolume(1.4);
  EXPECT_EQ(f.stored(QStringLiteral("soundVolume")).toDouble(), 1.0);
}

TEST(MediaSettings, KeyAccessPollRestartsTheTapsOncePerChange) {
  SettingsFixture f;
  MediaSettingsModel model(f.services());
  model.hudShown();
  EXPECT_EQ(model.keyAccessText(), QStringLiteral("Not available on Wayland"));
  f.scheduler.advance(1500);
  EXPECT_TRUE(f.calls.empty());

  f.mayGrabKeys = true;
  // Two polls run with access given but only the first finds a change, so the taps restart once.
  // Losing access below is a change as well and restarts them a second time.
  f.scheduler.advance(1500);
  f.scheduler.advance(1500);
  EXPECT_EQ(f.calls, std::vector<QString>{"startKeyTap"});
  EXPECT_EQ(model.keyAccessText(), QStringLiteral("Allowed"));

  f.mayGrabKeys = false;
  f.scheduler.advance(1500);
  EXPECT_EQ(f.calls.size(), 2u);
  model.hudHidden();
  EXPECT_FALSE(model.isPolling());
}

TEST(SystemSettings, LockScreenSwitchOnlyWhereTheSpaceExists) {
  SettingsFixture f;
  f.prefs->setLockScreenEnabled(true);
  SystemSettingsModel unavailable(f.services());
  EXPECT_FALSE(unavailable.lockScreenAvailable());
  // Where the lock screen is not available the setter is ignored, so the preference stored above
  // stays true. The second model, built once the fake reports the space, accepts the same call and
  // stores false.
  unavailable.setLockScreenEnabled(false);
  EXPECT_TRUE(unavailable.lockScreenEnabled()) << "the stored value stays, greyed";
  EXPECT_TRUE(unavailable.lockScreenFooter().contains(QStringLiteral("Not available here")));

  f.lockScreen = true;
  SystemSettingsModel available(f.services());
  available.setLockScreenEnabled(false);
  EXPECT_FALSE(f.stored(QStringLiteral("lockScreenEnabled")).toBool());

  available.setShelfEnabled(false);
  EXPECT_FALSE(f.stored(QStringLiteral("shelfEnabled")).toBool());
}

TEST(SettingsWindow, PagesAreShownAnewAndPollOnlyWhileOnScreen) {
  SettingsFixture f;
  SettingsNavigation& navigation = SettingsNavigation::shared();
  // The navigation is shared by the whole process, so the test first clears what an earlier test
  // may have left, and sets the general page again at its end. With no page set the window shows
  // General.
  navigation.setPage(std::nullopt);
  SettingsWindowModel model(f.services(), navigation);
  EXPECT_EQ(model.shownPage(), QStringLiteral("general"));
  EXPECT_EQ(model.pageTitle(), QStringLiteral("General"));
  EXPECT_EQ(model.pages().size(), 8);

  QSignalSpy pageChanged(&model, &SettingsWindowModel::pageChanged);
  model.setPage(QStringLiteral("hud"));
  // Polling needs both the page to be chosen and the window to be visible; either one alone leaves
  // the timer off.
  EXPECT_FALSE(model.media()->isPolling()) << "the window is hidden";
  model.setWindowVisible(true);
  EXPECT_TRUE(model.media()->isPolling());
  // Choosing the page already shown is not a change, so the count stays at the one signal from the
  // first choice.
  model.setPage(QStringLiteral("hud"));
  EXPECT_EQ(pageChanged.count(), 1);

  f.installerFailure = HookError::fileSystem(QStringLiteral("/x"), QStringLiteral("disk full"));
  model.setPage(QStringLiteral("agents"));
  EXPECT_FALSE(model.media()->isPolling());
  model.agents()->act(QStringLiteral("claude"), QStringLiteral("connect"));
  EXPECT_FALSE(model.agents()->error().isEmpty());
  // Another page has to come between, because choosing "agents" while it is shown would not open
  // it again and the error would stay.
  model.setPage(QStringLiteral("about"));
  model.setPage(QStringLiteral("agents"));
  EXPECT_TRUE(model.agents()->error().isEmpty()) << "a page opened again starts afresh";

  model.setPage(QStringLiteral("widgets"));
  EXPECT_TRUE(model.widgets()->isPolling());
  model.setWindowVisible(false);
  EXPECT_FALSE(model.widgets()->isPolling());
  navigation.setPage(SettingsPage::general);
}
