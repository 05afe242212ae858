// What the closed island looks like for each content, grabbed off screen: the island on its
// background as the root view places it, checked by size, bounding box and sampled colours.
#include <gtest/gtest.h>

#include <functional>

#include "Agents/Sessions/AgentKindInfo.h"
#include "ClosedGrab.h"
#include "Design/Colors.h"
#include "Design/StatusColors.h"
#include "PresenterFixture.h"

namespace {

// The island as the root view places it: the background in the island's outline and the
// closed island view over it, at the top centre of a 600-point-wide strip.
const char* const kIsland = R"(
import QtQuick
import Tamberlyn
Item {
    id: strip
    required property ClosedIslandPresenter presenter
    property bool glass: false
    property bool isOpen: false
    width: 600
    height: 200
    IslandBackground {
        x: (strip.width - width) / 2
        width: strip.isOpen ? 480 : strip.presenter.closedSize.width
        height: strip.isOpen ? 160 : strip.presenter.closedSize.height
        topRadius: strip.isOpen ? 14 : 6
        bottomRadius: strip.isOpen ? 36 : 10
        isOpen: strip.isOpen
        glass: strip.glass
        notchFraction: strip.presenter.notchSize.height / height
    }
    ClosedIslandView {
        x: (strip.width - width) / 2
        width: strip.presenter.closedSize.width
        height: strip.presenter.notchSize.height
        presenter: strip.presenter
    }
    ClosedIslandBubbles {
        x: (strip.width - width) / 2
        width: strip.presenter.closedSize.width
        height: strip.presenter.closedSize.height
        presenter: strip.presenter
    }
    RevealEffect {
        y: 100
        width: 60
        height: 20
        progress: 0.5
        Rectangle { width: 60; height: 20; color: "white" }
    }
}
)";

class ClosedIslandGrab : public PresenterFixture {
 protected:
  std::unique_ptr<ClosedGrab> show(QVariantMap extra = {}) {
    extra.insert("presenter", QVariant::fromValue(presenter_.get()));
    return std::make_unique<ClosedGrab>(kIsland, extra);
  }
  // The island's box in the strip: centred, 32 high.
  static QRect island(int width) { return QRect((600 - width) / 2, 0, width, 32); }
  // The wings' boxes, without the 4-point padding at the outer edge.
  static QRect leadingWing(int width) {
    const int wing = (width - 200 - 8) / 2;
    return QRect(island(width).left() + 4, 0, wing, 32);
  }
  static QRect trailingWing(int width) {
    const int wing = (width - 200 - 8) / 2;
    return QRect(island(width).right() - 4 - wing + 1, 0, wing, 32);
  }
  static int near(const QImage& image, QRect area, QColor color, int tolerance = 40) {
    return ClosedGrab::countNear(image, area, color, tolerance);
  }
  // Edges are antialiased: a box matches within 2 pixels on every side.
  static void expectBox(const QImage& image, QRect expected) {
    const QRect box = ClosedGrab::contentBox(image, QRect(0, 0, 600, 80));
    EXPECT_NEAR(box.left(), expected.left(), 2);
    EXPECT_NEAR(box.right(), expected.right(), 2);
    EXPECT_NEAR(box.top(), expected.top(), 2);
    EXPECT_NEAR(box.bottom(), expected.bottom(), 2);
  }
};

TEST_F(ClosedIslandGrab, BareIslandIsTheNotchAlone) {
  auto view = show();
  const QImage image = view->grab();
  ClosedGrab::keep(image, "bare");
  expectBox(image, island(200));
  EXPECT_GT(near(image, island(200), Qt::black, 8), 200 * 32 * 9 / 10);
}

TEST_F(ClosedIslandGrab, OneWorkingAgentShowsItsAccentGrid) {
  send(AgentKind::claude, "a", "UserPromptSubmit");
  auto view = show();
  const QColor accent = AgentKindInfo::accent(AgentKind::claude);
  ASSERT_TRUE(view->grabUntil(
      [&](const QImage& image) { return near(image, trailingWing(288), accent, 60) > 20; }));
  const QImage image = view->grab();
  ClosedGrab::keep(image, "working-one");
  expectBox(image, island(288));
  // The Claude Code mark on the left, in its orange.
  EXPECT_GT(near(image, leadingWing(288), Colors::claudeOrange(), 40), 30);
}

TEST_F(ClosedIslandGrab, TwoWorkingKindsShowAWhiteGridAndTwoMarks) {
  send(AgentKind::claude, "a", "UserPromptSubmit");
  send(AgentKind::codex, "b", "UserPromptSubmit");
  auto view = show();
  ASSERT_TRUE(view->grabUntil(
      [&](const QImage& image) { return near(image, trailingWing(288), Qt::white, 60) > 20; }));
  const QImage image = view->grab();
  ClosedGrab::keep(image, "working-two");
  EXPECT_EQ(near(image, trailingWing(288), AgentKindInfo::accent(AgentKind::claude), 30), 0);
  // The newest (Codex, white) on top; Claude Code's orange shows behind it, faded.
  EXPECT_GT(near(image, leadingWing(288), Qt::white, 30), 20);
}

