// The island on a screen scaled to 125 %, 150 % and 200 %, the two ways desktops ask Qt for it
// (the X resources' Xft.dpi, and QT_SCALE_FACTOR): the same X server first runs the application
// at 100 %, then scaled, and the marks, buttons, pictures and cards of the scaled views must lie
// where the 100 % ones lie times the scale, be as large and keep their colours. A click on
// Allow answers the request at the scaled size too.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <cmath>
#include <functional>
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

// The open island's tabs, the gear of the settings and the Home tab's artwork, in points from
// the screen's top centre at 100 %.
const QPoint kShelfTab(-215, 17);
const QRect kArtworkArea(-330, 32, 150, 130);
const QRect kShelfArea(-330, 32, 660, 130);
// The picture on the shelf: a blue square.
const QColor kPicture(32, 80, 255);

// What is measured of the open views: island parts in pixels from the screen's top centre, the
// settings window's from its own top left.
struct ViewsLook {
  QRect artwork;  // the Home tab's grey artwork square
  QColor artworkFace;
  QRect picture;  // the shelf tile's thumbnail
  QColor pictureFace;
  QRect dragPicture;  // the picture under the pointer while the tile is dragged, from it
  QColor dragPictureFace;
  int dragPictureEdge = 0;  // blended pixels at its edges across its middle: blur
  QRect questionCard;   // the card of the session asking, tinted as waiting for the user
  QRect questionTexts;  // its bright texts
  QSize settingsSize;
  QRect settingsIcons;  // the coloured icons of the sidebar's lower part
  QRect settingsKnobs;  // the white knobs of the switches in the page's lower part
};

using PixelTest = std::function<bool(QRgb)>;

