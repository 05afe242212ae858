// The island on a screen scaled to 150 % and 200 %, the two ways desktops ask Qt for it (the
// X resources' Xft.dpi, and QT_SCALE_FACTOR): the same X server first runs the application at
// 100 %, then scaled, and the marks and buttons of the scaled island must lie where the 100 %
// ones lie times the scale, be as large and keep their colours. A click on Allow answers the
// request at the scaled size too.
#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "Design/Colors.h"
#include "Harness/DesktopTest.h"

// Named, as the tests are compiled in batches: its names meet no other file's.
namespace scaled_island {
namespace {

using nlohmann::json;

struct Scaling {
  const char* name;
  double factor;
  bool throughXResources;  // Xft.dpi; else QT_SCALE_FACTOR
};

std::ostream& operator<<(std::ostream& out, const Scaling& scaling) { return out << scaling.name; }

// The 100 % layout on a 1440 × 900 screen in points, from the screen's top centre: the closed
// island's wings lie within 150 points of the centre and 30 of the top; the open island's card
// within 320 and 260, its Allow button at (235, 194).
const QRect kLeftWing(-150, 0, 150, 32);
const QRect kRightWing(0, 0, 150, 32);
const QRect kCard(-320, 30, 640, 230);
const QRect kAllowArea(175, 175, 120, 38);

// What is measured of one run, in pixels from the screen's top centre.
struct Look {
  QRect closedMark;  // the working agent's mark, left of the notch
  int closedMarkPixels = 0;
  QRect grid;     // the activity grid, right of it
  QRect allow;    // the white Allow capsule
  QRect rowMark;  // the mark of the request's row
  int rowMarkPixels = 0;
  QColor allowFace;
};

const QColor kWhite(Qt::white);

// Where `area` of `screen` shows the orange accent at any opacity over the black island: red
// above green above blue. The grid's squares pulse between 22 % and full, and each shows.
QRect accentBox(const QImage& screen, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = screen.pixel(x, y);
      if (qRed(c) >= 24 && qRed(c) > qGreen(c) + 8 && qGreen(c) >= qBlue(c))
        box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// TAMBERLYN_KEEP_GRABS=<folder> keeps each grab, for a person to look at.
void keepGrab(const QImage& image, const QString& name) {
  const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
  if (!folder.isEmpty()) image.save(folder + "/" + name + ".png");
}

class HiDpiDesktop : public DesktopTest, public ::testing::WithParamInterface<Scaling> {
 protected:
  HiDpiDesktop()
      : DesktopTest(
            {.screenSize = QSize(qRound(1440 * GetParam().factor), qRound(900 * GetParam().factor)),
             .compositor = true}) {}

  void TearDown() override { endBridge(); }

  int centre() const { return bench.screenSize().width() / 2; }
  // A rectangle of the 100 % layout (from the top centre, in points) on this screen at `scale`.
  QRect onScreen(const QRect& points, double scale) const {
    return QRect(centre() + qRound(points.x() * scale), qRound(points.y() * scale),
                 qRound(points.width() * scale), qRound(points.height() * scale));
  }
  QRect fromCentre(const QRect& screen) const {
    return screen.isNull() ? QRect() : screen.translated(-centre(), 0);
  }

  // Starts the application at `scale` (1 leaves the scale alone) and waits for its island.
  void start(double scale) {
    DesktopTest::Launch launch;
    launch.waitForIsland = false;
    if (scale != 1 && !GetParam().throughXResources) {
      launch.environment.insert("QT_SCALE_FACTOR", QString::number(scale));
    }
    if (scale != 1 && GetParam().throughXResources) {
      ASSERT_TRUE(setXftDpi(qRound(96 * scale)));
    }
    startApplication(launch);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(waitForScreen(
        {{{centre(), qRound(10 * scale)}, kIsland}, {{centre(), qRound(300 * scale)}, kBelow}}))
        << keep("hidpi-start");
  }

  bool setXftDpi(int dpi) const {
    QProcess xrdb;
    xrdb.setProcessEnvironment(bench.environment());
    xrdb.start("xrdb", {"-merge"});
    if (!xrdb.waitForStarted(10000)) return false;
    xrdb.write(QByteArray("Xft.dpi: ") + QByteArray::number(dpi) + "\n");
    xrdb.closeWriteChannel();
    return xrdb.waitForFinished(10000) && xrdb.exitCode() == 0;
  }

  void endBridge() {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
    bridge.reset();
  }

  // A working Claude Code session, then its permission request; measures the closed island
  // between the two and the open card after.
  Look measure(double scale, const QString& name) {
    Look look;
    const json base = {{"session_id", "scaled-1"}, {"cwd", "/tmp/site"}};
    json prompt = {{"hook_event_name", "UserPromptSubmit"}, {"prompt", "build it"}};
    prompt.update(base);
    EXPECT_TRUE(sendThroughBridge(QByteArray::fromStdString(prompt.dump())));
    const QColor orange = Colors::claudeOrange();
    const QRect left = onScreen(kLeftWing, scale);
    const QRect right = onScreen(kRightWing, scale);
    // The mark stands still once shown; the grid pulses, so only its extent is waited for.
    EXPECT_TRUE(waitUntil([&] { return count(left, orange, 30) > 20 * scale * scale; }, kWait))
        << keep(name + "-closed");
    EXPECT_TRUE(waitForStill(left));
    QImage closed;
    EXPECT_TRUE(waitUntil(
        [&] {
          closed = bench.grabScreen();
          return !accentBox(closed, right).isNull();
        },
        kWait));
    keepGrab(closed, name + "-closed");
    look.closedMark =
        fromCentre(ImageCheck::boundsOf(closed.copy(left), orange, 30).translated(left.topLeft()));
    look.closedMarkPixels = ImageCheck::countOf(closed.copy(left), orange, 30);
    look.grid = fromCentre(accentBox(closed, right));

    json request = {{"hook_event_name", "PermissionRequest"},
                    {"tool_name", "Bash"},
                    {"tool_input", {{"command", "make install"}}}};
    request.update(base);
    bridge = startBridge(QByteArray::fromStdString(request.dump()));
    EXPECT_TRUE(bridge);
    const QRect allowArea = onScreen(kAllowArea, scale);
    EXPECT_TRUE(
        waitUntil([&] { return count(allowArea, kWhite, 20) > 400 * scale * scale; }, kWait))
        << keep(name + "-card");
    EXPECT_TRUE(waitForStill(onScreen(kCard, scale)));
    const QImage card = bench.grabScreen();
    keepGrab(card, name + "-card");
    look.allow = fromCentre(find(allowArea, kWhite, 20));
    look.allowFace = pixel(find(allowArea, kWhite, 20).center() + QPoint(0, -qRound(8 * scale)));
    const QRect cardArea = onScreen(kCard, scale);
    look.rowMark = fromCentre(find(cardArea, orange, 30));
    look.rowMarkPixels = count(cardArea, orange, 30);
    return look;
  }

  std::unique_ptr<QProcess> bridge;
};

// `scaled` lies where `base` times `scale` lies, to within a pixel and a scaled one.
void expectScaled(const QRect& base, const QRect& scaled, double scale, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(base.isNull());
  ASSERT_FALSE(scaled.isNull());
  const double tolerance = scale + 1.5;
  EXPECT_NEAR(scaled.left(), base.left() * scale, tolerance);
  EXPECT_NEAR(scaled.top(), base.top() * scale, tolerance);
  EXPECT_NEAR(scaled.right() + 1, (base.right() + 1) * scale, tolerance);
  EXPECT_NEAR(scaled.bottom() + 1, (base.bottom() + 1) * scale, tolerance);
}

void expectScaledArea(int base, int scaled, double scale, const char* what) {
  EXPECT_NEAR(double(scaled) / (base * scale * scale), 1.0, 0.3) << what;
}

TEST_P(HiDpiDesktop, TheScaledIslandIsTheOneAtFullSizeLargerAndItsButtonsAnswer) {
  const Scaling scaling = GetParam();
  start(1);
  ASSERT_FALSE(HasFatalFailure());
  const Look base = measure(1, QString("hidpi-%1-base").arg(scaling.name));
  ASSERT_FALSE(HasFailure());
  endBridge();
  ASSERT_TRUE(bench.stopApplication());

  start(scaling.factor);
  ASSERT_FALSE(HasFatalFailure());
  const Look scaled = measure(scaling.factor, QString("hidpi-%1").arg(scaling.name));
  expectScaled(base.closedMark, scaled.closedMark, scaling.factor, "the closed island's mark");
  expectScaledArea(base.closedMarkPixels, scaled.closedMarkPixels, scaling.factor,
                   "the closed island's mark");
  expectScaled(base.grid, scaled.grid, scaling.factor, "the activity grid");
  expectScaled(base.allow, scaled.allow, scaling.factor, "the Allow button");
  expectScaled(base.rowMark, scaled.rowMark, scaling.factor, "the row's mark");
  expectScaledArea(base.rowMarkPixels, scaled.rowMarkPixels, scaling.factor, "the row's mark");
  EXPECT_TRUE(ImageCheck::close(base.allowFace, scaled.allowFace, 12))
      << base.allowFace.name().toStdString() << " " << scaled.allowFace.name().toStdString();

  // The click lands on Allow where it is drawn, and the agent gets its answer.
  ASSERT_TRUE(bridge);
  const QPoint allow = scaled.allow.center() + QPoint(centre(), 0);
  ASSERT_TRUE(waitForStill(QRect(allow - QPoint(60, 20), QSize(120, 40))));
  ASSERT_TRUE(bench.click(allow));
  ASSERT_TRUE(bridge->waitForFinished(kWait)) << keep("hidpi-allow");
  EXPECT_EQ(bridge->exitCode(), 0);
  EXPECT_NE(bridge->readAllStandardOutput().indexOf("\"behavior\":\"allow\""), -1);
}

INSTANTIATE_TEST_SUITE_P(, HiDpiDesktop,
                         ::testing::Values(Scaling{"Xft125", 1.25, true},
                                           Scaling{"Xft150", 1.5, true},
                                           Scaling{"Scale200", 2.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scaled_island
