// What the Agents, Limits and Permissions steps list, and what their buttons do.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <cstdio>

#include "GuideFixture.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Onboarding/AgentsStepModel.h"
#include "Onboarding/LimitsStepModel.h"
#include "Onboarding/PermissionsStepModel.h"
#include "Widgets/PullRequestService.h"

namespace {

using State = AgentSetup::State;
using Status = SetupRowData::Status;

// A fixed moment passed to the Agents rows and to the model's clock, so no expectation depends on
// when the test runs.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// Keeps the rows' order, so one comparison checks both which rows are listed and in what sequence.
// The tests below index rows by position and rely on that sequence.
QStringList keys(const std::vector<SetupRowData>& rows) {
  QStringList list;
  for (const auto& row : rows) list << row.key;
  return list;
}

// Collects the titles the user reads. They are not the identifiers that act() takes: the button
// titled "Connect" is pressed as "connect".
QStringList buttonTitles(const SetupRowData& row) {
  QStringList list;
  for (const auto& button : row.buttons) list << button.title;
  return list;
}

TEST(AgentsStepRows, ListClaudeAndCodexAlwaysAndOthersWhenInstalled) {
  const auto none = [](AgentKind) { return false; };
  // The empty first argument stands for the time before any setup was read. With nothing reported
  // as installed either, claude and codex must still be listed.
  auto rows = AgentsStepModel::buildRows({}, none, false, kNow);
  EXPECT_EQ(keys(rows), QStringList({"claude", "codex"}));
  // Before the first refresh every row is not connected.
  EXPECT_EQ(rows[0].status, Status::attention);
  EXPECT_EQ(rows[0].statusText, "Not connected");
  EXPECT_EQ(buttonTitles(rows[0]), QStringList{"Connect"});
  EXPECT_EQ(rows[0].iconSize, 22);

  // Reports just two further agents as installed. Their rows must come after the fixed pair, which
  // stays at indexes 0 and 1.
  const auto some = [](AgentKind kind) {
    return kind == AgentKind::opencode || kind == AgentKind::copilot;
  };
  rows = AgentsStepModel::buildRows({}, some, false, kNow);
  EXPECT_EQ(keys(rows), QStringList({"claude", "codex", "opencode", "copilot"}));
}

TEST(AgentsStepRows, ShowEachStateWithItsButtonsAndInstructions) {
  // One Codex setup and the row expected for it. `codexApp` is an input, not an expectation: it
  // tells buildRows whether the Codex app is there, and `instructions` is only the number of
  // steps.
  struct Case {
    AgentSetup setup;
    bool codexApp;
    Status status;
    QString text;
    QStringList buttons;
    size_t instructions;
  };
  // The approval and hooks-off states appear twice because the app changes the way out. Needing
  // approval without the app gives 2 steps, no button and a text that names the terminal; with the
  // app it gives a settings button and 4 steps. The unreadable file is given as /x/hooks.json, but
  // the row's text shows only hooks.json.
  const std::vector<Case> cases = {
      {AgentSetup::connected(std::nullopt),
       false,
       Status::done,
       "Connected. Start a session to test it.",
       {},
       0},
      {AgentSetup::make(State::notInstalled),
       false,
       Status::unavailable,
       "Not installed",
       {"Get Codex"},
       0},
      {AgentSetup::make(State::disconnected),
       false,
       Status::pending,
       "Disconnected",
       {"Connect"},
       0},
      {AgentSetup::unreadableConfig("/x/hooks.json"),
       false,
       Status::attention,
       "Cannot read hooks.json",
       {"Show File", "Try Again"},
       2},
      {AgentSetup::make(State::codexNeedsApproval),
       false,
       Status::attention,
       "Needs your approval. Run codex in a terminal.",
       {},
       2},
      {AgentSetup::make(State::codexNeedsApproval),
       true,
       Status::attention,
       "Needs your approval in Codex",
       {"Open Codex Settings"},
       4},
      {AgentSetup::make(State::codexHooksOff),
       false,
       Status::attention,
       "Turned off in Codex. Type /hooks in codex.",
       {},
       2},
      {AgentSetup::make(State::codexHooksOff),
       true,
       Status::attention,
       "Turned off in Codex",
       {"Open Codex Settings"},
       3},
  };
  for (const Case& c : cases) {
    const auto rows = AgentsStepModel::buildRows(
        {{AgentKind::codex, c.setup}}, [](AgentKind) { return false; }, c.codexApp, kNow);
    // Codex is at index 1 because claude is listed first even though the setups passed in hold no
    // entry for it.
    const SetupRowData& row = rows[1];
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.statusText, c.text);
    EXPECT_EQ(buttonTitles(row), c.buttons);
    EXPECT_EQ(row.instructions.size(), c.instructions);
  }
  // Awaiting approval without the app: the first step carries the "codex" command.
  const auto rows = AgentsStepModel::buildRows(
      {{AgentKind::codex, AgentSetup::make(State::codexNeedsApproval)}},
      [](AgentKind) { return false; }, false, kNow);
  EXPECT_EQ(rows[1].instructions[0].command, QString("codex"));
  // The second step is text alone, so its command must be unset.
  EXPECT_FALSE(rows[1].instructions[1].command);