TEST_F(ClosedIslandGrab, AttentionShowsTheMarkAndTheHand) {
  send(AgentKind::claude, "a", "Notification", {{"message", "Claude needs your permission"}});
  ASSERT_EQ(presenter_->kind(), "attention");
  auto view = show();
  // The mark is drawn through a layer under the software renderer: it may come a frame late.
  ASSERT_TRUE(view->grabUntil([&](const QImage& image) {
    return near(image, leadingWing(288), Colors::claudeOrange(), 40) > 30;
  }));
  const QImage image = view->grab();
  ClosedGrab::keep(image, "attention");
  EXPECT_GT(near(image, trailingWing(288), StatusColors::orange(), 50), 15);
}

// A second agent taking the wing from a first one brings its own mark: Gemini CLI's white
// gives way to Claude Code's orange, whether the wing shows who needs the user or who finished.
class ClosedIslandMarkGrab;
struct MarkHandOver {
  const char* name;
  std::function<void(ClosedIslandMarkGrab&)> first;
  std::function<void(ClosedIslandMarkGrab&)> second;
};
void PrintTo(const MarkHandOver& c, std::ostream* os) { *os << c.name; }

class ClosedIslandMarkGrab : public ClosedIslandGrab,
                             public ::testing::WithParamInterface<MarkHandOver> {
 public:
  using PresenterFixture::presenter_;
  using PresenterFixture::send;
};

