#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QQmlEngine>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "Notch/IslandViews.h"
#include "Notch/IslandWindowArea.h"
#include "Notch/NotchOutline.h"
#include "Notch/NotchHitAreas.h"
#include "Notch/NotchViewModel.h"
#include "Notch/NotchWindowController.h"
#include "Notch/QuickIslandSurface.h"
#include "NotchFakes.h"
#include "PresenterFixture.h"
#include "Runtime/Scheduler.h"
#include "Harness/EventLoopWait.h"
#include "ViewsModule.h"

namespace {

NotchOutline* findOutline(QQuickItem* item) {
  if (auto* outline = qobject_cast<NotchOutline*>(item)) return outline;
  for (QQuickItem* child : item->childItems()) {
    if (NotchOutline* found = findOutline(child)) return found;
  }
  return nullptr;
}

// The engine the islands share in the application.
QQmlEngine& viewsEngine() {
  static QQmlEngine* const engine = [] {
    auto* made = new QQmlEngine;
    ViewsModule::addTo(*made);
    return made;
  }();
  return *engine;
}

NotchOutline* outlineOf(const IslandSurface& surface) {
  auto* window = qobject_cast<QQuickWindow*>(surface.window());
  return window ? findOutline(window->contentItem()) : nullptr;
}

// The island's window loads its view and draws the outline at the model's size and radii,
// centred at the top of the 820 × 560 panel, whatever part of the panel the window covers.
TEST(NotchRootView, DrawsTheIslandAtTheModelsSize) {
  NotchViewModel model(makeScreen(1, QRectF(0, 0, 1440, 900), 32), 200);
  QuickIslandSurface surface(viewsEngine(), model);
  surface.place(IslandSurface::frameFor(QRectF(0, 0, 1440, 900)), nullptr);
  surface.setVisibleShape(QRegion(620, 0, 200, 32));
  NotchOutline* outline = outlineOf(surface);
  ASSERT_NE(outline, nullptr);
  const auto onScreen = [&](QPointF point) {
    return outline->mapToScene(point) + QPointF(surface.windowFrame().topLeft());
  };
  EXPECT_EQ(QSizeF(outline->width(), outline->height()), QSizeF(200, 32));
  EXPECT_EQ(onScreen(QPointF(0, 0)), QPointF(620, 0));
  EXPECT_EQ(outline->bottomRadius(), 10);

  model.setOpen(true);
  surface.setVisibleShape(QRegion(386, 0, 668, 186));
  EXPECT_TRUE(waitUntil([&] { return outline->width() == 668 && outline->height() == 186; }));
  EXPECT_TRUE(
      waitUntil([&] { return outline->topRadius() == 14 && outline->bottomRadius() == 36; }));
  EXPECT_EQ(onScreen(QPointF(0, 0)), QPointF(386, 0));
}

// The window covers the island and what takes the pointer, with room for the springs'
// overshoot: it grows at once as the island opens, and shrinks only once the island has
// settled closed, to no more than the closed island. Its regions are in its own coordinates;
// open pop-ups widen both.
TEST(NotchRootView, WindowCoversOnlyTheIsland) {
  NotchViewModel model(makeScreen(1, QRectF(0, 0, 1440, 900), 32), 200);
  QuickIslandSurface surface(viewsEngine(), model);
  surface.place(IslandSurface::frameFor(QRectF(0, 0, 1440, 900)), nullptr);
  surface.setVisibleShape(QRegion(620, 0, 200, 32));
  surface.setInputRegion(QRegion(612, 0, 216, 34));
  constexpr int m = IslandWindowArea::kMargin;
  constexpr int c = IslandWindowArea::kClosedMargin;
  EXPECT_EQ(surface.windowFrame(), QRect(612 - c, 0, 216 + 2 * c, 34 + c));
  const QRect closed(612, 0, 216, 34);
  EXPECT_TRUE(waitUntil([&] { return surface.window()->geometry() == closed; }, 10000));
  EXPECT_EQ(surface.inputRegion(), QRegion(0, 0, 216, 34));
  EXPECT_EQ(surface.visibleShape(), QRegion(8, 0, 200, 32));

  const QRect open(386 - m, 0, 668 + 2 * m, 186 + m);
  model.setOpen(true);
  surface.setVisibleShape(QRegion(386, 0, 668, 186));
  surface.setInputRegion(QRegion(384, 0, 672, 188));
  EXPECT_EQ(surface.windowFrame(), QRect(384 - m, 0, 672 + 2 * m, 188 + m));
  EXPECT_EQ(surface.inputRegion(), QRegion(m, 0, 672, 188));
  // At rest the open island keeps the room its shadow is drawn in.
  QTest::qWait(1500);
  EXPECT_EQ(surface.windowFrame(), QRect(384 - m, 0, 672 + 2 * m, 188 + m));

  surface.setPopupAreas({QRectF(500, 300, 100, 50)});  // the panel's (310, 0) is its origin
  EXPECT_EQ(surface.windowFrame().bottom(), 350 + m - 1);
  EXPECT_TRUE(surface.inputRegion().contains(QPoint(810, 300) - surface.windowFrame().topLeft()));
  surface.setPopupAreas({});

  model.setOpen(false);
  surface.setVisibleShape(QRegion(620, 0, 200, 32));
  surface.setInputRegion(QRegion(612, 0, 216, 34));
  EXPECT_TRUE(surface.windowFrame().contains(open));  // still animating closed
  EXPECT_EQ(surface.inputRegion(),
            QRegion(612, 0, 216, 34).translated(-surface.windowFrame().topLeft()));
  EXPECT_TRUE(waitUntil([&] { return surface.windowFrame() == closed; }, 10000));
  EXPECT_EQ(surface.inputRegion(), QRegion(0, 0, 216, 34));
}

}  // namespace