  // A valid file that holds a number too large to keep is not sent to fix a JSON error.
  const auto tooLarge = AgentsStepModel::buildRows(
      {{AgentKind::codex, AgentSetup::unreadableConfig("/x/hooks.json", true)}},
      [](AgentKind) { return false; }, false, kNow);
  // The extra `true` given to unreadableConfig is the only difference from the "Cannot read
  // hooks.json" case above, and it changes both the status text and the first step.
  EXPECT_EQ(tooLarge[1].statusText, "Number too large in hooks.json");
  EXPECT_EQ(tooLarge[1].instructions[0].text,
            "Click **Show File** and change the number in it that is too large to keep exactly.");
}

TEST(AgentsStepModel, ConnectShowsTheFailureUntilAnAttemptWorksAndRefreshes) {
  GuideFixture f;
  SetupStatus status(f.sources());
  // The outcome of the next connect attempt: an error to fail with, or nothing for success. The
  // connect action captures it by reference, so the test can switch the outcome between two
  // attempts on the same model.
  std::optional<HookError> next = HookError::unreadable("/home/u/.claude/settings.json");
  QList<QUrl> opened;
  AgentsStepModel::Actions actions;
  actions.isInstalled = [](AgentKind) { return false; };
  actions.codexAppInstalled = [] { return false; };
  // A successful attempt also stores the connected setup in the fixture, so the refresh that
  // follows has something new to read. A failed one leaves the setups as they were and returns the
  // error.
  actions.connect = [&](AgentKind kind) {
    if (!next) f.setups.insert_or_assign(kind, AgentSetup::connected(std::nullopt));
    return next;
  };
  // Links and revealed files are only recorded, in separate lists, so the test can tell which of
  // the two actions a button used and nothing opens on the desktop.
  actions.openUrl = [&](const QUrl& url) { opened << url; };
  QStringList revealed;
  actions.revealFile = [&](const QString& path) { revealed << path; };
  actions.now = [] { return kNow; };
  AgentsStepModel model(status, actions);
  // Qt's tester watches the row model's signals and structure through the steps below and aborts
  // the run at the first inconsistency. It is declared after the model so that it is destroyed
  // before it.
  QAbstractItemModelTester tester(model.rows(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);

  model.act("claude", "connect");
  EXPECT_EQ(model.error(),
            "Tamberlyn cannot read /home/u/.claude/settings.json. Fix the file, then try again.");
  EXPECT_EQ(f.codexRefreshes, 1);  // the status was refreshed

  // From here the connect action succeeds. The same row is pressed again to show that success
  // clears the earlier error and that the refreshed row loses its buttons.
  next.reset();
  model.act("claude", "connect");
  EXPECT_EQ(model.error(), "");
  EXPECT_EQ(model.rows()->row("claude")->statusText, "Connected. Start a session to test it.");
  EXPECT_TRUE(model.rows()->row("claude")->buttons.empty());

  model.act("codex", "download");
  // An assertion rather than an expectation, since the next line reads the first element.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].scheme(), "https");
  // "Show File" has the file manager select the file itself, not open its folder.
  model.act("claude", "showFile");
  EXPECT_EQ(revealed, QStringList{HookInstaller::integration(AgentKind::claude).file});
  // Still the one link from "download": revealing a file must not go through openUrl. The claude
  // row shows no buttons by now, yet act() still answers "showFile" for it.
  EXPECT_EQ(opened.size(), 1);
  model.act("nobody", "connect");  // an unknown agent changes nothing
  // The two connect attempts on claude, one failed and one successful, account for both refreshes.
  // Downloading, showing a file and the unknown agent must add none.
  EXPECT_EQ(f.codexRefreshes, 2);
}

TEST(LimitsStepModel, SummaryKeepsTwoMetersAndRoundsHalvesUp) {
  // Builds a meter with only a label and a percentage, the two values the summary is checked on.
  const auto meter = [](QString label, double percent) {
    UsageMeter m;
    m.label = std::move(label);
    m.percent = percent;
    return m;
  };
  EXPECT_EQ(LimitsStepModel::summary({}), "");
  EXPECT_EQ(LimitsStepModel::summary({meter("5-hour", 42.6)}), "5-hour 43%");
  // 49.5 becomes 50 and 12.4 becomes 12. The third meter is dropped although its 90% is the
  // highest, so the cut goes by position and not by usage.
  EXPECT_EQ(
      LimitsStepModel::summary({meter("5-hour", 49.5), meter("Weekly", 12.4), meter("Opus", 90)}),
      "5-hour 50% · Weekly 12%");
}

TEST(LimitsStepModel, RowsFollowTheClaudeState) {
  // `checkAgain` says whether the Claude row has any button at all; the button's title is not
  // compared.
  struct Case {
    ClaudeUsageState state;
    Status status;
    QString text;
    bool checkAgain;
    size_t instructions;
  };
  // With the usage arguments left empty, a live state is done but has no text. Of the three
  // problem states, "unavailable" has a button but no steps, while the other two list three steps.
  const std::vector<Case> cases = {
      {ClaudeUsageState::checking, Status::pending, "Checking…", false, 0},
      {ClaudeUsageState::live, Status::done, "", false, 0},
      {ClaudeUsageState::cliNotFound, Status::attention, "Claude Code is not installed", true, 3},
      {ClaudeUsageState::notSignedIn, Status::attention, "Claude Code is not signed in", true, 3},
      {ClaudeUsageState::unavailable, Status::attention, "Cannot read limits now", true, 0},
  };
  for (const Case& c : cases) {
    const auto rows = LimitsStepModel::buildRows(c.state, {}, {}, State::notInstalled);
    // The order is the reverse of the Agents step: codex is at 0 and claude at 1. The check stops
    // the test on a mismatch because the lines below index both rows.
    ASSERT_EQ(keys(rows), QStringList({"codex", "claude"}));
    // The Codex text must stay the same while the Claude state varies.
    EXPECT_EQ(rows[0].statusText, "Shows after you use Codex");
    EXPECT_EQ(rows[1].status, c.status);
    EXPECT_EQ(rows[1].statusText, c.text);
    EXPECT_EQ(!rows[1].buttons.empty(), c.checkAgain);
    EXPECT_EQ(rows[1].instructions.size(), c.instructions);
  }
  // The last argument is the agent's setup state. With notInstalled the row speaks of Claude Code
  // itself; the loop below repeats the call with three other states and expects the wording to
  // narrow to the command.
  const auto notFound =
      LimitsStepModel::buildRows(ClaudeUsageState::cliNotFound, {}, {}, State::notInstalled);
  EXPECT_EQ(notFound[1].instructions[0].command,
            QString("curl -fsSL https://claude.ai/install.sh | bash"));
  EXPECT_TRUE(notFound[1].detailText.contains("Install Claude Code"));
  // Claude Code found otherwise (its folder, hooks or sessions): only its program is missing,
  // and that is all the row asks for.
  for (State found : {State::connected, State::notConnected, State::disconnected}) {
    const auto rows = LimitsStepModel::buildRows(ClaudeUsageState::cliNotFound, {}, {}, found);
    EXPECT_EQ(rows[1].statusText, "The claude command was not found");
    EXPECT_FALSE(rows[1].detailText.contains("Install Claude Code"));
    EXPECT_TRUE(rows[1].detailText.contains("the claude command"));
    ASSERT_EQ(rows[1].instructions.size(), 3u);
    EXPECT_EQ(rows[1].instructions[0].text, "Open a **terminal** and install the claude command:");
    // Only the wording depends on how the agent was found. The install command must be the same as
    // in the notInstalled row.
    EXPECT_EQ(rows[1].instructions[0].command, notFound[1].instructions[0].command);
  }
}

TEST(PermissionsStepRows, ShowWhatTheDesktopOffers) {
  using Bluetooth = SetupStatus::Bluetooth;
  // Untouched readings describe a desktop that has reported nothing yet: keyboard keys are
  // unavailable, the calendar does not answer, and Bluetooth and GitHub are still being checked.
  PermissionsStepModel::Readings readings;
  auto rows = PermissionsStepModel::buildRows(readings);
  EXPECT_EQ(keys(rows),
            QStringList({"keyboard", "calendar", "reminders", "players", "bluetooth", "github"}));
  EXPECT_EQ(rows[0].statusText, "Not available on Wayland");
  EXPECT_EQ(rows[1].status, Status::attention);
  EXPECT_EQ(rows[1].statusText, "The calendar service is not answering");
  EXPECT_EQ(buttonTitles(rows[1]), QStringList{"Try Again"});
  EXPECT_EQ(rows[3].status, Status::done);
  EXPECT_EQ(rows[4].statusText, "Checking…");
  EXPECT_EQ(rows[5].statusText, "Checking…");
  EXPECT_TRUE(rows[5].instructions.empty());

  readings.keyboardKeys = true;
  readings.calendar = {CalendarAccess::State::available, {}};
  // Reminders get a different state from the calendar here, which shows that the two rows are read
  // separately.
  readings.reminders = {CalendarAccess::State::noLists, {}};
  readings.bluetooth = Bluetooth::missing;
  readings.github = PullRequestsPort::State::ghMissing;
  rows = PermissionsStepModel::buildRows(readings);
  EXPECT_EQ(rows[0].statusText, "Allowed");
  EXPECT_EQ(rows[1].statusText, "Allowed");
  EXPECT_TRUE(rows[1].buttons.empty());
  EXPECT_EQ(rows[2].statusText, "No reminder lists found");
  EXPECT_EQ(rows[4].status, Status::unavailable);
  // A missing gh needs two steps in this order: install the program, then sign in with it.
  ASSERT_EQ(rows[5].instructions.size(), 2u);
  EXPECT_EQ(rows[5].instructions[0].command, QString("sudo apt install gh"));
  EXPECT_EQ(rows[5].instructions[1].command, QString("gh auth login"));

  readings.github = PullRequestsPort::State::signedOut;
  rows = PermissionsStepModel::buildRows(readings);
  // When signed out, gh is already there, so one step remains of the two above.
  ASSERT_EQ(rows[5].instructions.size(), 1u);
  // A failed fetch asks for attention.
  readings.github = PullRequestsPort::State::failed;
  EXPECT_EQ(PermissionsStepModel::buildRows(readings)[5].status, Status::attention);
}

// The music row shows the icon of the desktop's default player of audio files, as its
// desktop entry names it, and the symbol when there is none; the lists are read as the
// desktop reads them, the user's before the system's and a desktop's own before the plain one.
TEST(PermissionsStepRows, TheMusicRowShowsTheDefaultPlayersOwnIcon) {
  TempDir dir;
  const std::string root = dir.path();
  const std::string icon = root + "/icons/a.png";
  // QImage::save makes no folders, so an empty file is written first and the image is then saved
  // over it.
  QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(dir.write("icons/a.png", "")));
  // This entry names its icon by full path, while b.desktop below gives a bare name that has to be
  // found in system/pixmaps. Both forms must count as having an icon.
  dir.write("data/applications/a.desktop", "[Desktop Entry]\nType=Application\nIcon=" + icon);
  dir.write("system/applications/b.desktop", "[Desktop Entry]\nName=B, the player\nIcon=b\n");
  QImage(8, 8, QImage::Format_RGB32)
      .save(QString::fromStdString(dir.write("system/pixmaps/b.png", "")));
  dir.write("system/applications/plain.desktop", "[Desktop Entry]\nName=No icon\n");
  // The hidden entry has a usable icon on purpose: if it is passed over, the reason can only be
  // Hidden=true.
  dir.write("system/applications/gone.desktop", "[Desktop Entry]\nHidden=true\nIcon=" + icon);
  // This cache is what makes b.desktop the answer when no list names a default. The entry
  // a.desktop is not in it, so it can win only through a list.
  dir.write("system/applications/mimeinfo.cache", "[MIME Cache]\naudio/mpeg=b.desktop;\n");
  // These variables point the lookup at the temporary tree, so the lists of the machine running
  // the test cannot decide the result. The desktop name ending in GNOME is what brings
  // gnome-mimeapps.list into play.
  ScopedEnv configHome("XDG_CONFIG_HOME", root + "/config");
  ScopedEnv configDirs("XDG_CONFIG_DIRS", root + "/xdg");
  ScopedEnv dataHome("XDG_DATA_HOME", root + "/data");
  ScopedEnv dataDirs("XDG_DATA_DIRS", root + "/system");
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> lists;  // file, contents
    // The expected desktop entry name, or empty when the symbol has to be shown instead.
    QString player;
  };
  const auto defaults = [](const std::string& entries) {
    return "[Default Applications]\naudio/mpeg=" + entries + "\n";
  };
  // A default that is not installed or is hidden is skipped: "missing.desktop;b.desktop;" gives
  // b.desktop, and gone.desktop falls through to the cache's b.desktop. A default that exists
  // without an icon ends the search instead, so plain.desktop gives an empty name and not
  // b.desktop. An added association loses to a default even when its file ranks higher, as the
  // user's list does over the one in xdg.
  const std::vector<Case> cases = {
      {"onlyThePlayersThatDeclareTheType", {}, "b.desktop"},
      {"theSystemsDefault", {{"system/applications/mimeapps.list", defaults("a.desktop")}},
       "a.desktop"},
      {"theFirstInstalledOfTheUsersDefaults",
       {{"config/mimeapps.list", defaults("missing.desktop;b.desktop;")},
        {"system/applications/mimeapps.list", defaults("a.desktop")}},
       "b.desktop"},
      {"theDesktopsOwnListFirst",
       {{"config/gnome-mimeapps.list", defaults("a.desktop")},
        {"config/mimeapps.list", defaults("b.desktop")}},
       "a.desktop"},
      {"anAddedAssociationAfterEveryDefault",
       {{"config/mimeapps.list", "[Added Associations]\naudio/mpeg=a.desktop;\n"},
        {"xdg/mimeapps.list", defaults("b.desktop")}},
       "b.desktop"},
      {"aDefaultWithoutAnIcon", {{"config/mimeapps.list", defaults("plain.desktop")}}, ""},
      {"aHiddenDefaultIsNone", {{"config/mimeapps.list", defaults("gone.desktop")}}, "b.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [file, contents] : c.lists) dir.write(file, contents);
    EXPECT_EQ(PermissionsStepModel::musicPlayerIcon(), c.player);
    // A list left behind would leak into later cases. If the system's list naming a.desktop
    // stayed, the hidden default in the last case would fall back to a.desktop instead of
    // b.desktop.
    for (const auto& [file, contents] : c.lists) std::remove(dir.file(file).c_str());
  }

  GuideFixture f;
  f.musicPlayer = "a.desktop";
  SetupStatus status(f.sources());
  PermissionsStepModel model(status);
  EXPECT_EQ(model.rows()->row("players")->appIcon, "a.desktop");
  // The symbol is filled in even while the row has a player's icon, so it is there when the icon
  // goes.
  EXPECT_EQ(model.rows()->row("players")->symbol, "music.note");
  // A player removed while the guide is open: the symbol from the next refresh on.
  f.musicPlayer.clear();
  status.refresh();
  EXPECT_EQ(model.rows()->row("players")->appIcon, "");
}

