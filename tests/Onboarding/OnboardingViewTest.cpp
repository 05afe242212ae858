// What the setup guide's window draws on each step and for every state of the permission
// rows, rendered offscreen. TAMBERLYN_KEEP_GRABS=<folder> keeps the images.
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "GuideFixture.h"
#include "Harness/EventLoopWait.h"
#include "Harness/KeyboardGrabSetting.h"
#include "Harness/PrivateBus.h"
#include "Harness/QStringPrinters.h"
#include "Harness/StyleCheck.h"
#include "Harness/TempDir.h"
#include "Harness/ViewGrab.h"
#include "Platform/DebugNotification.h"

namespace {

const QColor kAccent("#0a84ff");
const QColor kGreen("#30d158");
const QColor kOrange("#ff9f0a");

void keep(const QImage& image, const QString& name) {
  ImageCheck::keepGrab(image, QStringLiteral("guide-") + name);
}

// Delegates made by a Repeater are found through the item tree, not the object tree.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

class GuideView {
 public:
  explicit GuideView(GuideFixture& fixture, QSize size = {620, 600})
      : scene_("import QtQuick\nimport Tamberlyn\nOnboardingView {}\n", size) {
    SetupGuide::Services services;
    services.status = fixture.sources();
    services.agentActions.isInstalled = [](AgentKind kind) { return kind == AgentKind::gemini; };
    services.agentActions.codexAppInstalled = [] { return false; };
    services.agentActions.now = [] { return QDateTime::fromSecsSinceEpoch(1'800'000'000); };
    guide_ = std::make_unique<SetupGuide>(std::move(services));
    guide_->status().refresh();
    if (scene_.isReady()) scene_.root()->setProperty("guide", QVariant::fromValue(guide_.get()));
  }

  SetupGuide& guide() { return *guide_; }
  ViewScene& scene() { return scene_; }

  // The rectangle of the item with this objectName, in the window; empty when not shown.
  QRect rectOf(const QString& name) const {
    QQuickItem* item = findItem(scene_.root(), name);
    if (!item || !item->isVisible()) return {};
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
  }

 private:
  std::unique_ptr<SetupGuide> guide_;
  ViewScene scene_;
};

// Every step draws its page, the wide dot at its own place, and the accent-filled primary
// button at the bottom right; Back and Skip show where they belong; every control is one of
// the application's own, none in a style's plain look.
TEST(OnboardingView, DrawsEveryStep) {
  GuideFixture fixture;
  fixture.setups.emplace(AgentKind::claude, AgentSetup::connected(std::nullopt));
  fixture.setups.emplace(AgentKind::codex, AgentSetup::make(AgentSetup::State::codexNeedsApproval));
  fixture.setups.emplace(AgentKind::gemini,
                         AgentSetup::unreadableConfig("/h/.gemini/settings.json"));
  GuideView view(fixture);
  ASSERT_TRUE(view.scene().isReady()) << view.scene().errors().toStdString();
  const char* names[] = {"welcome", "agents", "limits", "permissions", "done"};
  QImage previous;
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(names[step]);
    view.guide().go(step);
    const QImage image = view.scene().grabSettled();
    keep(image, names[step]);
    ASSERT_EQ(image.size(), QSize(620, 600));
    EXPECT_FALSE(ImageCheck::similar(image, previous));

    const QRect primary = view.rectOf("primaryButton");
    ASSERT_FALSE(primary.isEmpty());
    EXPECT_GT(primary.left(), 400);
    EXPECT_GT(primary.top(), 520);
    EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, primary.topLeft() + QPoint(4, 12)),
                                  kAccent, 12));
    EXPECT_EQ(view.rectOf("backButton").isEmpty(), step == 0);
    EXPECT_EQ(view.rectOf("skipButton").isEmpty(), step == 0 || step == 4);
    EXPECT_EQ(defaultStyledControls(view.scene().root()), QStringList());
    // Welcome and Done lay their content out in the middle of the page, 48 points in from
    // either side of the window.
    if (step == 0 || step == 4) {
      const QRect centred = view.rectOf("centredStep");
      EXPECT_EQ(centred.left(), 48);
      EXPECT_EQ(620 - 1 - centred.right(), 48);
    }

