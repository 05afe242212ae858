// Every view that scrolls, in the real application on a private X server without a GPU, where
// Qt Quick's software renderer draws it and repaints only what changed: scrolled away and back,
// each view shows on the screen what it showed when it was first drawn. What a view draws out
// of its place (outside its list's clip, at the window's corner) stays on the screen until
// something else happens to cover it.
#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Harness/HomeDesktop.h"

namespace {

using nlohmann::json;

enum class Shown { settingsPage, planCard, permissionCards, pullRequests };

struct ScrollingView {
  const char* label;
  Shown shown;
  // The settings page's row in the sidebar, counted from 0.
  int sidebarRow = 0;
  // Left out of the comparison: what moves by itself (an agent's mark while it waits).
  QRect moving;
};

const QColor kSidebar(0x16, 0x16, 0x18);
// The settings window's sidebar rows: 32 points high, 2 apart, the first 14 from the top.
QPoint sidebarRow(int row) { return {107, 30 + 34 * row}; }

// A plan that overflows its box: numbered steps, then a fenced block.
std::string twelveStepPlan() {
  std::string plan = "# Plan\n\n";
  for (int step = 1; step <= 12; ++step) {
    plan += std::to_string(step) + ". Step " + std::to_string(step) + " changes `file_" +
            std::to_string(step) + ".cpp`\n";
  }
  return plan + "\n```cpp\nint main() {\n  return run();\n}\n```\n";
}

// Twelve pull requests of the user's, as `gh api graphql` prints them.
std::string twelvePullRequests() {
  json nodes = json::array();
  for (int number = 1; number <= 12; ++number) {
    nodes.push_back({{"number", number},
                     {"title", "Pull request " + std::to_string(number)},
                     {"url", "https://github.com/o/app/pull/" + std::to_string(number)},
                     {"isDraft", false},
                     {"reviewDecision", "REVIEW_REQUIRED"},
                     {"repository", {{"nameWithOwner", "o/app"}}},
                     {"commits", {{"nodes", json::array()}}}});
  }
  return json{{"data",
               {{"viewer", {{"pullRequests", {{"nodes", nodes}}}}},
                {"search", {{"nodes", json::array()}}}}}}
      .dump();
}

// How many pixels of `screen` outside `drawn` do not show the desktop.
int strayPixels(const QImage& screen, const std::vector<QRect>& drawn) {
  int stray = 0;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const QPoint point(x, y);
      if (std::any_of(drawn.begin(), drawn.end(),
                      [&](const QRect& r) { return r.contains(point); }))
        continue;
      stray += !ImageCheck::close(screen.pixelColor(point), DesktopTest::kBelow, 12);
    }
  }
  return stray;
}