TEST_P(ClosedIslandMarkGrab, TheWingShowsTheNewestAgentsMark) {
  GetParam().first(*this);
  auto view = show();
  const auto orange = [&](const QImage& image) {
    return near(image, leadingWing(288), Colors::claudeOrange(), 40);
  };
  ASSERT_TRUE(view->grabUntil([&](const QImage& image) {
    return near(image, leadingWing(288), Qt::white, 40) > 30 && orange(image) == 0;
  }));
  GetParam().second(*this);
  EXPECT_TRUE(view->grabUntil([&](const QImage& image) { return orange(image) > 30; }))
      << GetParam().name;
  ClosedGrab::keep(view->grab(), QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Wings, ClosedIslandMarkGrab,
    ::testing::Values(
        MarkHandOver{"attention",
                     [](ClosedIslandMarkGrab& t) {
                       t.send(AgentKind::gemini, "g", "Notification",
                              {{"message", "Gemini needs your attention"}});
                     },
                     [](ClosedIslandMarkGrab& t) {
                       t.send(AgentKind::claude, "c", "PermissionRequest",
                              {{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}}, true);
                     }},
        MarkHandOver{"agentDone",
                     [](ClosedIslandMarkGrab& t) {
                       t.presenter_->setTransient(
                           TransientActivity::agentDone(AgentKind::gemini, "site"), 1);
                     },
                     [](ClosedIslandMarkGrab& t) {
                       t.presenter_->setTransient(
                           TransientActivity::agentDone(AgentKind::claude, "site"), 2);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClosedIslandGrab, VolumeMessageIsWideWithALevelBar) {
  presenter_->setTransient(TransientActivity::volume(0.5f, false), 1);
  auto view = show();
  const QImage image = view->grab();
  ClosedGrab::keep(image, "volume");
  expectBox(image, island(444));
  // The bar: 78 × 5 at the wing's outer edge, white over half of it, faint white after.
  const QRect wing = trailingWing(444);
  int whiteColumns = 0;
  for (int x = wing.left(); x <= wing.right(); ++x) {
    if (near(image, QRect(x, 16, 1, 1), Qt::white, 30) == 1) ++whiteColumns;
  }
  EXPECT_NEAR(whiteColumns, 39, 4);
  // A speaker glyph on the left.
  EXPECT_GT(near(image, leadingWing(444), Qt::white, 60), 15);
}

TEST_F(ClosedIslandGrab, LowBatteryTextIsRed) {
  presenter_->setTransient(TransientActivity::battery(20, false, "Low battery"), 1);
  auto view = show();
  const QImage image = view->grab();
  ClosedGrab::keep(image, "battery");
  EXPECT_GT(near(image, trailingWing(288), StatusColors::red(), 60), 15);
  EXPECT_EQ(near(image, trailingWing(288), StatusColors::green(), 40), 0);
}

TEST_F(ClosedIslandGrab, AgentDoneDrawsAGreenCheck) {
  presenter_->setTransient(TransientActivity::agentDone(AgentKind::codex, "site"), 1);
  auto view = show();
  ASSERT_TRUE(view->grabUntil([&](const QImage& image) {
    return near(image, trailingWing(288), StatusColors::successGreen(), 40) > 20;
  }));
  // Fully drawn and the glow gone by 1.4 s.
  ASSERT_TRUE(view->grabUntil([&](const QImage& image) {
    static int last = -1;
    const int now = near(image, trailingWing(288), StatusColors::successGreen(), 40);
    const bool steady = now == last;
    last = now;
    return steady && now > 30;
  }));
  ClosedGrab::keep(view->grab(), "agent-done");
}

TEST_F(ClosedIslandGrab, MusicShowsArtworkAndWaveform) {
  presenter_->setMusic(true, {}, {QColor(255, 80, 160), QColor(80, 140, 255)});
  auto view = show();
  // The bars grow out of dots within half a second: wait until a bar reaches well above the
  // dots in the middle of the wing.
  ASSERT_TRUE(view->grabUntil([&](const QImage& image) {
    const QRect high(trailingWing(288).left(), 4, trailingWing(288).width(), 6);
    return near(image, high, QColor(255, 80, 160), 70) +
               near(image, high, QColor(80, 140, 255), 70) +
               near(image, high, QColor(168, 110, 208), 70) >
           0;
  }));
  const QImage image = view->grab();
  ClosedGrab::keep(image, "music");
  expectBox(image, island(288));
  // The grey placeholder on the left, and coloured bars on the right.
  EXPECT_GT(near(image, leadingWing(288), QColor(70, 70, 72), 30), 40);
  const int pink = near(image, trailingWing(288), QColor(255, 80, 160), 80);
  const int blue = near(image, trailingWing(288), QColor(80, 140, 255), 80);
  EXPECT_GT(pink + blue, 10);
}

TEST_F(ClosedIslandGrab, MeetingShowsThePageAndTheCountdown) {
  presenter_->setLiveEvent(
      CalendarPort::Item{"ev", "Standup", clock_.now().addSecs(5 * 60), std::nullopt});
  auto view = show();
  const QImage image = view->grab();
  ClosedGrab::keep(image, "meeting");
  EXPECT_GT(near(image, leadingWing(288), QColor(255, 69, 59), 40), 10);  // the red band
  EXPECT_GT(near(image, leadingWing(288), Qt::white, 30), 40);            // the page
  EXPECT_GT(near(image, trailingWing(288), Qt::white, 60), 15);           // "5m"
}

TEST_F(ClosedIslandGrab, BubblesStandBesideTheIsland) {
  send(AgentKind::claude, "a", "UserPromptSubmit");
  presenter_->setLiveEvent(
      CalendarPort::Item{"ev", "Standup", clock_.now().addSecs(5 * 60), std::nullopt});
  presenter_->setMusic(true, {}, {QColor(80, 140, 255)});
  auto view = show();
  // The meeting page on the left, 6 points off the island; the waveform on the right.
  const QRect left(island(288).left() - 6 - 30, 0, 30, 32);
  const QRect right(island(288).right() + 6, 0, 30, 32);
  ASSERT_TRUE(view->grabUntil([&](const QImage& image) {
    return near(image, left, QColor(255, 69, 59), 40) > 5 &&
           near(image, right, QColor(80, 140, 255), 60) > 3;
  }));
  ClosedGrab::keep(view->grab(), "bubbles");
  // Opening the island takes them away.
  presenter_->setOpen(true);
  ASSERT_TRUE(view->grabUntil([&](const QImage& image) {
    return !ClosedGrab::contentBox(image, left).isValid() &&
           !ClosedGrab::contentBox(image, right).isValid();
  }));
}

TEST_F(ClosedIslandGrab, RevealEffectFadesAndShrinksAboutTheTop) {
  auto view = show();
  const QImage image = view->grab();
  // At progress 0.5: half opaque white over the grey, 97% wide, lifted by 4 points.
  const QRect box = ClosedGrab::contentBox(image, QRect(0, 90, 100, 40));
  EXPECT_NEAR(box.width(), 60 * 0.97, 2);
  EXPECT_NEAR(box.top(), 96, 1);
  EXPECT_NEAR(qRed(image.pixel(30, 105)), 128 + 127 / 2, 4);
}

TEST_F(ClosedIslandGrab, BlackAndGlassStyles) {
  // Closed: solid black in both styles.
  for (bool glass : {false, true}) {
    auto view = show({{"glass", glass}});
    const QImage image = view->grab();
    EXPECT_GT(near(image, island(200), Qt::black, 8), 200 * 32 * 9 / 10) << glass;
  }
  // Open: the black style stays black below the notch; the glass style lets the grey through
  // more and more towards the bottom, and stays black over the notch.
  auto black = show({{"isOpen", true}});
  auto glass = show({{"isOpen", true}, {"glass", true}});
  const QImage blackImage = black->grab();
  const QImage glassImage = glass->grab();
  ClosedGrab::keep(blackImage, "open-black");
  ClosedGrab::keep(glassImage, "open-glass");
  const QPoint low(300, 150);
  EXPECT_LT(qRed(blackImage.pixel(low)), 8);
  EXPECT_GT(qRed(glassImage.pixel(low)), 8);
  EXPECT_LT(qRed(glassImage.pixel(QPoint(300, 10))), 8);
  const QPoint middle(300, 60);
  EXPECT_LT(qRed(glassImage.pixel(middle)), qRed(glassImage.pixel(low)));
}

}  // namespace