    // The dots: five, 6 apart; the wide one (18) at the step's place.
    const int dotsLeft = (620 - (18 + 4 * 6 + 4 * 6)) / 2;
    const int wideCentre = dotsLeft + step * 12 + 9;
    EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, {wideCentre, 25}), Qt::white, 20))
        << wideCentre;
    previous = image;
  }
}

// A long step's rows fade out above the footer instead of being cut there, and once the page
// has scrolled they pass under a hairline below the progress dots.
// The debugging hook on the session bus (a private one here): an integer from 0 to 4 shows
// that step at once, without the sliding change; 5, -1, the text "3", a fraction, two numbers
// or none change nothing.
TEST(OnboardingView, TheStepNotificationOnTheBusShowsAStepAtOnce) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  GuideFixture fixture;
  GuideView view(fixture);
  ASSERT_TRUE(view.scene().isReady()) << view.scene().errors().toStdString();
  DebugNotification hook(bus.connection("guide"),
                         QString::fromLatin1(SetupGuide::kStepNotification));
  ASSERT_TRUE(hook.isListening());
  QObject::connect(&hook, &DebugNotification::posted, &view.guide(), &SetupGuide::jumpTo);
  const QDBusConnection sender = bus.connection("sender");
  const auto post = [&](const QVariantList& arguments) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(DebugNotification::kPath),
                                   QString::fromLatin1(DebugNotification::kInterface),
                                   QString::fromLatin1(SetupGuide::kStepNotification));
    signal.setArguments(arguments);
    return sender.send(signal);
  };
  QSignalSpy changes(&view.guide(), &SetupGuide::stepChanged);

  struct Case {
    const char* name;
    QVariantList arguments;
  };
  const Case ignored[] = {
      {"5", {5}},
      {"-1", {-1}},
      {"the text 3", {QStringLiteral("3")}},
      {"a fraction", {3.0}},
      {"two numbers", {3, 3}},
      {"none", {}},
  };
  // Each is followed by a step that counts, one and two in turn: only those change the step.
  int marker = SetupGuide::agentsStep;
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(post(c.arguments));
    ASSERT_TRUE(post({marker}));
    ASSERT_TRUE(waitUntil([&] { return view.guide().step() == marker; }));
    EXPECT_EQ(changes.size(), &c - ignored + 1);
    marker = marker == SetupGuide::agentsStep ? SetupGuide::limitsStep : SetupGuide::agentsStep;
  }

  ASSERT_TRUE(post({qlonglong(SetupGuide::permissionsStep)}));
  ASSERT_TRUE(waitUntil([&] { return view.guide().step() == SetupGuide::permissionsStep; }));
  // At once: the page stands in its place, not entering from the side.
  QQuickItem* page = findItem(view.scene().root(), QStringLiteral("stepContent"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->x(), 0);
  EXPECT_EQ(page->opacity(), 1);
  EXPECT_TRUE(findItem(page, QStringLiteral("row-github")));
}

TEST(OnboardingView, LongStepsFadeAtTheFooterAndScrollUnderAHairline) {
  const QColor window("#1d1d1f");
  const QColor hairline(56, 56, 58);  // white at 0.12 over the window
  GuideFixture fixture;
  GuideView view(fixture);
  ASSERT_TRUE(view.scene().isReady()) << view.scene().errors().toStdString();
  view.guide().go(SetupGuide::permissionsStep);
  QImage image = view.scene().grabSettled();
  const QRect page = view.rectOf("stepContent");
  ASSERT_FALSE(page.isEmpty());
  keep(image, "permissions-top");
  // A row reaches below the page: 20 points up it shows, at the very edge it has faded away.
  EXPECT_FALSE(ImageCheck::close(ImageCheck::colorAt(image, {100, page.bottom() - 20}), window, 4));
  EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, {100, page.bottom()}), window, 3));
  EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, {10, page.top()}), window, 3));

  auto* scroller =
      findItem(view.scene().root(), "stepContent")->property("item").value<QQuickItem*>();
  ASSERT_TRUE(scroller);
  scroller->setProperty("contentY", 40);
  image = view.scene().grabSettled();
  keep(image, "permissions-scrolled");
  EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, {10, page.top()}), hairline, 6))
      << ImageCheck::colorAt(image, {10, page.top()}).name().toStdString();
}