// GNOME on Wayland: a row after the keyboard keys says whether the card keys reach the island
// over Wayland windows, with a button and the command while they do not.
TEST(PermissionsStepRows, TheWaylandKeysRowFollowsGnomesSetting) {
  using State = XWaylandKeyboardGrabs::State;
  PermissionsStepModel::Readings readings;
  readings.keyboardKeys = true;
  // Left at its default, the Wayland reading adds no row at all, rather than one that says it is
  // unavailable.
  EXPECT_FALSE(keys(PermissionsStepModel::buildRows(readings)).contains("waylandKeys"));

  readings.waylandKeys = State::off;
  auto rows = PermissionsStepModel::buildRows(readings);
  // The new row takes index 1, which belongs to the calendar in the readings without it. Code that
  // finds rows by number has to allow for the shift.
  ASSERT_EQ(keys(rows).indexOf("waylandKeys"), 1);
  EXPECT_EQ(rows[1].status, Status::pending);
  EXPECT_EQ(buttonTitles(rows[1]), QStringList{"Turn On"});
  ASSERT_EQ(rows[1].instructions.size(), 1u);
  EXPECT_EQ(rows[1].instructions[0].command,
            QString("gsettings set org.gnome.mutter.wayland xwayland-allow-grabs true"));

  readings.waylandKeys = State::on;
  rows = PermissionsStepModel::buildRows(readings);
  EXPECT_EQ(rows[1].statusText, "Allowed");
  EXPECT_TRUE(rows[1].buttons.empty());
  EXPECT_TRUE(rows[1].instructions.empty());
}

