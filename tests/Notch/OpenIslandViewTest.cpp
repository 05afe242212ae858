#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

#include "Notch/OpenIslandPresenter.h"
#include "OpenIslandFixture.h"
#include "Harness/EventLoopWait.h"
#include "Harness/ViewGrab.h"

namespace {

// The open island on black, 20 points from the window's left edge as the root view insets
// it; made once the presenter is set.
const char* const kStage = R"(
import QtQuick
import Tamberlyn

Rectangle {
    id: stage

    property OpenIslandPresenter presenter: null
    readonly property Item island: loader.item

    width: 680
    height: 320
    color: "black"

    Loader {
        id: loader

        x: 20
        active: stage.presenter !== null
        sourceComponent: OpenIslandView {
            presenter: stage.presenter
        }
    }
}
)";

// The smallest rectangle of `area` holding every pixel that `match` accepts; null when none.
QRect boundingBox(const QImage& image, const std::function<bool(QColor)>& match, QRect area = {}) {
  if (area.isNull()) area = image.rect();
  area = area.intersected(image.rect());
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!match(image.pixelColor(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool nearColor(QColor a, QColor b, int tolerance = 12) {
  return ImageCheck::close(a, b, tolerance);
}

// Keeps `image` for a person to look at (ImageCheck::keepGrab).
void keep(const QImage& image, const char* name) {
  ImageCheck::keepGrab(image, QLatin1String(name));
}

// Where the header's parts fall in the window for a 200 × 24 notch without a housing: the
// header is 30 high, its row carries 6 points of padding on top, so the 26-point switcher
// is centred at y 18; the switcher starts 20 points into the island.
constexpr int kIslandX = 20;
constexpr int kSwitcherX = kIslandX + 20;
constexpr int kSwitcherTop = 5;
constexpr int kSwitcherCentreY = 18;
constexpr int kHeaderHeight = 30;

int tabLeft(int index) { return kSwitcherX + 2 + index * 34; }

// The island's colours over black: the switcher's fill (white 0.07) and the selection pill
// over it (white 0.16).
const QColor kSwitcherFill(18, 18, 18);
const QColor kPill(56, 56, 56);

class OpenIslandViewTest : public OpenIslandFixture {
 protected:
  OpenIslandViewTest()
      : presenter_(OpenIslandPresenter::Sources{store_.get(), prefs_.get(), &updater_, &shelf_}) {
    presenter_.setNotchSize({200, 24});
    presenter_.setHasPhysicalNotch(false);
    presenter_.setOnSelectTab([this](NotchTab tab) {
      chosen_.push_back(tab);
      presenter_.setTab(tab);
    });
  }

  // Shows the island and waits for its reveal to end.
  std::unique_ptr<ViewScene> show() {
    auto view = std::make_unique<ViewScene>(kStage);
    EXPECT_TRUE(view->isReady()) << view->errors().toStdString();
    if (!view->isReady()) return view;
    view->root()->setProperty("presenter", QVariant::fromValue(&presenter_));
    EXPECT_TRUE(island(*view)) << "the island was not made";
    if (!island(*view)) return view;
    EXPECT_TRUE(waitUntil([&] { return view->window()->isExposed(); }));
    EXPECT_TRUE(waitUntil([&] { return island(*view)->property("revealed").toBool(); }));
    return view;
  }

  static QQuickItem* island(const ViewScene& view) {
    return view.root()->property("island").value<QQuickItem*>();
  }

  // Grabs until `done` holds for the grab (animations settle), up to 10 s.
  static QImage grabWhen(const ViewScene& view, const std::function<bool(const QImage&)>& done) {
    QImage image;
    waitUntil([&] {
      image = view.grab();
      return done(image);
    });
    return image;
  }

  static bool pillOn(const QImage& image, int index) {
    for (int i = 0; i < 3; ++i) {
      const QColor sample = image.pixelColor(tabLeft(i) + 4, kSwitcherCentreY);
      if (!nearColor(sample, i == index ? kPill : kSwitcherFill, 6)) return false;
    }
    return true;
  }

  OpenIslandPresenter presenter_;
  std::vector<NotchTab> chosen_;
};

TEST_F(OpenIslandViewTest, SelectionPillSitsBehindTheSelectedTab) {
  auto view = show();
  ASSERT_TRUE(view->isReady() && island(*view));
  const std::vector<std::pair<NotchTab, const char*>> tabs = {
      {NotchTab::home, "open-island-home"},
      {NotchTab::agents, "open-island-agents"},
      {NotchTab::shelf, "open-island-shelf"}};
  for (int index = 0; index < 3; ++index) {
    presenter_.setTab(tabs[size_t(index)].first);
    const QImage image = grabWhen(*view, [&](const QImage& i) { return pillOn(i, index); });
    keep(image, tabs[size_t(index)].second);
    EXPECT_TRUE(pillOn(image, index)) << "tab " << index;

    // The switcher is a capsule 4 + 3 × 32 + 2 × 2 = 104 wide and 26 high.
    const QRect switcher = boundingBox(
        image, [](QColor c) { return c.red() >= 12; }, QRect(0, 0, 200, kHeaderHeight));
    EXPECT_NEAR(switcher.left(), kSwitcherX, 1);
    EXPECT_NEAR(switcher.width(), 104, 2);
    EXPECT_NEAR(switcher.top(), kSwitcherTop, 1);
    EXPECT_NEAR(switcher.height(), 26, 2);
  }
}

TEST_F(OpenIslandViewTest, AgentsBadgeIsBlackOnOrangeAtTheTabsCorner) {
  requestPermissions("s1", 1);
  requestPermissions("s2", 2);
  ASSERT_EQ(presenter_.agentsBadge(), 3);
  auto view = show();
  ASSERT_TRUE(view->isReady() && island(*view));
  const auto orange = [](QColor c) { return nearColor(c, QColor(255, 159, 10), 40); };
  const QImage image =
      grabWhen(*view, [&](const QImage& i) { return boundingBox(i, orange).width() >= 12; });
  keep(image, "open-island-badge");

  const QRect badge = boundingBox(image, orange);
  ASSERT_FALSE(badge.isNull());
  EXPECT_NEAR(badge.width(), 13, 1);
  EXPECT_NEAR(badge.height(), 13, 1);
  // Its top-trailing corner stands 3 points right of and above the agents tab's.
  EXPECT_NEAR(badge.right() + 1, tabLeft(1) + 32 + 3, 1);
  EXPECT_NEAR(badge.top(), kSwitcherTop + 2 - 3, 1);
  // Dark digits inside it.
  const QRect digits = boundingBox(
      image, [](QColor c) { return c.red() < 110 && c.green() < 110; },
      badge.adjusted(2, 2, -2, -2));
  EXPECT_FALSE(digits.isNull());

  // No badge on the home or shelf tab.
  EXPECT_TRUE(boundingBox(image, orange, QRect(0, 0, tabLeft(1), kHeaderHeight)).isNull());
  EXPECT_TRUE(boundingBox(image, orange, QRect(tabLeft(2) + 4, 0, 60, kHeaderHeight)).isNull());
}

TEST_F(OpenIslandViewTest, UpdateButtonStandsLeftOfTheSettingsButton) {
  auto view = show();
  ASSERT_TRUE(view->isReady() && island(*view));
  const auto green = [](QColor c) { return nearColor(c, QColor(48, 209, 88), 50); };
  // The buttons' row ends 7 points past the header's 20-point inset.
  const int buttonsRight = kIslandX + 640 - 20 + 7;
  const QRect settingsSlot(buttonsRight - 26, 0, 26, kHeaderHeight);
  const auto lit = [](QColor c) { return c.red() > 40; };
  EXPECT_FALSE(boundingBox(view->grab(), lit, settingsSlot).isNull()) << "no settings symbol";
  EXPECT_TRUE(boundingBox(view->grab(), green).isNull());

  updater_.setAvailableVersion("2.1.0");
  QImage image = grabWhen(*view, [&](const QImage& i) {
    return boundingBox(i, green).width() >= 10 && island(*view)->property("revealed").toBool();
  });
  keep(image, "open-island-update");
  const QRect update = boundingBox(image, green);
  ASSERT_FALSE(update.isNull());
  EXPECT_LT(update.right(), settingsSlot.left());
  EXPECT_GE(update.left(), settingsSlot.left() - 26);

  // Cleared, it shrinks away.
  updater_.setAvailableVersion("");
  image = grabWhen(*view, [&](const QImage& i) { return boundingBox(i, green).isNull(); });
  EXPECT_TRUE(boundingBox(image, green).isNull());
}

TEST_F(OpenIslandViewTest, ClickingATabSelectsItOnlyWhenItIsNew) {
  auto view = show();
  ASSERT_TRUE(view->isReady() && island(*view));
  QQuickWindow* window = view->root()->window();
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(tabLeft(0) + 16, kSwitcherCentreY));
  EXPECT_TRUE(chosen_.empty());

  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(tabLeft(2) + 16, kSwitcherCentreY));
  EXPECT_EQ(chosen_, std::vector<NotchTab>{NotchTab::shelf});
  const QImage image = grabWhen(*view, [&](const QImage& i) { return pillOn(i, 2); });
  EXPECT_TRUE(pillOn(image, 2));
}

// The brightest red level within one tab's slot: the glyph's colour.
int glyphLevel(const QImage& image, int index) {
  int level = 0;
  for (int y = kSwitcherTop + 4; y < kSwitcherTop + 22; ++y) {
    for (int x = tabLeft(index) + 6; x < tabLeft(index) + 26; ++x) {
      level = std::max(level, image.pixelColor(x, y).red());
    }
  }
  return level;
}

TEST_F(OpenIslandViewTest, PointerBrightensTheTabAndTheButtonUnderIt) {
  auto view = show();
  ASSERT_TRUE(view->isReady() && island(*view));
  QQuickWindow* window = view->root()->window();
  const QImage before = view->grab();
  const int idle = glyphLevel(before, 1);  // white at 0.36 over the switcher's fill

  // Straight from the home tab onto the agents tab: the agents tab stays the hovered one.
  QTest::mouseMove(window, QPoint(tabLeft(0) + 16, kSwitcherCentreY));
  QTest::mouseMove(window, QPoint(tabLeft(1) + 16, kSwitcherCentreY));
  // Hover fades are animated: wait for the settled frame, not the first one that moved.
  QImage image = grabWhen(*view, [&](const QImage& i) {
    return glyphLevel(i, 1) > idle + 40 && std::abs(glyphLevel(i, 2) - idle) <= 6;
  });
  EXPECT_GT(glyphLevel(image, 1), idle + 40);                  // white at 0.58
  EXPECT_NEAR(glyphLevel(image, 2), idle, 6);                  // the shelf tab is not hovered
  EXPECT_GT(glyphLevel(image, 0), glyphLevel(image, 1) + 60);  // the selected tab is white

  // Over the settings button its faint circle appears behind the symbol.
  const int buttonsRight = kIslandX + 640 - 20 + 7;
  const QPoint settings(buttonsRight - 13, kSwitcherCentreY);
  const QPoint circleEdge(buttonsRight - 24, kSwitcherCentreY);
  EXPECT_LT(before.pixelColor(circleEdge).red(), 6);
  QTest::mouseMove(window, settings);
  image = grabWhen(*view, [&](const QImage& i) {
    return nearColor(i.pixelColor(circleEdge), kSwitcherFill, 6) &&
           std::abs(glyphLevel(i, 1) - idle) <= 6;
  });
  EXPECT_TRUE(nearColor(image.pixelColor(circleEdge), kSwitcherFill, 6));
  EXPECT_NEAR(glyphLevel(image, 1), idle, 6);  // the tab lost its hover
}

TEST_F(OpenIslandViewTest, HomeShowsTheNotPlayingPlaceholder) {
  auto view = show();
  ASSERT_TRUE(view->isReady() && island(*view));
  const QImage image = view->grab();
  keep(image, "open-island-home-empty");

  // 30 of header, 100 of row, 12 above and 20 below it.
  EXPECT_DOUBLE_EQ(island(*view)->width(), 640);
  EXPECT_DOUBLE_EQ(island(*view)->height(), kHeaderHeight + 100 + 32);

  // The artwork placeholder: a grey square of 100 at the content's top-left corner.
  const int contentX = kIslandX + 20;
  const int contentY = kHeaderHeight + 12;
  const auto grey = [](QColor c) {
    return c.red() >= 30 && c.red() <= 90 && std::abs(c.red() - c.blue()) <= 8;
  };
  const QRect artwork = boundingBox(image, grey, QRect(contentX - 4, contentY - 4, 110, 110));
  EXPECT_NEAR(artwork.left(), contentX, 1);
  EXPECT_NEAR(artwork.top(), contentY, 1);
  EXPECT_NEAR(artwork.width(), 100, 2);
  EXPECT_NEAR(artwork.height(), 100, 2);

  // The title in white, beside it and at its top.
  const QRect title = boundingBox(
      image, [](QColor c) { return c.red() > 200; }, QRect(contentX + 100, contentY, 300, 20));
  ASSERT_FALSE(title.isNull());
  EXPECT_NEAR(title.left(), contentX + 112, 3);
  EXPECT_LT(title.top(), contentY + 6);
}

// How much of the drop zone's top edge near row `y` is drawn (the dashes leave gaps); the
// best of three rows, since the zone grows slightly while targeted.
double drawnShare(const QImage& image, int y, int left, int right) {
  double best = 0;
  for (int row = y - 1; row <= y + 1; ++row) {
    int drawn = 0;
    for (int x = left; x < right; ++x) drawn += image.pixelColor(x, row).red() > 20 ? 1 : 0;
    best = std::max(best, double(drawn) / (right - left));
  }
  return best;
}

TEST_F(OpenIslandViewTest, EmptyShelfShowsTheDropZone) {
  presenter_.setTab(NotchTab::shelf);
  auto view = show();
  ASSERT_TRUE(view->isReady() && island(*view));
  QImage image = view->grab();
  keep(image, "open-island-shelf-empty");

  // The zone spans the content's full width, with its text centred in it.
  const int contentX = kIslandX + 20;
  const int contentY = kHeaderHeight + 12;
  const QRect zone = boundingBox(
      image, [](QColor c) { return c.red() > 20; },
      QRect(0, contentY - 2, 680, int(island(*view)->height()) - contentY));
  EXPECT_NEAR(zone.left(), contentX, 1);
  EXPECT_NEAR(zone.width(), 600, 2);
  EXPECT_NEAR(zone.top(), contentY, 1);
  const QRect text = boundingBox(
      image, [](QColor c) { return c.red() > 200; }, zone);
  ASSERT_FALSE(text.isNull());
  EXPECT_NEAR(text.center().x(), zone.center().x(), 3);
  // The border is dashed: a row along its top edge is drawn only in part.
  const double share = drawnShare(image, zone.top(), zone.left() + 20, zone.right() - 20);
  EXPECT_GT(share, 0.4);
  EXPECT_LT(share, 0.75);

  // A drag over the island turns the border solid.
  island(*view)->setProperty("dropTargeted", true);
  image = grabWhen(*view, [&](const QImage& i) {
    return drawnShare(i, zone.top(), zone.left() + 20, zone.right() - 20) > 0.95;
  });
  keep(image, "open-island-shelf-targeted");
  EXPECT_GT(drawnShare(image, zone.top(), zone.left() + 20, zone.right() - 20), 0.95);
}

}  // namespace