struct RowState {
  const char* name;
  std::function<void(GuideFixture&)> set;
  // key → the status colour expected at its row: green, orange or none
  std::vector<std::pair<QString, QColor>> expected;
};

// Each permission row in each of its states, with the status colour it shows.
TEST(OnboardingView, DrawsEveryPermissionRowState) {
  const QColor none;
  const std::vector<RowState> states = {
      {"permissions-nothing",
       [](GuideFixture& f) { f.keyboardKeys = false; },
       {{"row-keyboard", none},
        {"row-calendar", kOrange},
        {"row-reminders", kOrange},
        {"row-players", kGreen},
        {"row-bluetooth", none},
        {"row-github", none}}},
      {"permissions-everything",
       [](GuideFixture& f) {
         f.calendar.eventsAccess.state = CalendarAccess::State::available;
         f.calendar.remindersAccess.state = CalendarAccess::State::available;
         f.bluetooth.present = true;
         f.github.set(PullRequestsPort::State::ready);
       },
       {{"row-keyboard", kGreen},
        {"row-calendar", kGreen},
        {"row-reminders", kGreen},
        {"row-bluetooth", kGreen},
        {"row-github", kGreen}}},
      {"permissions-missing",
       [](GuideFixture& f) {
         f.calendar.eventsAccess = {CalendarAccess::State::noLists, {}};
         f.calendar.remindersAccess = {CalendarAccess::State::noLists, {}};
         f.bluetooth.present = false;
         f.github.set(PullRequestsPort::State::ghMissing);
       },
       {{"row-calendar", kOrange}, {"row-bluetooth", none}, {"row-github", none}}},
      {"permissions-signed-out",
       [](GuideFixture& f) { f.github.set(PullRequestsPort::State::signedOut); },
       {{"row-github", none}}},
      {"permissions-failed",
       [](GuideFixture& f) { f.github.set(PullRequestsPort::State::failed); },
       {{"row-github", kOrange}}},
  };
  for (const RowState& state : states) {
    SCOPED_TRACE(state.name);
    GuideFixture fixture;
    state.set(fixture);
    // Tall enough that every row is on screen without scrolling.
    GuideView view(fixture, {620, 1100});
    ASSERT_TRUE(view.scene().isReady()) << view.scene().errors().toStdString();
    view.guide().go(SetupGuide::permissionsStep);
    const QImage image = view.scene().grabSettled();
    keep(image, state.name);
    for (const auto& [row, colour] : state.expected) {
      SCOPED_TRACE(row.toStdString());
      const QRect rect = view.rectOf(row);
      ASSERT_FALSE(rect.isEmpty());
      ASSERT_TRUE(QRect(QPoint(), image.size()).contains(rect));
      const QImage part = image.copy(rect);
      for (const QColor& status : {kGreen, kOrange}) {
        const bool wanted = colour.isValid() && status == colour;
        EXPECT_EQ(ImageCheck::countOf(part, status, 24) > 10, wanted)
            << status.name().toStdString();
      }
    }
  }
}