// The GitHub row shows the pull-request service's state as each of its fetches ends, with no
// refresh of the guide: a GitHub that cannot be reached asks for no sign-in, so the guide and
// the widget agree.
TEST(PermissionsStepModel, TheGitHubRowFollowsThePullRequestService) {
  TempDir dir;
  // The service asks for the tool's path through a lambda that captures this variable by
  // reference, so assigning it changes which program a later fetch finds.
  QString tool;
  GuideFixture f;
  PullRequestService service(PullRequestService::Options{
      .clock = &f.clock, .scheduler = &f.scheduler, .findGH = [&tool] { return tool; }});
  // The fixture's sources are copied and only the GitHub one is replaced, so the row follows a
  // real service while the rest stays with the fixture.
  SetupStatus::Sources sources = f.sources();
  sources.github = &service;
  SetupStatus status(sources);
  PermissionsStepModel model(status);
  EXPECT_EQ(model.rows()->row("github")->statusText, "Checking…");

  using Fetched = PullRequestsPort::State;
  struct Case {
    const char* tool;  // the script's body; none for no tool
    Fetched fetched;
    Status status;
    const char* text;
    size_t instructions;
  };
  // The first three scripts or their absence cover the ways a fetch can fall short, and the last
  // one succeeds. Neighbouring cases must expect different fetch states: the wait below would
  // otherwise end at once on the state left by the case before.
  const Case cases[] = {
      {"echo 'error connecting to api.github.com' >&2\nexit 1\n", Fetched::failed,
       Status::attention, "Cannot connect to GitHub now", 0},
      {"echo 'To get started with GitHub CLI, please run:  gh auth login' >&2\nexit 4\n",
       Fetched::signedOut, Status::pending, "Optional. Shows your pull requests.", 1},
      {nullptr, Fetched::ghMissing, Status::pending, "Optional. Shows your pull requests.", 2},
      {"echo '{\"data\":{}}'\n", Fetched::ready, Status::done, "Signed in with gh", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each script gets its own file name, gh0 to gh2. The case without a script sets an empty
    // path, which the service must report as a missing gh.
    tool = c.tool ? QString::fromStdString(dir.writeProgram("gh" + std::to_string(n++), c.tool))
                  : QString();
    service.refresh(true);
    // The fetch runs a program, so its result arrives only while the event loop turns.
    ASSERT_TRUE(waitUntil([&] { return service.state() == c.fetched; }, 30000));
    // The row is looked up anew for each case and read as soon as the service's state has changed,
    // so the model must have updated by then.
    const SetupRowData* row = model.rows()->row("github");
    EXPECT_EQ(row->status, c.status);
    EXPECT_EQ(row->statusText, c.text);
    EXPECT_EQ(row->instructions.size(), c.instructions);
  }
}

TEST(PermissionsStepModel, TryAgainAsksTheCalendarStoreAndShowsTheAnswer) {
  GuideFixture f;
  SetupStatus status(f.sources());
  PermissionsStepModel model(status);
  QAbstractItemModelTester tester(model.rows(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The answer changes after the model was built, so the row can show it only once the store has
  // been asked again.
  f.calendar.eventsAccess = {CalendarAccess::State::available, {}};
  model.act("calendar", "tryAgain");
  EXPECT_EQ(f.calendar.retries, 1);
  EXPECT_EQ(model.rows()->row("calendar")->statusText, "Allowed");
  model.act("github", "tryAgain");
  // The same button identifier on another row must not reach the calendar store, so the count
  // stays at 1.
  EXPECT_EQ(f.calendar.retries, 1);
}

}  // namespace
