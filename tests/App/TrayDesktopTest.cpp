// The real application's status icon on a private X server, with a StatusNotifier tray on a
// private session bus that starts after the application, as it may at login; and with a
// watcher that never answers some calls, or answers all of them late; and its menu as a
// StatusNotifier host reads it, with and without an icon theme.
#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <signal.h>

#include "App/TrayWatcher.h"
#include "Harness/HomeDesktop.h"
#include "Harness/ServingProbe.h"

namespace {

class TrayDesktop : public HomeDesktop {};

// Pixels of `icon`, drawn on `panel`, that stand out from it.
int standingOut(const QImage& icon, const QColor& panel) {
  QImage shown(icon.size(), QImage::Format_RGB32);
  shown.fill(panel);
  QPainter(&shown).drawImage(0, 0, icon);
  int count = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 90) ++count;
    }
  }
  return count;
}

TEST_F(TrayDesktop, ATrayThatComesLaterGetsTheIconAndAClickOpensTheMenu) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  startApplication(bus);
  if (HasFatalFailure()) return;
  // The tray arrives well after the application has looked for one.
  QTest::qWait(3000);
  TrayWatcher tray(bus);
  ASSERT_TRUE(tray.start());
  QString item;
  ASSERT_TRUE(waitUntil(
      [&] {
        item = tray.registeredItem();
        return !item.isEmpty();
      },
      kWait))
      << keep("tray-late");

  // The glyph stands out on a light panel and on a dark one.
  const QImage icon = tray.iconPixmap(item);
  ASSERT_FALSE(icon.isNull());
  const int area = icon.width() * icon.height();
  EXPECT_GT(standingOut(icon, QColor(240, 240, 240)), area / 20);
  EXPECT_GT(standingOut(icon, QColor(30, 30, 30)), area / 20);

  // A left click opens the menu where the pointer is.
  ASSERT_TRUE(bench.movePointer({900, 500}));
  const size_t windowsBefore = bench.windows("[Tt]amberlyn").size();
  ASSERT_TRUE(tray.activate(item, 900, 500));
  uint32_t menu = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (uint32_t window : bench.windows("[Tt]amberlyn")) {
          const QRect frame = bench.windowGeometry(window);
          if (frame.height() > 100 && frame.contains(QPoint(905, 505))) menu = window;
        }
        return menu != 0;
      },
      kWait))
      << windowsBefore << " windows before; " << keep("tray-menu");
}

// The menu as the tray's host reads it over D-Bus: every row carries an icon, the desktop's where
// its icon theme has a standard name, else drawn, so that it shows on a desktop without an icon
// theme too. A host draws an icon sent by name at its own menu size and PNG data at the data's
// size, so every row is sent the same way, at the same size, for the labels to line up.
struct MenuIcons {
  const char* label;
  // XDG_CURRENT_DESKTOP, which picks the icon theme; none leaves Qt's plain one (hicolor).
  const char* desktop;
  // The rows whose icon comes from the theme: in colour, where a drawn symbol has one colour.
  QList<int> themedRows;
};

void PrintTo(const MenuIcons& c, std::ostream* os) { *os << c.label; }

class TrayMenuDesktop : public HomeDesktop, public ::testing::WithParamInterface<MenuIcons> {};