// Where `test` holds in `area` of `screen`.
QRect boxWhere(const QImage& screen, const QRect& area, const PixelTest& test) {
  QRect box;
  const QRect inside = area & screen.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (test(screen.pixel(x, y))) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

bool isArtworkGrey(QRgb c) {
  return std::abs(qRed(c) - qGreen(c)) < 6 && std::abs(qGreen(c) - qBlue(c)) < 6 && qRed(c) >= 30 &&
         qRed(c) <= 90;
}
bool isPictureBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 90 && qGreen(c) < 130; }
// The tint of a card that waits for the user: a dark orange.
bool isWaitingTint(QRgb c) { return qRed(c) > qBlue(c) + 6 && qRed(c) < 110 && qGreen(c) < 90; }
bool isBright(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }
// The sidebar's icons are saturated squares.
bool isIconColour(QRgb c) {
  return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 90;
}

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
  void start(double scale, const QProcessEnvironment& extra = {}) {
    DesktopTest::Launch launch;
    launch.waitForIsland = false;
    launch.environment = extra;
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
    ASSERT_NO_FATAL_FAILURE(waitForAgentSocket(launch.environment));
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
    // At rest the island is centred: the mark lies as far left of the centre as the grid
    // reaches right of it. When the window shrinks to its resting size, what it showed stays
    // at its old place within it until the application draws again, shifted by the margin
    // it gave up; a starved application may leave that up for a while.
    QImage closed;
    EXPECT_TRUE(waitUntil(
        [&] {
          closed = bench.grabScreen();
          look.closedMark = fromCentre(
              ImageCheck::boundsOf(closed.copy(left), orange, 30).translated(left.topLeft()));
          look.grid = fromCentre(accentBox(closed, right));
          return !look.grid.isNull() && !look.closedMark.isNull() &&
                 std::abs(look.closedMark.left() + look.grid.right() + 1) <= 2 * scale + 1;
        },
        kWait))
        << keep(name + "-closed") << " mark " << look.closedMark.left() << ", grid "
        << look.grid.right() + 1;
    keepGrab(closed, name + "-closed");
    look.closedMarkPixels = ImageCheck::countOf(closed.copy(left), orange, 30);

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

  // Moves the pointer in steps paced like a hand, each reaching the drag's source in turn.
  bool glide(QPoint from, QPoint to, int steps = 12) const {
    for (int i = 1; i <= steps; ++i) {
      if (!bench.movePointer(from + (to - from) * i / steps)) return false;
      QElapsedTimer pace;
      pace.start();
      while (pace.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // A support folder of the test's own whose shelf holds one blue picture; the same for both
  // runs, so that the shelf shows it from the start.
  QProcessEnvironment withPictureOnShelf() {
    const QString support = QString::fromStdString(folders.file("support"));
    QDir().mkpath(support);
    const QString path = QString::fromStdString(folders.file("Picture.png"));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(kPicture);
    EXPECT_TRUE(picture.save(path));
    const QJsonArray items{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                       {"bookmark", QString::fromLatin1(path.toUtf8().toBase64())},
                                       {"name", QFileInfo(path).fileName()},
                                       {"addedAt", 1.0},
                                       {"isOwnedCopy", false}}};
    folders.write("support/shelf.json", QJsonDocument(items).toJson().toStdString());
    QProcessEnvironment extra;
    extra.insert("TAMBERLYN_SUPPORT_DIR", support);
    return extra;
  }

  // Runs a program of ours against the application started with `extra`: the bridge with
  // `event`, or the application a second time (it hands over to the running one, which shows
  // its settings window).
  std::unique_ptr<QProcess> startPeer(const QProcessEnvironment& extra, bool bridgeWithEvent,
                                      const QByteArray& event = {}) const {
    auto peer = std::make_unique<QProcess>();
    QProcessEnvironment environment = bench.environment();
    for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    peer->setProcessEnvironment(environment);
    if (bridgeWithEvent) {
      peer->start(qEnvironmentVariable("TAMBERLYN_BRIDGE"), {"--agent", "claude"});
    } else {
      peer->start(qEnvironmentVariable("TAMBERLYN_APP"), {});
    }
    if (!peer->waitForStarted(10000)) return nullptr;
    peer->write(event);
    peer->closeWriteChannel();
    return peer;
  }

  // The Home tab, the shelf with its picture, a question card and the settings window.
  ViewsLook measureViews(double scale, const QString& name, const QProcessEnvironment& extra) {
    ViewsLook look;
    QImage screen;
    // A click on the closed island opens it on the Home tab.
    const QRect artworkArea = onScreen(kArtworkArea, scale);
    const auto artworkShown = [&] {
      screen = bench.grabScreen();
      const QRect box = boxWhere(screen, artworkArea, isArtworkGrey);
      return box.width() > 90 * scale && box.height() > 90 * scale;
    };
    EXPECT_TRUE(bench.click({centre(), qRound(10 * scale)}));
    EXPECT_TRUE(waitUntil(artworkShown, kWait)) << keep(name + "-home");
    EXPECT_TRUE(waitForStill(artworkArea));
    EXPECT_TRUE(artworkShown());
    keepGrab(screen, name + "-home");
    look.artwork = fromCentre(boxWhere(screen, artworkArea, isArtworkGrey));
    look.artworkFace = screen.pixelColor(boxWhere(screen, artworkArea, isArtworkGrey).center() +
                                         QPoint(0, -qRound(30 * scale)));

    // The shelf's tile shows the picture.
    const QRect shelfArea = onScreen(kShelfArea, scale);
    const QPoint shelfTab = onScreen(QRect(kShelfTab, QSize(1, 1)), scale).topLeft();
    const auto pictureShown = [&] {
      screen = bench.grabScreen();
      return boxWhere(screen, shelfArea, isPictureBlue).width() > 20 * scale;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
          bench.click(shelfTab);
          return pictureShown();
        },
        kWait))
        << keep(name + "-shelf");
    EXPECT_TRUE(waitForStill(shelfArea));
    EXPECT_TRUE(pictureShown());
    keepGrab(screen, name + "-shelf");
    const QRect picture = boxWhere(screen, shelfArea, isPictureBlue);
    look.picture = fromCentre(picture);
    look.pictureFace = screen.pixelColor(picture.center());

    // The tile dragged out over the desktop: the drag's picture (the file's icon, a white
    // page) follows the pointer. Drawn at the screen's pixel ratio its edges stay one pixel
    // wide; a 100 % picture scaled up would blur them.
    const QPoint over(qRound(200 * scale), qRound(500 * scale));
    EXPECT_TRUE(bench.movePointer(picture.center()));
    EXPECT_TRUE(bench.pressButton());
    EXPECT_TRUE(glide(picture.center(), over));
    const QRect around(over - QPoint(qRound(60 * scale), qRound(60 * scale)),
                       QSize(qRound(120 * scale), qRound(120 * scale)));
    const auto notDesktop = [](QRgb c) { return !ImageCheck::close(QColor(c), kBelow, 24); };
    QRect dragged;
    EXPECT_TRUE(waitUntil(
        [&] {
          screen = bench.grabScreen();
          const QRect previous = dragged;
          dragged = boxWhere(screen, around, notDesktop);
          if (dragged.width() <= 8 * scale) {
            // On a loaded machine the drag may start only after the glide's last step: a
            // hand keeps moving a little, and the picture then shows where the pointer is.
            bench.movePointer(over + QPoint(1, 0));
            bench.movePointer(over);
          }
          return dragged.width() > 8 * scale && dragged == previous;
        },
        kWait))
        << keep(name + "-drag");
    keepGrab(screen, name + "-drag");
    look.dragPicture = dragged.translated(-over);
    look.dragPictureFace = screen.pixelColor(dragged.center());
    for (int x = around.left(); x <= around.right(); ++x) {
      const QColor c = screen.pixelColor(x, dragged.center().y());
      if (notDesktop(c.rgb()) && c.lightness() < 200) ++look.dragPictureEdge;
    }
    EXPECT_TRUE(bench.releaseButton());

    // Closed by a click beside it, the island opens again for a question.
    EXPECT_TRUE(bench.click({qRound(100 * scale), qRound(600 * scale)}));
    EXPECT_TRUE(waitForScreen({{{centre(), qRound(200 * scale)}, kBelow}}))
        << keep(name + "-closing");
    const json question = {{"hook_event_name", "PermissionRequest"},
                           {"session_id", "scaled-2"},
                           {"cwd", "/tmp/site"},
                           {"tool_name", "AskUserQuestion"},
                           {"tool_input",
                            {{"questions",
                              {{{"question", "Which targets?"},
                                {"header", "Targets"},
                                {"multiSelect", false},
                                {"options",
                                 {{{"label", "Linux"}, {"description", "The desktop build"}},
                                  {{"label", "Web"}, {"description", "The browser build"}}}}}}}}}};
    bridge = startPeer(extra, true, QByteArray::fromStdString(question.dump()));
    EXPECT_TRUE(bridge);
    const QRect cardArea = onScreen(kCard.adjusted(0, 0, 0, 120), scale);
    const auto cardShown = [&] {
      screen = bench.grabScreen();
      return boxWhere(screen, cardArea, isWaitingTint).height() > 150 * scale;
    };
    EXPECT_TRUE(waitUntil(cardShown, kWait)) << keep(name + "-question");
    EXPECT_TRUE(waitForStill(cardArea));
    EXPECT_TRUE(cardShown());
    keepGrab(screen, name + "-question");
    look.questionCard = fromCentre(boxWhere(screen, cardArea, isWaitingTint));
    look.questionTexts = fromCentre(boxWhere(screen, cardArea, isBright));

    // The settings window, drawn in front of the desktop.
    auto second = startPeer(extra, false);
    EXPECT_TRUE(second && second->waitForFinished(30000) && second->exitCode() == 0);
    const uint32_t window =
        bench.waitForWindow("^Tamberlyn Settings$", XvfbBench::WindowMatch::byName, true, kWait);
    EXPECT_NE(window, 0u) << keep(name + "-settings");
    if (window == 0) return look;
    const QRect frame = bench.windowGeometry(window);
    look.settingsSize = frame.size();
    // The open island stays in front of the window's top: its lower part is measured.
    const int below = frame.height() * 35 / 100;
    const QRect sidebar(frame.topLeft() + QPoint(0, below),
                        QSize(qRound(230 * scale), frame.height() - below));
    const auto iconsShown = [&] {
      screen = bench.grabScreen();
      return boxWhere(screen, sidebar, isIconColour).height() > 30 * scale;
    };
    EXPECT_TRUE(waitUntil(iconsShown, kWait)) << keep(name + "-settings");
    EXPECT_TRUE(waitForStill(frame));
    EXPECT_TRUE(iconsShown());
    keepGrab(screen, name + "-settings");
    look.settingsIcons = boxWhere(screen, sidebar, isIconColour).translated(-frame.topLeft());
    // The switches' knobs, at the right of the page.
    const QRect detail = frame.adjusted(frame.width() * 85 / 100, below, 0, 0);
    look.settingsKnobs = boxWhere(screen, detail, [](QRgb c) {
                           return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
                         }).translated(-frame.topLeft());
    return look;
  }

  std::unique_ptr<QProcess> bridge;
  TempDir folders;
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

TEST_P(HiDpiDesktop, TheScaledViewsAreTheirFullSizeSelvesLarger) {
  const Scaling scaling = GetParam();
  const QProcessEnvironment extra = withPictureOnShelf();
  start(1, extra);
  ASSERT_FALSE(HasFatalFailure());
  const ViewsLook base = measureViews(1, QString("hidpi-%1-base").arg(scaling.name), extra);
  ASSERT_FALSE(HasFailure());
  endBridge();
  ASSERT_TRUE(bench.stopApplication());

  start(scaling.factor, extra);
  ASSERT_FALSE(HasFatalFailure());
  const double scale = scaling.factor;
  const ViewsLook scaled = measureViews(scale, QString("hidpi-%1").arg(scaling.name), extra);
  expectScaled(base.artwork, scaled.artwork, scale, "the Home tab's artwork");
  EXPECT_TRUE(ImageCheck::close(base.artworkFace, scaled.artworkFace, 10))
      << base.artworkFace.name().toStdString() << " " << scaled.artworkFace.name().toStdString();
  expectScaled(base.picture, scaled.picture, scale, "the shelf's picture");
  EXPECT_TRUE(ImageCheck::close(base.pictureFace, scaled.pictureFace, 10))
      << base.pictureFace.name().toStdString() << " " << scaled.pictureFace.name().toStdString();
  expectScaled(base.dragPicture, scaled.dragPicture, scale, "the drag's picture");
  EXPECT_TRUE(ImageCheck::close(base.dragPictureFace, scaled.dragPictureFace, 10));
  // Drawn at the screen's pixel ratio, not a 100 % picture scaled up: its edges stay as thin.
  EXPECT_LE(scaled.dragPictureEdge, base.dragPictureEdge + 2);
  expectScaled(base.questionCard, scaled.questionCard, scale, "the question card");
  expectScaled(base.questionTexts, scaled.questionTexts, scale, "the question card's texts");
  EXPECT_NEAR(scaled.settingsSize.width(), base.settingsSize.width() * scale, 1);
  EXPECT_NEAR(scaled.settingsSize.height(), base.settingsSize.height() * scale, 1);
  expectScaled(base.settingsIcons, scaled.settingsIcons, scale, "the settings' sidebar icons");
  expectScaled(base.settingsKnobs, scaled.settingsKnobs, scale, "the settings' knobs");
}

INSTANTIATE_TEST_SUITE_P(, HiDpiDesktop,
                         ::testing::Values(Scaling{"Xft125", 1.25, true},
                                           Scaling{"Xft150", 1.5, true},
                                           Scaling{"Scale200", 2.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scaled_island
