// The reminders widget in the real application, with evolution-data-server on a private bus
// and a focused window below, as a terminal would be: a reminder typed into the widget lands
// in the chosen list's file, one completed there is written as completed, a click elsewhere
// drops an unfinished entry, and once the island closes the keyboard is the window's again.
#include <gtest/gtest.h>

#include "Harness/EdsBench.h"
#include "Harness/HomeDesktop.h"

namespace {

using namespace Ics;

const QColor kChoresColour(255, 0, 255);
// The widget's orange at 0.9 over the island's black: its header and the new-reminder plus.
const QColor kTint(230, 142, 58);
// Inside the open island, away from any control: below the now-playing texts.
const QPoint kElsewhere(720, 140);

// The bounds of the pixels in `area` of `image` brighter than the island's black.
QRect drawnIn(const QImage& image, const QRect& area) {
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qMax(qMax(image.pixelColor(x, y).red(), image.pixelColor(x, y).green()),
               image.pixelColor(x, y).blue()) > 40)
        bounds |= QRect(x, y, 1, 1);
  return bounds;
}

class RemindersDesktop : public HomeDesktop {};

TEST_F(RemindersDesktop, TypedReminderIsSavedAndACompletedOneIsWrittenSo) {
  const QDate today = QDate::currentDate();
  EdsBench::addTaskList(
      "chores", kChoresColour,
      todo("today", "Water plants", 1, "DUE;VALUE=DATE:" + date(today) + "\r\n") +
          todo("tomorrow", "Call the bank", 2,
               "DUE;VALUE=DATE:" + date(today.addDays(1)) + "\r\n") +
          todo("done", "Old thing", 3,
               "STATUS:COMPLETED\r\nCOMPLETED:" + utc(QDateTime::currentDateTimeUtc()) +
                   "\r\n"));
  EdsBench eds;
  EDS_BENCH_OR_SKIP(eds);
  startApplication(eds.bus(), "homeWidgetSelection=reminders\nremindersListID=chores\n");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(bench.xdotool({"windowfocus", QString::number(below->window())}));
  ASSERT_TRUE(waitUntil([&] { return below->hasKeyboardFocus(); }, kWait));
  ASSERT_TRUE(openHome()) << keep("reminders-open");

  // The new-reminder row's plus, below the header, once the list has loaded; looked for in the
  // column of circles, left of the titles (whose white text has coloured edges).
  const QRect belowHeader(kWidgetArea.left(), 80, 52, 100);
  // Found twice in the same place: the island has finished opening.
  QRect plus;
  ASSERT_TRUE(waitUntil(
      [&] {
        const QRect before = plus;
        plus = find(belowHeader, kTint);
        return plus == before && plus.width() >= 8 && plus.width() <= 16 && plus.height() <= 16;
      },
      kWait))
      << keep("reminders-list");

  // A click elsewhere in the island ends an unfinished entry: the plus comes back, and what
  // is typed next goes into no field.
  const QString file = EdsBench::tasksFile("chores");
  ASSERT_TRUE(bench.click(plus.center()));
  ASSERT_TRUE(waitUntil([&] { return find(belowHeader, kTint).isNull(); }, kWait))
      << "the plus turns into an empty circle while typing" << keep("reminders-adding");
  ASSERT_TRUE(bench.type("Draft"));
  ASSERT_TRUE(bench.click(kElsewhere));
  EXPECT_TRUE(waitUntil([&] { return !find(belowHeader, kTint).isNull(); }, kWait))
      << "the entry goes on after a click elsewhere" << keep("reminders-click-elsewhere");
  ASSERT_TRUE(bench.type("x"));
  ASSERT_TRUE(bench.key("Return"));
  EXPECT_FALSE(readSeedFile(file).contains("Draft"));

  // Typed into the row's field, a reminder lands in the chosen list's file.
  ASSERT_TRUE(bench.click(plus.center()));
  ASSERT_TRUE(waitUntil([&] { return find(belowHeader, kTint).isNull(); }, kWait))
      << "the plus turns into an empty circle while typing" << keep("reminders-adding");
  ASSERT_TRUE(bench.type("Buy milk"));
  ASSERT_TRUE(bench.key("Return"));
  ASSERT_TRUE(waitUntil([&] { return readSeedFile(file).contains("SUMMARY:Buy milk"); }, kWait))
      << keep("reminders-typed");
  keep("reminders-typed");
  // The list, faded at its edge, draws over the black island: the desktop's green never shows
  // through it, not even for a frame after the list grew.
  const QRect listArea(830, 70, 180, 50);
  const QImage typed = bench.grabScreen();
  ASSERT_FALSE(typed.isNull());
  int seeThrough = 0;
  for (int y = listArea.top(); y <= listArea.bottom(); ++y)
    for (int x = listArea.left(); x <= listArea.right(); ++x) {
      const QColor c = typed.pixelColor(x, y);
      if (c.green() > 100 && c.green() > c.red() + 50 && c.green() > c.blue() + 30) ++seeThrough;
    }
  EXPECT_EQ(seeThrough, 0) << keep("reminders-see-through");
  // The field stays open for the next one; Escape ends the entry and leaves the island open.
  EXPECT_TRUE(waitUntil([&] { return find(belowHeader, kTint).isNull(); }, kWait))
      << keep("reminders-still-adding");
  ASSERT_TRUE(bench.key("Escape"));
  EXPECT_TRUE(waitUntil([&] { return !find(belowHeader, kTint).isNull(); }, kWait))
      << keep("reminders-escape");
  EXPECT_EQ(count(QRect(700, 100, 10, 10), Qt::black), 100) << "the island stays open";

  // The list scrolled to keep the field in view; the wheel brings its top back.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bench.click({900, 100}, 4));
  ASSERT_TRUE(waitForStill(kWidgetArea));
  // The first row's circle, in the plus's column under the header: a click completes it (the
  // field may keep its focus meanwhile).
  const QImage screen = bench.grabScreen();
  const QRect circle =
      drawnIn(screen, QRect(plus.left() - 2, 62, plus.width() + 4, 20));
  ASSERT_GE(circle.height(), 8) << keep("reminders-circle");
  ASSERT_TRUE(bench.click(circle.center()));
  EXPECT_TRUE(waitUntil(
      [&] { return component(readSeedFile(file), "today").contains("STATUS:COMPLETED"); }, kWait))
      << keep("reminders-completed");
  EXPECT_FALSE(component(readSeedFile(file), "tomorrow").contains("STATUS:COMPLETED"));
  EXPECT_FALSE(readSeedFile(file).contains("Draft")) << "the dropped entry was saved";

  // The pointer moves away, the island closes, and the window types again.
  ASSERT_TRUE(bench.glidePointer({720, 600}));
  ASSERT_TRUE(waitUntil([&] { return count(QRect(700, 100, 10, 10), kBelow) == 100; }, kWait))
      << keep("reminders-not-closed");
  const qsizetype keysBefore = below->keys().size();
  ASSERT_TRUE(bench.type("ok"));
  EXPECT_TRUE(waitUntil([&] { return below->keys().mid(keysBefore).contains("k"); }, kWait))
      << "the window got " << below->keys().mid(keysBefore).join(' ').toStdString();
  EXPECT_TRUE(below->hasKeyboardFocus());
  EXPECT_TRUE(bench.isApplicationRunning());
}

}  // namespace