namespace {

QQuickItem* findByType(QQuickItem* item, const char* typePrefix) {
  if (QString::fromLatin1(item->metaObject()->className()).startsWith(typePrefix)) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findByType(child, typePrefix)) return found;
  }
  return nullptr;
}

// Animation time that moves only when the test steps it.
class SteppedAnimationDriver final : public QAnimationDriver {
 public:
  qint64 elapsed() const override { return now_; }
  void step(qint64 ms) {
    now_ += ms;
    advance();
  }

 private:
  qint64 now_ = 0;
};

// How opaque `item` is drawn, with the opacity of everything it lies in.
double drawnOpacity(const QQuickItem* item) {
  double opacity = 1;
  for (; item; item = item->parentItem()) opacity *= item->opacity();
  return opacity;
}

// The open island is built once after the island's first frame, while it is still closed,
// and then kept: closing fades it out (from opaque to nothing in 0.1 s, easing out) and then
// hides it (no input, nothing drawn), and each opening shows the same view, revealing it
// again.
TEST(NotchRootView, OpenIslandIsBuiltAheadAndKeptAcrossOpenings) {
  NotchViewModel model(makeScreen(1, QRectF(0, 0, 1440, 900), 32), 200);
  QuickIslandSurface surface(viewsEngine(), model, std::make_unique<IslandViews>(model, IslandViews::Sources{}));
  surface.place(IslandSurface::frameFor(QRectF(0, 0, 1440, 900)), nullptr);
  surface.setVisibleShape(QRegion(620, 0, 200, 32));
  surface.orderFront();
  auto* window = qobject_cast<QQuickWindow*>(surface.window());
  ASSERT_NE(window, nullptr);

  QPointer<QQuickItem> built;
  ASSERT_TRUE(waitUntil([&] {
    built = findByType(window->contentItem(), "OpenIslandView");
    return !built.isNull();
  }));
  EXPECT_FALSE(model.isOpen());
  EXPECT_FALSE(built->isVisible());

  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    model.setOpen(true);
    EXPECT_EQ(findByType(window->contentItem(), "OpenIslandView"), built.data());
    EXPECT_TRUE(built->isVisible());
    EXPECT_TRUE(waitUntil([&] { return built->property("revealed").toBool(); }));
    EXPECT_EQ(drawnOpacity(built), 1);

    SteppedAnimationDriver time;
    time.install();
    model.setOpen(false);
    // Animations start a turn or two of the event loop later, which starts the driver; on a
    // busy machine the fade may join it a step after the island's own springs.
    ASSERT_TRUE(waitUntil([&] { return time.isRunning(); }));
    for (int step = 0; step < 20 && !built.isNull() && drawnOpacity(built) == 1; ++step) {
      time.step(1);
      QCoreApplication::processEvents();
    }
    ASSERT_FALSE(built.isNull()) << "closing destroyed the open island";
    ASSERT_LT(drawnOpacity(built), 1) << "no fade began";
    time.step(40);
    ASSERT_FALSE(built.isNull()) << "closing destroyed the open island";
    EXPECT_TRUE(built->isVisible()) << "gone at once";
    EXPECT_TRUE(built->property("revealed").toBool()) << "its parts vanished at once";
    EXPECT_GT(drawnOpacity(built), 0);
    EXPECT_LT(drawnOpacity(built), 0.5) << "an ease-out is past half-way after 0.04 s";
    EXPECT_FALSE(built->isEnabled());
    time.step(70);
    EXPECT_FALSE(built->isVisible());
    EXPECT_FALSE(built->property("revealed").toBool()) << "the next opening reveals it again";
    time.uninstall();
  }
}

