/*
 * Checks StatusItem in-process: its menu rows, the What's New row, the update title, the windows
 * and link its rows open, and its glyph. The fixture installs an item whose collaborators are a
 * recorded URL list, a settings file in a temporary directory and a hand-moved clock, so a test
 * sets up state, emits the menu's aboutToShow where rows must refresh, triggers a row and reads
 * the result. Rows are addressed by position, so the order asserted by the first test underlies
 * the others. The application version, settings page and activation policy are process-wide and
 * outlive a single test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QUrlQuery>

#include "Platform/ActivationPolicy.h"
#include "Runtime/Clock.h"
#include "Settings/SettingsNavigation.h"
#include "StatusItem.h"
#include "Support/AppUpdater.h"
#include "Harness/TempDir.h"
#include "Support/WhatsNew.h"

namespace {

constexpr qint64 kDay = 86400;

// Member order matters here: dir precedes the settings file placed in it, and item comes last, so
// it is destroyed before the updater, settings and clock it was given pointers to.
class StatusItemTest : public ::testing::Test {
 protected:
  StatusItemTest() {
    QCoreApplication::setApplicationVersion("2.0");
    // Both paths lie in the temporary directory and nothing here writes them, so the feedback
    // details do not come from the host machine.
    Feedback::SystemFiles files;
    files.osRelease = {QString::fromStdString(dir.file("os-release"))};
    files.dmiDirectory = QString::fromStdString(dir.file("dmi"));
    // Links are collected in opened instead of being launched, and each agent is reported as not
    // connected, which the feedback test relies on.
    item = std::make_unique<StatusItem>(
        StatusItem::Services{[this](const QUrl& url) { opened << url; },
                             [](AgentKind) { return false; }, &updater, &defaults, &clock, files});
    item->install();
  }
  ~StatusItemTest() override { QCoreApplication::setApplicationVersion(savedVersion); }

  // An upgrade to `version` first launched `secondsAgo` before the clock's time.
  void recordUpdate(const QString& version, qint64 secondsAgo) {
    defaults.setValue(WhatsNew::kUpdatedToVersionKey, version);
    defaults.setValue(WhatsNew::kUpdatedAtKey, clock.now().addSecs(-secondsAgo));
  }

  QStringList titles() const {
    QStringList list;
    for (QAction* action : item->menu()->actions()) {
      list << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return list;
  }

  // Initialised before the constructor body sets "2.0", so the destructor puts back the version
  // that was there before the test.
  const QString savedVersion = QCoreApplication::applicationVersion();
  TempDir dir;
  QSettings defaults{QString::fromStdString(dir.file("Tamberlyn.conf")), QSettings::IniFormat};
  ManualClock clock;
  AppUpdater updater;
  QList<QUrl> opened;
  std::unique_ptr<StatusItem> item;
};

TEST_F(StatusItemTest, MenuWithoutUpdatesHoldsFiveRowsSeparatorAndQuit) {
  EXPECT_EQ(titles(),
            QStringList({"Settings\u2026", "Setup Guide\u2026", "About Tamberlyn",
                         "What's New\u2026", "Send Feedback\u2026", "---", "Quit Tamberlyn"}));
  const QList<QAction*> actions = item->menu()->actions();
  EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(item->whatsNewItem(), actions[3]);
  // The fixture does pass an updater, so having one is not enough for an update row to appear.
  EXPECT_EQ(item->updateItem(), nullptr);

  // Opening skips the missing update item and changes no order.
  Q_EMIT item->menu()->aboutToShow();
  // Compares QAction pointers, so a menu rebuilt with identical titles would fail too.
  EXPECT_EQ(item->menu()->actions(), actions);

  // The menu exists even where there is no status area to show the icon in.
  ASSERT_NE(item->trayIcon(), nullptr);
  EXPECT_EQ(item->trayIcon()->contextMenu(), item->menu());
  EXPECT_EQ(item->trayIcon()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());

  // A second install changes nothing.
  QMenu* menu = item->menu();
  item->install();
  EXPECT_EQ(item->menu(), menu);
  EXPECT_EQ(item->menu()->actions(), actions);
}

TEST_F(StatusItemTest, MenuWithoutAnUpdaterHasNoUpdateItem) {
  // Value-initialised services hold null pointers and empty callbacks; install() has to cope with
  // them.
  StatusItem bare(StatusItem::Services{});
  bare.install();
  EXPECT_EQ(bare.updateItem(), nullptr);
  // Six rows and the separator, which is an action as well.
  EXPECT_EQ(bare.menu()->actions().size(), 7);
}

struct WhatsNewCase {
  const char* name;
  // Empty means that no update was ever recorded; a case with shown set needs a value, because the
  // test dereferences it for the expected title.
  std::optional<const char*> updatedTo;
  qint64 secondsAgo;
  const char* running;
  bool shown;
};

void PrintTo(const WhatsNewCase& c, std::ostream* os) { *os << c.name; }

class WhatsNewItemTest : public StatusItemTest,
                         public ::testing::WithParamInterface<WhatsNewCase> {};

TEST_P(WhatsNewItemTest, ShownAndTitledOnlyForARecentUpdateOfTheRunningVersion) {
  const WhatsNewCase& c = GetParam();
  // Both the record and the running version must be in place before aboutToShow, which is when the
  // row is reevaluated.
  if (c.updatedTo) recordUpdate(QString::fromUtf8(*c.updatedTo), c.secondsAgo);
  QCoreApplication::setApplicationVersion(QString::fromUtf8(c.running));

  Q_EMIT item->menu()->aboutToShow();
  // Triggered in hidden cases too, to prove that no changelog opens then.
  item->whatsNewItem()->trigger();

  EXPECT_EQ(item->whatsNewItem()->isVisible(), c.shown);
  if (c.shown) {
    const QString version = QString::fromUtf8(*c.updatedTo);
    EXPECT_EQ(item->whatsNewItem()->text(), "What's New in " + version + "\u2026");
    EXPECT_EQ(opened, QList<QUrl>{WhatsNew::changelogURL(version)});
  } else {
    EXPECT_TRUE(opened.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatsNewItemTest,
    ::testing::Values(WhatsNewCase{"TwoDaysAfterUpdate", "2.0", 2 * kDay, "2.0", true},
                      WhatsNewCase{"JustUnderThreeDays", "2.0", 3 * kDay - 1, "2.0", true},
                      WhatsNewCase{"ThreeDays", "2.0", 3 * kDay, "2.0", false},
                      WhatsNewCase{"FourDaysAfterUpdate", "2.0", 4 * kDay, "2.0", false},
                      WhatsNewCase{"RunningAnOlderVersion", "2.0", 2 * kDay, "1.9", false},
                      WhatsNewCase{"NoUpdateRecorded", std::nullopt, 0, "2.0", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusItemTest, WhatsNewFollowsTheClockEachTimeTheMenuOpens) {
  recordUpdate("2.0", 2 * kDay);
  Q_EMIT item->menu()->aboutToShow();
  ASSERT_TRUE(item->whatsNewItem()->isVisible());

  // kDay is in seconds, and the factor 1000 makes milliseconds of it. The update is now four days
  // old, past the limit.
  clock.advance(2 * kDay * 1000);
  EXPECT_TRUE(item->whatsNewItem()->isVisible()) << "changes only when the menu opens";
  Q_EMIT item->menu()->aboutToShow();
  EXPECT_FALSE(item->whatsNewItem()->isVisible());
}

TEST(StatusItemTitles, UpdateItemNamesAWaitingVersion) {
  EXPECT_EQ(StatusItem::updateTitle(""), "Check for Updates\u2026");
  EXPECT_EQ(StatusItem::updateTitle("1.4.2"), "Update to 1.4.2\u2026");
}

TEST_F(StatusItemTest, WindowItemsBringTheirWindowsForward) {
  auto& navigation = SettingsNavigation::shared();
  // Starts on a page other than About, so that an unwanted page change by the first two rows would
  // be noticed.
  navigation.setPage(SettingsPage::hud);

  for (int row : {0, 1}) {
    // Reset for each row, otherwise the regular policy left by the previous one would satisfy the
    // check.
    ActivationPolicy::set(ActivationPolicy::Policy::accessory);
    item->menu()->actions()[row]->trigger();
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::regular) << "row " << row;
  }
  EXPECT_EQ(navigation.page(), SettingsPage::hud) << "only About changes the page";

  ActivationPolicy::set(ActivationPolicy::Policy::accessory);
  item->menu()->actions()[2]->trigger();
  EXPECT_EQ(navigation.page(), SettingsPage::about);
  EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::regular);
  // The navigation object is shared, so the page is not left on About for tests that run later in
  // the process.
  navigation.setPage(SettingsPage::general);
}

TEST_F(StatusItemTest, SendFeedbackOpensTheMailLink) {
  item->menu()->actions()[4]->trigger();
  // Stops the test here on failure, since opened[0] is read next.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].scheme(), "mailto");
  const QUrlQuery query(opened[0]);
  // Decoded fully, so the comparison does not depend on how the link escapes spaces and line
  // breaks.
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Tamberlyn feedback");
  EXPECT_TRUE(query.queryItemValue("body", QUrl::FullyDecoded).endsWith("Agents: none connected"));
}

TEST(StatusGlyph, IsAnOutlinedSquareWithABarNearItsTop) {
  const QImage glyph = StatusItem::statusGlyph(Qt::black);
  ASSERT_EQ(glyph.size(), QSize(18, 18));
  // Only opacity is sampled; the thresholds leave room for antialiased edges, while exactly 0 is
  // required where nothing may be drawn.
  const auto alpha = [&](int x, int y) { return qAlpha(glyph.pixel(x, y)); };
  EXPECT_EQ(alpha(0, 0), 0) << "outside the square";
  EXPECT_GT(alpha(2, 9), 128) << "left edge of the outline";
  EXPECT_GT(alpha(15, 9), 128) << "right edge of the outline";
  EXPECT_GT(alpha(9, 15), 128) << "bottom edge of the outline";
  EXPECT_GT(alpha(9, 6), 200) << "the bar";
  EXPECT_EQ(alpha(9, 12), 0) << "empty below the bar";
  // Black has grey value 0, so the bar keeps the requested colour.
  EXPECT_EQ(qGray(glyph.pixel(9, 6)), 0);

  const QImage sharp = StatusItem::statusGlyph(Qt::black, 2);
  EXPECT_EQ(sharp.size(), QSize(36, 36));
  // 36 pixels at a device pixel ratio of 2 still take up 18 units, so the sharper glyph is not
  // laid out larger.
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(18, 18));
  // Pixel (18, 13) falls within the 2 by 2 block that corresponds to (9, 6) above.
  EXPECT_GT(qAlpha(sharp.pixel(18, 13)), 200) << "the bar at twice the pixels";

  const QIcon icon = StatusItem::statusImage();
  EXPECT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(18, 18)));
}

}  // namespace