// The music row draws the player's own icon, as its desktop entry names it, in the icon's
// place; without a player, the symbol.
TEST(OnboardingView, TheMusicRowDrawsThePlayersOwnIcon) {
  TempDir dir;
  const QColor magenta(255, 0, 255);
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(magenta);
  const std::string icon = dir.file("player.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(icon)));
  dir.write("data/applications/player.desktop", "[Desktop Entry]\nIcon=" + icon + "\n");
  ScopedEnv dataHome("XDG_DATA_HOME", dir.file("data"));

  for (const QString& player : {QString("player.desktop"), QString()}) {
    SCOPED_TRACE(player.toStdString());
    GuideFixture fixture;
    fixture.musicPlayer = player;
    GuideView view(fixture, {620, 1100});
    ASSERT_TRUE(view.scene().isReady()) << view.scene().errors().toStdString();
    view.guide().go(SetupGuide::permissionsStep);
    const QImage image = view.scene().grabSettled();
    keep(image, player.isEmpty() ? "permissions-music-symbol" : "permissions-music-icon");
    const QRect row = view.rectOf("row-players");
    ASSERT_FALSE(row.isEmpty());
    const int drawn = ImageCheck::countOf(image.copy(row), magenta, 16);
    if (player.isEmpty()) {
      EXPECT_EQ(drawn, 0);
    } else {
      EXPECT_GT(drawn, 20 * 20) << "the 28-point icon is not drawn";
    }
  }
}

// GNOME on Wayland: the row of the card keys over Wayland windows, off with its button and
// command, then on once its button was pressed, read back from GNOME's settings.
TEST(OnboardingView, DrawsTheWaylandKeysRowAsGnomesSettingChanges) {
  KeyboardGrabSetting gnome;
  if (!gnome.grabs) GTEST_SKIP() << "mutter's settings are not installed";
  auto& setting = gnome.setting;
  GuideFixture fixture;
  fixture.waylandKeys = gnome.grabs.get();
  GuideView view(fixture, {620, 1100});
  ASSERT_TRUE(view.scene().isReady()) << view.scene().errors().toStdString();
  view.guide().go(SetupGuide::permissionsStep);
  QImage image = view.scene().grabSettled();
  keep(image, "permissions-wayland-keys-off");
  const QRect row = view.rectOf("row-waylandKeys");
  ASSERT_FALSE(row.isEmpty());
  EXPECT_EQ(ImageCheck::countOf(image.copy(row), kGreen, 24), 0);

  view.guide().permissions()->act("waylandKeys", "turnOn");
  EXPECT_TRUE(setting->value());
  EXPECT_TRUE(waitUntil([&] {
    return ImageCheck::countOf(view.scene().grabSettled().copy(view.rectOf("row-waylandKeys")),
                               kGreen, 24) > 10;
  })) << "the row did not turn green";
  keep(view.scene().grabSettled(), "permissions-wayland-keys-on");
}

}  // namespace

// The copy button's help says what it does, and a second press does not put off the first
// press's reset: pressed again 1 s later, the check mark goes 1.5 s after the first press.
TEST(OnboardingView, TheCommandChipsCopyButton) {
  ViewScene scene("import QtQuick\nimport Tamberlyn\nCommandChip { command: 'gh auth login' }\n");
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  QSignalSpy copied(scene.root(), SIGNAL(copyRequested(QString)));
  QObject* help = scene.find("copyHelp");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->property("text").toString(), "Copy");

  const auto shown = [&] { return scene.root()->property("copied").toBool(); };
  QMetaObject::invokeMethod(scene.root(), "copy");
  EXPECT_TRUE(shown());
  QTest::qWait(1000);
  QMetaObject::invokeMethod(scene.root(), "copy");
  ASSERT_EQ(copied.size(), 2);
  EXPECT_EQ(copied.last().first().toString(), "gh auth login");
  ASSERT_TRUE(waitUntil([&] { return !shown(); }, 10000));
  // The first press's reset put it back: the second press's is still to come.
  const auto pendingResets = [&] {
    int pending = 0;
    for (QObject* child : scene.root()->children()) {
      if (child->inherits("QQmlTimer") && child->property("running").toBool()) ++pending;
    }
    return pending;
  };
  EXPECT_EQ(pendingResets(), 1);
}