// A music bubble's waveform, its bars and their glow, reaches 12 points beyond its 15 × 12
// frame, past the bubble's disc and the area that takes the pointer for it: at rest the
// island's window still holds all of it, for a compositor to show it whole.
class NotchRootViewBubbles : public PresenterFixture {};

TEST_F(NotchRootViewBubbles, TheWindowHoldsTheMusicBubblesWaveform) {
  ManualScheduler scheduler(clock_);
  IslandViews* views = nullptr;
  QuickIslandSurface* surface = nullptr;
  NotchContext context;
  context.prefs = prefs_.get();
  context.scheduler = &scheduler;
  context.watchApplicationEvents = false;
  context.makeSurface = [&](NotchViewModel& model, NotchWindowController&) {
    auto madeViews = std::make_unique<IslandViews>(
        model, IslandViews::Sources{.prefs = prefs_.get(), .store = store_.get()});
    views = madeViews.get();
    auto made = std::make_unique<QuickIslandSurface>(viewsEngine(), model, std::move(madeViews));
    surface = made.get();
    return made;
  };
  const ScreenInfo screen = makeScreen(1, QRectF(0, 0, 1440, 900), 26);
  NotchWindowController controller(screen, context);
  ASSERT_TRUE(views && surface);
  // Music plays while an agent works: the music stands in a bubble left of the island.
  views->closed()->setMusic(true, {}, {QColor(80, 140, 255)});
  send(AgentKind::claude, "a", "UserPromptSubmit");
  ASSERT_TRUE(waitUntil([&] { return controller.model().secondaries() == QStringList{"music"}; }));

  auto* window = qobject_cast<QQuickWindow*>(surface->window());
  ASSERT_NE(window, nullptr);
  QPointer<QQuickItem> canvas;
  const auto canvasOnScreen = [&] {
    return canvas->mapRectToScene(QRectF(0, 0, canvas->width(), canvas->height()))
        .translated(surface->windowFrame().topLeft());
  };
  // At rest: the bubble has grown in (its spring overshoots, so only its end values tell),
  // and the window no longer keeps room for the springs.
  const QRect hot = NotchHitAreas::closedHot(screen.frame, controller.model()).toAlignedRect();
  const auto grownIn = [](const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
      const QVariant scale = item->property("scaleValue");
      if (scale.isValid()) return scale.toReal() == 1 && item->property("shift").toReal() == 0;
    }
    return false;
  };
  ASSERT_TRUE(waitUntil([&] {
    canvas = findByType(window->contentItem(), "WaveformItem");
    if (!canvas || !grownIn(canvas)) return false;
    const QRectF drawn = canvasOnScreen();
    return std::abs(drawn.width() - 39) < 0.5 && std::abs(drawn.height() - 36) < 0.5 &&
           surface->windowFrame().bottom() < hot.bottom() + IslandWindowArea::kClosedMargin - 1;
  })) << "the bubble did not settle";
  // Above the screen's top edge nothing is shown anyway.
  const QRectF shown = canvasOnScreen().intersected(screen.frame);
  EXPECT_TRUE(QRectF(surface->windowFrame()).contains(shown))
      << "the waveform is cut by the window's edge";
}

}  // namespace