class ScrolledViewsDesktop : public HomeDesktop,
                             public ::testing::WithParamInterface<ScrollingView> {
 protected:
  void TearDown() override {
    for (const auto& bridge : bridges) {
      if (bridge->state() == QProcess::NotRunning) continue;
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  // Brings the view on screen; gives where the wheel turns it, or a null point.
  QPoint show(const ScrollingView& view) {
    switch (view.shown) {
      case Shown::settingsPage:
        return showSettingsPage(view.sidebarRow);
      case Shown::planCard:
        return showPlanCard();
      case Shown::permissionCards:
        return showPermissionCards();
      case Shown::pullRequests:
        return showPullRequests();
    }
    return {};
  }

  QPoint showSettingsPage(int row) {
    startApplication(bus);
    if (HasFatalFailure()) return {};
    QProcessEnvironment environment;
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
    if (!startSecondCopy(environment)) return {};
    const uint32_t window =
        bench.waitForWindow("^Tamberlyn Settings$", XvfbBench::WindowMatch::byName, true, kWait);
    if (window == 0) return {};
    const QPoint origin = bench.windowGeometry(window).topLeft();
    const QRect page(origin + QPoint(215, 0), QSize(720 - 215, 560));
    // The window is mapped before its first frame is drawn.
    if (!waitForScreen({{origin + QPoint(20, 500), kSidebar}}) || !waitForStill(page)) return {};
    const QImage before = bench.grabArea(page);
    if (row > 0 && (!bench.click(origin + sidebarRow(row)) ||
                    !waitUntil([&] { return bench.grabArea(page) != before; }, kWait))) {
      return {};
    }
    drawn = {QRect(origin, QSize(720, 560)), kClosedIsland};
    rest = origin + QPoint(500, 20);
    return page.center();
  }

  QPoint showPlanCard() {
    startApplication(bus);
    if (HasFatalFailure()) return {};
    ask("plan", {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", twelveStepPlan()}}}});
    // The plan box, below the card's header.
    return {720, 140};
  }

  QPoint showPermissionCards() {
    startApplication(bus);
    if (HasFatalFailure()) return {};
    // The count on the Agents tab's button, which each request raises.
    const QRect count(470, 0, 28, 22);
    for (int session = 1; session <= 4; ++session) {
      const QImage before = bench.grabArea(count);
      ask("session-" + std::to_string(session),
          {{"tool_name", "Bash"},
           {"tool_input", {{"command", "make check-" + std::to_string(session)}}}});
      // Every card is in the list before it is compared.
      if (!waitUntil([&] { return bench.grabArea(count) != before; }, kWait)) return {};
    }
    return {720, 150};
  }

  QPoint showPullRequests() {
    tools.write("pull-requests.json", twelvePullRequests());
    tools.writeProgram("gh", "cat '" + tools.file("pull-requests.json") + "'\n");
    startApplication(bus, "homeWidgetSelection=pullRequests\n");
    if (HasFatalFailure() || !openHome()) return {};
    return kWidgetArea.center() + QPoint(0, 30);
  }

  // Sends a permission request of session `session` through the bridge, which waits for its
  // answer, and waits until the island shows it open.
  void ask(const std::string& session, const json& fields) {
    json event = {
        {"hook_event_name", "PermissionRequest"}, {"session_id", session}, {"cwd", "/tmp"}};
    event.update(fields);
    bridges.push_back(startBridge(QByteArray::fromStdString(event.dump())));
    ASSERT_TRUE(bridges.back());
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << keep("island-not-open");
  }

  // Where the open island and its shadow lie on `screen`: its lower edge is where the desktop's
  // green shows through below its middle.
  static QRect openIsland(const QImage& screen) {
    int bottom = 40;
    while (bottom < screen.height()) {
      const QColor colour = screen.pixelColor(720, bottom);
      if (colour.green() - colour.red() > 30) break;
      ++bottom;
    }
    return QRect(QPoint(370, 0), QPoint(1070, bottom + kShadow));
  }

  // The screen once nothing moves on it any more.
  QImage settled() {
    EXPECT_TRUE(waitForStill(QRect(QPoint(0, 0), bench.screenSize()))) << keep("never-still");
    return bench.grabScreen();
  }

  static constexpr int kShadow = 26;
  // The closed island with its shadow.
  static inline const QRect kClosedIsland{560, 0, 320, 30 + kShadow};

  PrivateBus bus;
  // Where the application draws, for a view that is not the open island; outside it the
  // desktop shows.
  std::vector<QRect> drawn;
  // Where the pointer rests while the screen is compared: in the window, over no control.
  QPoint rest{720, 17};
  std::vector<std::unique_ptr<QProcess>> bridges;
};

TEST_P(ScrolledViewsDesktop, ShowsAfterScrollingAwayAndBackWhatItFirstDrew) {
  PRIVATE_BUS_OR_SKIP(bus);
  const QPoint wheelAt = show(GetParam());
  if (HasFatalFailure()) return;
  ASSERT_FALSE(wheelAt.isNull()) << DesktopTest::keep(
      QString("scrolled-%1-not-shown").arg(GetParam().label));
  // The pointer rests where it shows nothing: a row it rests on shows its tool tip.
  ASSERT_TRUE(bench.movePointer(rest));
  const QImage fresh = settled();
  if (drawn.empty()) drawn = {openIsland(fresh)};
  // One notch down and back, then far down and back up past the start; each notch drawn
  // before the next.
  for (const int notches : {1, 15}) {
    for (int notch = 0; notch < notches; ++notch) {
      ASSERT_TRUE(bench.click(wheelAt, 5));
      QTest::qWait(40);
    }
    settled();
    for (int notch = 0; notch < notches + 5; ++notch) {
      ASSERT_TRUE(bench.click(wheelAt, 4));
      QTest::qWait(40);
    }
    ASSERT_TRUE(bench.movePointer(rest));
    settled();
  }
  const QImage back = bench.grabScreen();
  const auto withoutMoving = [](QImage screen) {
    QPainter(&screen).fillRect(GetParam().moving, Qt::magenta);
    return screen;
  };
  const ImageCheck::Difference difference =
      ImageCheck::compare(withoutMoving(fresh), withoutMoving(back));
  const QString name = QString("scrolled-%1").arg(GetParam().label);
  if (const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS"); !folder.isEmpty()) {
    fresh.save(folder + "/" + name + "-fresh.png");
    back.save(folder + "/" + name + "-back.png");
  }
  EXPECT_EQ(difference.differingPixels, 0)
      << "largest channel difference " << difference.largestDelta << "\n"
      << DesktopTest::keep(name);
  // Nothing of the view is drawn out of its window's place, in either drawing.
  EXPECT_EQ(strayPixels(fresh, drawn), 0) << DesktopTest::keep(name + "-fresh-stray");
  EXPECT_EQ(strayPixels(back, drawn), 0) << DesktopTest::keep(name + "-stray");
}

INSTANTIATE_TEST_SUITE_P(Views, ScrolledViewsDesktop,
                         ::testing::Values(ScrollingView{"General", Shown::settingsPage, 0},
                                           ScrollingView{"Agents", Shown::settingsPage, 1},
                                           ScrollingView{"Widgets", Shown::settingsPage, 2},
                                           ScrollingView{"NowPlaying", Shown::settingsPage, 3},
                                           ScrollingView{"VolumeAndBrightness", Shown::settingsPage,
                                                         4},
                                           ScrollingView{"Sounds", Shown::settingsPage, 5},
                                           ScrollingView{"ShelfAndSystem", Shown::settingsPage, 6},
                                           ScrollingView{"About", Shown::settingsPage, 7},
                                           ScrollingView{"PlanCard", Shown::planCard, 0, QRect(415, 40, 50, 60)},
                                           ScrollingView{"PermissionCards", Shown::permissionCards,
                                                         0, QRect(415, 40, 50, 420)},
                                           ScrollingView{"PullRequests", Shown::pullRequests}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
