// The real application's settings window on a private X server: a second start brings it to
// the front, its controls write Tamberlyn.conf and the running island follows, and the Agents
// page disconnects and connects Claude Code in its real settings file, with backups.
//
// The window's controls are found by laying the same view out offscreen in this process (same
// fonts, same size) and clicking the matching points of the window on the X server.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QSettings>

#include "Settings/SettingsFixture.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowModel.h"
#include "Harness/DesktopTest.h"

namespace {

const QColor kDesktopSidebar(0x16, 0x16, 0x18);
// The window's sidebar; the page shown lies right of it.
constexpr int kSidebarWidth = 215;

QQuickItem* findDesktopItem(QQuickItem* from, const QString& name) {
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = findDesktopItem(child, name)) return found;
  }
  return nullptr;
}

// Where the settings view puts its controls, learnt from the view laid out offscreen with the
// states the application will show.
class SettingsLayout {
 public:
  SettingsLayout() {
    SettingsNavigation::shared().setPage(SettingsPage::general);
    model_ =
        std::make_unique<SettingsWindowModel>(fixture_.services(), SettingsNavigation::shared());
    view_ = std::make_unique<ViewScene>("import QtQuick\nimport Tamberlyn\nSettingsView {}\n",
                                        QSize(720, 560));
    view_->root()->setProperty("model", QVariant::fromValue(model_.get()));
  }
  ~SettingsLayout() { SettingsNavigation::shared().setPage(SettingsPage::general); }

  bool isReady() const { return view_->isReady(); }
  SettingsFixture& fixture() { return fixture_; }

  // The centre of the named item (inside `within` when given) on `page`, in the window.
  QPoint centre(const QString& page, const QString& name, const QString& within = {}) {
    model_->setPage(page);
    model_->agents()->refresh();
    QQuickItem* item = nullptr;
    waitUntil([&] {
      QQuickItem* from = within.isEmpty() ? view_->root() : findDesktopItem(view_->root(), within);
      item = from ? findDesktopItem(from, name) : nullptr;
      return item && item->isVisible() && item->width() > 0;
    });
    if (!item) return {-1, -1};
    // A grab lays the scene out as a frame does: until then a row of a page just shown may
    // still stand where its column put it first (on a loaded machine, the sidebar's first row).
    view_->grab();
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  // A point `fraction` of the way along the named slider's track.
  QPoint along(const QString& page, const QString& name, double fraction) {
    const QPoint middle = centre(page, name);
    QQuickItem* slider = findDesktopItem(view_->root(), name);
    // The knob's centre stays half a knob inside the slider's padding.
    const auto* knob = slider->property("handle").value<QQuickItem*>();
    const double padding =
        slider->property("leftPadding").toDouble() + (knob ? knob->width() / 2 : 0);
    const double track = slider->width() - 2 * padding;
    return {static_cast<int>(middle.x() - slider->width() / 2 + padding + track * fraction),
            middle.y()};
  }

 private:
  SettingsFixture fixture_;
  std::unique_ptr<SettingsWindowModel> model_;
  std::unique_ptr<ViewScene> view_;
};

class SettingsDesktop : public DesktopTest {
 protected:
  SettingsDesktop() : DesktopTest({.compositor = false}) {}

  void SetUp() override {
    home.write(".claude/settings.json", "{\n  \"model\": \"opus\"\n}\n");
    home.write(".claude.json", "{}\n");  // marks Claude Code as present
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
    environment.insert("HOME", QString::fromStdString(home.path()));
    startApplication({.environment = environment});
  }

  // Starts the application a second time: it hands over to the running one, which brings its
  // settings window forward.
  bool reopen() { return startSecondCopy(environment); }

  QString conf(const QString& key) {
    QSettings file(QString::fromStdString(config.path()) + "/Tamberlyn/Tamberlyn.conf",
                   QSettings::IniFormat);
    return file.value(key).toString();
  }

  bool waitForConf(const QString& key, const QString& value) {
    return waitUntil([&] { return conf(key) == value; }, kWait);
  }