namespace {

// Without a compositor the window shows nothing but its shape: the shape is the island's
// outline as each frame draws it, so that the springs show. Time moves only when the test
// steps it.
class NotchRootViewShape : public PresenterFixture {
 protected:
  void SetUp() override {
    context_.prefs = prefs_.get();
    context_.scheduler = &scheduler_;
    context_.watchApplicationEvents = false;
    context_.makeSurface = [this](NotchViewModel& model, NotchWindowController&) {
      auto made = std::make_unique<QuickIslandSurface>(
          viewsEngine(), model,
          std::make_unique<IslandViews>(
              model, IslandViews::Sources{.prefs = prefs_.get(), .store = store_.get()}));
      surface_ = made.get();
      return made;
    };
    controller_ = std::make_unique<NotchWindowController>(screen_, context_);
    window_ = qobject_cast<QQuickWindow*>(surface_->window());
    ASSERT_NE(window_, nullptr);
    for (QQuickItem* child : window_->contentItem()->childItems()) {
      if (auto* island = child->property("islandItem").value<QQuickItem*>()) island_ = island;
    }
    ASSERT_NE(island_, nullptr);
    // The open island is built in idle time after the first frame; an opening before would
    // build it within the stepped time.
    ASSERT_TRUE(waitUntil([&] { return findByType(window_->contentItem(), "OpenIslandView"); }));
    ASSERT_TRUE(waitUntil([&] { return near(shown(), drawn()); }));
  }
  void TearDown() override {
    if (stepping_) time_.uninstall();
    controller_.reset();
  }
  void stepTime() {
    time_.install();
    stepping_ = true;
  }

  static std::string describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "×" + std::to_string(r.height());
  }
  // Within a pixel: the shape follows the outline by whole pixels.
  static bool near(const QRect& a, const QRect& b) {
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.right() - b.right()) <= 1 &&
           std::abs(a.top() - b.top()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
  }
  // The body of an outline on the screen: its width on a row below its top curves, its
  // height at its middle. (Its top row is a sliver of the curves that rounds either way.)
  static QRect body(const QRegion& outline) {
    const QRect row = (outline & QRect(0, 15, 10000, 1)).boundingRect();
    const QRect column = (outline & QRect(720, 0, 1, 10000)).boundingRect();
    return QRect(QPoint(row.left(), column.top()), QPoint(row.right(), column.bottom()));
  }
  // The window's shape on the screen, as last applied.
  QRect shown() const {
    return body(surface_->visibleShape().translated(surface_->windowFrame().topLeft()));
  }
  // The island's outline as its items stand now, on the screen.
  QRect drawn() const {
    const QRectF rect = island_->mapRectToScene(QRectF(0, 0, island_->width(), island_->height()))
                            .translated(surface_->windowFrame().topLeft());
    return body(NotchWindowController::outlineRegion(
        {rect, island_->property("topRadius").toDouble(),
         island_->property("bottomRadius").toDouble()}));
  }
  // The island's springs have come to their end.
  bool atRest() const {
    const QSizeF target = controller_->model().targetSize();
    return island_->width() == target.width() && island_->height() == target.height();
  }
  // Moves time on by `ms` and waits for the frame that draws it: the shape has followed.
  void step(int ms) {
    time_.step(ms);
    ASSERT_TRUE(waitUntil([&] { return near(shown(), drawn()); }))
        << "the shape stays behind: " << describe(shown()) << " for " << describe(drawn());
  }