TEST_P(TrayMenuDesktop, EveryRowCarriesAnIconOfOneSize) {
  const MenuIcons& c = GetParam();
  if (c.desktop && !QFileInfo::exists("/usr/share/icons/Adwaita/index.theme")) {
    GTEST_SKIP() << "the Adwaita icon theme is missing";
  }
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  TrayWatcher tray(bus);
  ASSERT_TRUE(tray.start());
  QProcessEnvironment environment;
  if (c.desktop) environment.insert("XDG_CURRENT_DESKTOP", c.desktop);
  startApplication(bus, {}, environment);
  if (HasFatalFailure()) return;

  QString item;
  QList<QVariantMap> entries;
  ASSERT_TRUE(waitUntil(
      [&] {
        item = tray.registeredItem();
        entries = item.isEmpty() ? QList<QVariantMap>() : tray.menuEntries(item);
        return entries.size() == 7;
      },
      kWait))
      << entries.size() << " entries; " << keep("tray-menu-entries");

  const QStringList labels = {"Settings\u2026", "Setup Guide\u2026", "About Tamberlyn",
                              "What's New\u2026", "Send Feedback\u2026", "", "Quit Tamberlyn"};
  for (int row = 0; row < entries.size(); ++row) {
    const QVariantMap& entry = entries[row];
    SCOPED_TRACE(labels[row].toStdString());
    EXPECT_EQ(entry.value("label").toString(), labels[row]);
    if (labels[row].isEmpty()) {
      EXPECT_EQ(entry.value("type").toString(), "separator");
      continue;
    }
    // What's New waits for a recent update.
    EXPECT_EQ(entry.value("visible").toBool(), row != 3);
    EXPECT_FALSE(entry.contains("icon-name")) << entry.value("icon-name").toString().toStdString();
    const QImage drawn = QImage::fromData(entry.value("icon-data").toByteArray(), "PNG");
    ASSERT_FALSE(drawn.isNull()) << "no icon-data";
    EXPECT_EQ(drawn.size(), QSize(16, 16));
    int ink = 0;
    bool inColour = false;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor pixel = drawn.pixelColor(x, y);
        ink += pixel.alpha() > 128;
        inColour |= pixel.alpha() > 128 && pixel.hsvSaturation() > 100;
      }
    }
    EXPECT_GT(ink, drawn.width() * drawn.height() / 10) << "an empty picture";
    EXPECT_EQ(inColour, c.themedRows.contains(row));
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, TrayMenuDesktop,
                         ::testing::Values(MenuIcons{"NoIconTheme", nullptr, {}},
                                           MenuIcons{"GnomeAdwaita", "GNOME", {0, 2, 4, 6}}),
                         [](const auto& info) { return std::string(info.param.label); });

// Watchers that misbehave (hostile_tray_watcher.py): making a tray icon has Qt wait for the
// watcher's answers on the main thread, so they are asked first without waiting, and only a
// watcher that answers quickly gets an icon. Before, the main thread was held 25 s by the
// first, and about 12 s in all by the second.
struct HostileWatcher {
  const char* label;
  QStringList arguments;
};

class HostileTrayDesktop : public HomeDesktop, public ::testing::WithParamInterface<HostileWatcher> {
};

TEST_P(HostileTrayDesktop, KeepsTheSocketAnsweringAndQuits) {
  PrivateBus bus;
  PRIVATE_BUS_OR_SKIP(bus);
  const QString sources = qEnvironmentVariable("TAMBERLYN_TEST_SOURCES");
  ASSERT_FALSE(sources.isEmpty()) << "run through ctest, which sets TAMBERLYN_TEST_SOURCES";
  ASSERT_TRUE(bus.startProgram("/usr/bin/python3",
                               QStringList{sources + "/App/hostile_tray_watcher.py"} +
                                   GetParam().arguments,
                               "org.kde.StatusNotifierWatcher"))
      << bus.error().toStdString();
  startApplication(bus);
  if (HasFatalFailure()) return;

  // Long enough for the first question to the watcher and the next one.
  ServingProbe probe((bench.applicationSupportDir() + "/zizodu.sock").toStdString());
  QTest::qWait(7000);
  probe.stop();
  EXPECT_TRUE(probe.answeredAll());
  RecordProperty("probe", probe.summary());
  // What keeps the main thread free: the watcher was judged slow, so no icon asks it anything.
  EXPECT_TRUE(waitUntil(
      [&] { return bench.applicationOutput().contains("watcher answers slowly or not at all"); },
      kWait))
      << bench.applicationOutput().toStdString();
  EXPECT_TRUE(quitBySignal().ended) << bench.applicationOutput().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Watchers, HostileTrayDesktop,
    ::testing::Values(HostileWatcher{"NeverIntrospects", {"--never-introspect"}},
                      HostileWatcher{"AnswersThreeSecondsLate", {"--delay-ms", "3000"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