  QString claudeSettings() {
    QFile file(QString::fromStdString(home.path()) + "/.claude/settings.json");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  int backups() {
    return static_cast<int>(
        QDir(bench.applicationSupportDir() + "/backups").entryList(QDir::Files).size());
  }

  // Shows `page` through the sidebar of the window at `origin`, and waits until the page is
  // drawn and at rest: a click that follows at once may reach the window before the new page
  // is laid out, and find none of its controls.
  bool showPage(SettingsLayout& layout, QPoint origin, const QString& page) {
    const QRect detail(origin + QPoint(kSidebarWidth, 0), QSize(720 - kSidebarWidth, 560));
    const QImage before = bench.grabScreen().copy(detail);
    return bench.click(origin + layout.centre("general", "sidebar-" + page)) &&
           waitUntil([&] { return bench.grabScreen().copy(detail) != before; }, kWait) &&
           waitForStill(detail);
  }

  void TearDown() override {
    EXPECT_FALSE(bench.applicationOutput().contains("qrc:/Tamberlyn/Settings"))
        << "warnings of the settings' views:\n"
        << bench.applicationOutput().toStdString();
  }

  TempDir home;
  QProcessEnvironment environment;
};

TEST_F(SettingsDesktop, OpensInFrontAndItsControlsReachTheSettingsAndTheIsland) {
  SettingsLayout layout;
  ASSERT_TRUE(layout.isReady());
  ASSERT_TRUE(reopen()) << bench.applicationOutput().toStdString();
  const uint32_t window =
      bench.waitForWindow("^Tamberlyn Settings$", XvfbBench::WindowMatch::byName, true, kWait);
  ASSERT_NE(window, 0u) << bench.applicationOutput().toStdString();
  const QRect frame = bench.windowGeometry(window);
  EXPECT_EQ(frame.size(), QSize(720, 560));
  // In front of the desktop: its sidebar shows where the window lies.
  EXPECT_TRUE(waitForScreen({{frame.topLeft() + QPoint(20, 500), kDesktopSidebar}}));
  const QPoint origin = frame.topLeft();

  // Island style, hover delay and the notch width: each writes its key.
  ASSERT_TRUE(bench.click(origin + layout.centre("general", "segment-Glass")));
  EXPECT_TRUE(waitForConf("islandStyle", "glass"));
  ASSERT_TRUE(bench.click(origin + layout.along("general", "hoverDelay", 1.0)));
  EXPECT_TRUE(waitForConf("hoverDelay", "0.5"));
  ASSERT_TRUE(bench.click(origin + layout.along("general", "notchWidth", 1.0)));
  EXPECT_TRUE(waitForConf("fakeNotchWidth", "260"));
  // The island follows at once: 260 wide, it now covers x 590…850.
  EXPECT_TRUE(waitForScreen({{{600, 10}, kIsland}, {{840, 10}, kIsland}}))
      << bench.applicationOutput().toStdString();

  // A switch on another page.
  ASSERT_TRUE(showPage(layout, origin, "system")) << keep("settings-system");
  ASSERT_TRUE(bench.click(origin + layout.centre("system", "switch", "shelf")));
  EXPECT_TRUE(waitForConf("shelfEnabled", "false"));
}

TEST_F(SettingsDesktop, AgentsPageDisconnectsAndConnectsClaudeCodeWithBackups) {
  // Claude Code is present, so the launch connects it.
  ASSERT_TRUE(waitUntil([&] { return claudeSettings().contains("tamberlyn-bridge"); }, kWait))
      << claudeSettings().toStdString() << bench.applicationOutput().toStdString();
  SettingsLayout layout;
  ASSERT_TRUE(layout.isReady());
  layout.fixture().present = {AgentKind::claude};
  layout.fixture().setups.insert_or_assign(AgentKind::claude, AgentSetup::connected(std::nullopt));
  ASSERT_TRUE(reopen());
  const uint32_t window =
      bench.waitForWindow("^Tamberlyn Settings$", XvfbBench::WindowMatch::byName, true, kWait);
  ASSERT_NE(window, 0u);
  const QPoint origin = bench.windowGeometry(window).topLeft();
  ASSERT_TRUE(waitForScreen({{origin + QPoint(20, 500), kDesktopSidebar}}));
  ASSERT_TRUE(showPage(layout, origin, "agents")) << keep("settings-agents");

  // Where the row's "Connect" button will stand once Claude Code is disconnected, and what the
  // window shows there now.
  layout.fixture().setups.insert_or_assign(AgentKind::claude,
                                           AgentSetup::make(AgentSetup::State::disconnected));
  const QPoint connect = origin + layout.centre("agents", "action-connect", "agentRow-claude");
  layout.fixture().setups.insert_or_assign(AgentKind::claude, AgentSetup::connected(std::nullopt));
  const QRect connectButton(connect - QPoint(12, 6), QSize(24, 12));
  const QImage whileConnected = bench.grabScreen().copy(connectButton);

  const QPoint menu = origin + layout.centre("agents", "rowMenu", "agentRow-claude");
  // The menu opens below its button; its one item is "Disconnect".
  const QPoint item = menu + QPoint(30, 26);
  const QColor closed = bench.grabScreen().pixelColor(item);
  ASSERT_TRUE(bench.click(menu));
  ASSERT_TRUE(waitUntil([&] { return bench.grabScreen().pixelColor(item) != closed; }, kWait));
  int before = backups();
  ASSERT_TRUE(bench.click(item));
  EXPECT_TRUE(waitUntil([&] { return !claudeSettings().contains("tamberlyn-bridge"); }, kWait))
      << claudeSettings().toStdString();
  EXPECT_TRUE(claudeSettings().contains("opus")) << "the user's own settings stay";
  EXPECT_GT(backups(), before);

  // The settings file changes before the window lays the row out anew: on a busy machine a
  // click sent at once may reach the row while its controls still stand where they were, and
  // find no button. It waits for the button to be drawn and the menu to have faded.
  const QRect page(origin + QPoint(kSidebarWidth, 0), QSize(720 - kSidebarWidth, 560));
  ASSERT_TRUE(
      waitUntil([&] { return bench.grabScreen().copy(connectButton) != whileConnected; }, kWait));
  ASSERT_TRUE(waitForStill(page));
  // Backups are named by the second; a second change within one keeps the first backup.
  const qint64 second = QDateTime::currentSecsSinceEpoch();
  waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > second; });
  before = backups();
  ASSERT_TRUE(bench.click(connect));
  EXPECT_TRUE(waitUntil([&] { return claudeSettings().contains("tamberlyn-bridge"); }, kWait))
      << claudeSettings().toStdString();
  EXPECT_TRUE(claudeSettings().contains("opus"));
  EXPECT_GT(backups(), before);
}

}  // namespace