  ManualScheduler scheduler_{clock_};
  NotchContext context_;
  const ScreenInfo screen_ = makeScreen(1, QRectF(0, 0, 1440, 900), 32);
  std::unique_ptr<NotchWindowController> controller_;
  QuickIslandSurface* surface_ = nullptr;
  QQuickWindow* window_ = nullptr;
  QQuickItem* island_ = nullptr;
  SteppedAnimationDriver time_;
  bool stepping_ = false;
};

// The island opens through the sizes between its closed and its open outline, and the window's
// shape with it, frame by frame.
TEST_F(NotchRootViewShape, TheShapeGrowsWithTheOpeningIsland) {
  const QRect closed = shown();
  EXPECT_EQ(closed, body(NotchWindowController::outlineRegion(screen_.frame, controller_->model())));
  stepTime();
  controller_->open(std::nullopt, /*automatic=*/false);
  ASSERT_TRUE(waitUntil([&] { return time_.isRunning(); }));
  const QRect open = body(NotchWindowController::outlineRegion(screen_.frame, controller_->model()));
  ASSERT_GT(open.height(), 100);
  EXPECT_EQ(shown(), closed) << "the open outline is shown before it is drawn";
  std::set<int> between;
  for (int ms = 0; ms < 3000 && !atRest(); ms += 16) {
    ASSERT_NO_FATAL_FAILURE(step(16));
    if (shown().width() > closed.width() && shown().width() < open.width()) {
      between.insert(shown().width());
    }
  }
  EXPECT_TRUE(waitUntil([&] { return shown() == open; }))
      << describe(shown()) << " at rest for " << describe(open);
  EXPECT_GE(between.size(), 3u) << "the island snaps open";
}

// Closing, the open content fades out over the island's black while the outline shrinks
// around it: the shape keeps what is still drawn of it.
TEST_F(NotchRootViewShape, TheOpenContentFadesWithinTheShrinkingShape) {
  controller_->open(std::nullopt, /*automatic=*/false);
  const QRect open = body(NotchWindowController::outlineRegion(screen_.frame, controller_->model()));
  ASSERT_TRUE(waitUntil([&] { return shown() == open; }, 20000));
  QQuickItem* content = findByType(window_->contentItem(), "OpenIslandView");
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(waitUntil([&] { return content->property("revealed").toBool(); }));

  stepTime();
  controller_->closeIsland();
  ASSERT_TRUE(waitUntil([&] { return time_.isRunning(); }));
  for (int ms = 0; ms < 100 && drawnOpacity(content) > 0.5; ++ms) ASSERT_NO_FATAL_FAILURE(step(1));
  const double fading = drawnOpacity(content);
  EXPECT_GT(fading, 0);
  EXPECT_LE(fading, 0.5);
  // Half faded, most of the open island is still shown.
  EXPECT_GT(shown().height(), open.height() / 2) << "the content is cut away before it fades";
  EXPECT_GT(shown().width(), open.width() / 2);
  const QRect closed =
      body(NotchWindowController::outlineRegion(screen_.frame, controller_->model()));
  for (int ms = 0; ms < 3000 && !atRest(); ms += 16) ASSERT_NO_FATAL_FAILURE(step(16));
  EXPECT_TRUE(waitUntil([&] { return shown() == closed; }))
      << describe(shown()) << " at rest for " << describe(closed);
}

}  // namespace
