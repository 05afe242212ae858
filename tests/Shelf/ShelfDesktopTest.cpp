// The real application's island on a private X server taking a file dragged by another
// program, and giving a shelf tile to another program by dragging it out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QUuid>
#include <QWidget>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <functional>
#include <string>

#include "Harness/DesktopTest.h"
#include "Media/MpvPlayer.h"
#include "Shelf/ShelfTileOnScreen.h"

namespace {

// The other program: this test binary started again with TAMBERLYN_SHELF_HELPER set, before
// any test runs. "source" shows a window that drags TAMBERLYN_SHELF_FILE (paths, one a line)
// as a move when pressed; "target" shows a window that takes any drop and prints its uri-list.
class HelperWindow : public QWidget {
 public:
  explicit HelperWindow(bool source) : source_(source) {
    setAcceptDrops(!source);
    setWindowTitle(source ? "shelf-helper-source" : "shelf-helper-target");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), source_ ? QColor(200, 120, 40) : QColor(40, 80, 200));
  }
  void mousePressEvent(QMouseEvent*) override {
    if (!source_) return;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : qEnvironmentVariable("TAMBERLYN_SHELF_FILE").split('\n'))
      urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    auto* drag = new QDrag(this);  // kept: the target fetches the data after the drop
    drag->setMimeData(data);
    say("started");
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    say(action == Qt::CopyAction   ? "result copy"
        : action == Qt::MoveAction ? "result move"
                                   : "result none");
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    say("enter");
    event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    say("dropped " + event->mimeData()->data("text/uri-list").trimmed());
    event->acceptProposedAction();
  }

 private:
  static void say(const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
  }
  const bool source_;
};

int runHelperWhenAsked() {
  const QByteArray mode = qgetenv("TAMBERLYN_SHELF_HELPER");
  if (mode.isEmpty()) return 0;
  static int argc = 1;
  static char name[] = "shelf-helper";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  HelperWindow window(mode == "source");
  window.setGeometry(mode == "source" ? QRect(100, 300, 150, 150) : QRect(1100, 300, 200, 200));
  window.show();
  std::exit(app.exec());
}

const int helperRan = runHelperWhenAsked();

// A 1440 × 900 screen with a 200-point notch: the closed island spans x 620…820, y 0…26.
class ShelfDesktop : public DesktopTest {
 protected:
  explicit ShelfDesktop(XvfbBench::Options options = {.compositor = false})
      : DesktopTest(options) {}

  void SetUp() override {
    QProcessEnvironment extra;
    extra.insert("QT_LOGGING_RULES", "tamberlyn.shelf.info=true");
    startApplication(
        {.settings = extraSettings(), .openOnHover = openOnHover(), .environment = extra});
  }

  virtual QByteArray extraSettings() const { return {}; }
  virtual bool openOnHover() const { return false; }

  // Starts a helper and waits for its window.
  std::unique_ptr<QProcess> startHelper(const QString& mode, const QString& file = {}) {
    auto helper = std::make_unique<QProcess>();
    QProcessEnvironment environment = bench.environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("TAMBERLYN_SHELF_HELPER", mode);
    environment.insert("TAMBERLYN_SHELF_FILE", file);
    helper->setProcessEnvironment(environment);
    helper->start(QCoreApplication::applicationFilePath(), {});
    EXPECT_TRUE(helper->waitForStarted(10000));
    EXPECT_NE(bench.waitForWindow("shelf-helper-" + mode, XvfbBench::WindowMatch::byName), 0u);
    return helper;
  }

  static bool waitForLine(QProcess& helper, QByteArray* seen, const QByteArray& line) {
    return waitUntil(
        [&] {
          *seen += helper.readAllStandardOutput();
          return seen->contains(line);
        },
        kWait);
  }

  // Presses on the source helper, which starts its drag on the press, and glides the drag to
  // `to`.
  bool startDragTo(QProcess& source, QByteArray* says, QPoint to) {
    return bench.movePointer({175, 375}) && bench.pressButton() &&
           waitForLine(source, says, "started") && glide({175, 375}, to);
  }

  // Holds the drag about `at`, moving a little as a hand does, until `done` holds; false when
  // it did not within a generous while (a loaded machine answers a drag slowly).
  bool holdUntil(QPoint at, const std::function<bool()>& done) {
    QElapsedTimer held;
    held.start();
    for (int round = 0; held.elapsed() < kWait / 3; ++round) {
      if (!glide(at, at + QPoint(6 - round % 2 * 12, 2), 3)) return false;
      if (done()) return true;
    }
    return false;
  }

  bool islandIsOpen() const { return pixel({405, 60}) == kIsland; }

  QByteArray shelfJson() const {
    QFile file(bench.applicationSupportDir() + "/shelf.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Moves the pointer from `from` to `to` in steps, each a separate motion.
  bool glide(QPoint from, QPoint to, int steps = 12) const {
    for (int i = 1; i <= steps; ++i) {
      if (!bench.movePointer(from + (to - from) * i / steps)) return false;
      // Paced like a hand: each motion reaches the drag's source and target in turn.
      QElapsedTimer pace;
      pace.start();
      while (pace.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  TempDir files;
};

TEST_F(ShelfDesktop, TakesADroppedFileAndGivesItBack) {
  const QString file = QString::fromStdString(files.write("Notes.txt", "some notes"));
  auto source = startHelper("source", file);
  QByteArray sourceSays;

  // The helper drags the file as a move onto the closed island.
  ASSERT_TRUE(bench.movePointer({175, 375}));
  ASSERT_TRUE(bench.pressButton());
  ASSERT_TRUE(waitForLine(*source, &sourceSays, "started"));
  ASSERT_TRUE(glide({175, 375}, {720, 12}));
  // A few motions over the island, so that it has answered the drag before the release.
  ASSERT_TRUE(glide({720, 12}, {730, 14}, 6));
  ASSERT_TRUE(bench.releaseButton());

  ASSERT_TRUE(waitForLine(*source, &sourceSays, "result"));
  EXPECT_TRUE(sourceSays.contains("result copy")) << sourceSays.toStdString();  // never a move
  ASSERT_TRUE(waitUntil([&] { return shelfJson().contains("Notes.txt"); }, kWait))
      << bench.applicationOutput().toStdString() << sourceSays.toStdString()
      << QDir(bench.applicationSupportDir()).entryList().join(",").toStdString();
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_TRUE(
      waitUntil([&] { return bench.applicationOutput().contains("added 1 to the shelf"); }, kWait));
  // The island opened on the shelf tab and shows the tile.
  QPoint tile;
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto found = shelfTileOnScreen(bench.grabScreen());
        if (found) tile = *found;
        return found.has_value();
      },
      kWait))
      << bench.applicationOutput().toStdString();

  // The tile dragged about and let go over the island again, within 20 s of its start: the
  // island refuses its own drag.
  const QByteArray before = shelfJson();
  ASSERT_TRUE(bench.movePointer(tile));
  ASSERT_TRUE(bench.pressButton());
  ASSERT_TRUE(glide(tile, tile + QPoint(240, 10), 6));
  ASSERT_TRUE(glide(tile + QPoint(240, 10), {720, 60}, 6));
  ASSERT_TRUE(bench.releaseButton());
  EXPECT_TRUE(waitUntil([&] { return bench.applicationOutput().contains("refused"); }, kWait))
      << bench.applicationOutput().toStdString();
  ASSERT_TRUE(waitUntil(
      [&] { return bench.applicationOutput().contains("drag-out ended, not taken"); }, kWait));
  EXPECT_EQ(shelfJson(), before);

  // Dragging the tile out onto another program hands it the file's address.
  auto target = startHelper("target");
  QByteArray targetSays;
  ASSERT_TRUE(bench.movePointer(tile));
  ASSERT_TRUE(bench.pressButton());
  ASSERT_TRUE(glide(tile, {1200, 400}, 20));
  ASSERT_TRUE(waitForLine(*target, &targetSays, "enter"))
      << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.releaseButton());
  ASSERT_TRUE(waitForLine(*target, &targetSays, "dropped"));
  EXPECT_TRUE(targetSays.contains("dropped " + QUrl::fromLocalFile(file).toEncoded()))
      << targetSays.toStdString();
  EXPECT_TRUE(waitUntil(
      [&] { return bench.applicationOutput().contains("drag-out ended, copied"); }, kWait));
}

// Under a compositor, as on a desktop: the drag's picture is drawn with its transparency.
class ShelfDesktopComposited : public ShelfDesktop {
 protected:
  ShelfDesktopComposited() : ShelfDesktop({.compositor = true}) {}
};

// Three files dropped together make one stack. Dragged out over another program, the stack's
// picture follows the pointer, an icon per file, each 4 points right of and below the one
// before; let go, the program receives all three addresses.
TEST_F(ShelfDesktopComposited, GivesAStackToAnotherProgramUnderItsIcons) {
  QStringList paths;
  for (const char* name : {"Plan.txt", "Budget.ods", "Photo.png"})
    paths << QString::fromStdString(files.write(name, "content"));
  auto source = startHelper("source", paths.join('\n'));
  QByteArray sourceSays;
  ASSERT_TRUE(bench.movePointer({175, 375}));
  ASSERT_TRUE(bench.pressButton());
  ASSERT_TRUE(waitForLine(*source, &sourceSays, "started"));
  ASSERT_TRUE(glide({175, 375}, {720, 12}));
  ASSERT_TRUE(glide({720, 12}, {730, 14}, 6));
  ASSERT_TRUE(bench.releaseButton());
  ASSERT_TRUE(waitForLine(*source, &sourceSays, "result"));
  ASSERT_TRUE(waitUntil([&] { return shelfJson().contains("Photo.png"); }, kWait))
      << bench.applicationOutput().toStdString();
  QPoint tile;
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto found = shelfTileOnScreen(bench.grabScreen());
        if (found) tile = *found;
        return found.has_value();
      },
      kWait))
      << keep("stack-tile");

  auto target = startHelper("target");
  QByteArray targetSays;
  const QPoint over(1200, 400);
  ASSERT_TRUE(bench.movePointer(tile));
  ASSERT_TRUE(bench.pressButton());
  ASSERT_TRUE(glide(tile, over, 20));
  ASSERT_TRUE(waitForLine(*target, &targetSays, "enter")) << keep("stack-drag");
  // The picture over the target: whatever is not the target's blue near the pointer. It lies
  // within the icons' 52-point squares (the first centred on the pointer, the third 8 points
  // further right and down), and its lowest line is the last icon's alone: it starts right of
  // the picture's left edge.
  const QColor targetBlue(40, 80, 200);
  QImage screen;
  QRect picture;
  // Read once the picture has caught up with the pointer: the same in two grabs in a row (on
  // a loaded machine the drag's window follows the pointer a few frames late).
  ASSERT_TRUE(waitUntil(
      [&] {
        screen = bench.grabScreen();
        if (screen.isNull()) return false;
        const QRect around(over - QPoint(50, 50), QSize(100, 100));
        const QRect previous = picture;
        picture = QRect();
        for (int y = around.top(); y <= around.bottom(); ++y)
          for (int x = around.left(); x <= around.right(); ++x)
            if (!ImageCheck::close(screen.pixelColor(x, y), targetBlue, 12))
              picture |= QRect(x, y, 1, 1);
        return picture.width() >= 30 && picture.height() >= 30 && picture == previous;
      },
      kWait))
      << keep("stack-drag-over-target");
  keep("stack-drag-over-target");
  const QRect squares(over - QPoint(26, 26), QSize(52 + 8, 52 + 8));
  EXPECT_TRUE(squares.adjusted(-2, -2, 2, 2).contains(picture))
      << picture.x() << "," << picture.y() << " " << picture.width() << "x" << picture.height();
  int lowestStart = picture.right();
  for (int x = picture.right(); x >= picture.left(); --x)
    if (!ImageCheck::close(screen.pixelColor(x, picture.bottom()), targetBlue, 12)) lowestStart = x;
  EXPECT_GE(lowestStart, picture.left() + 6) << "the icons are offset, not one square";

  ASSERT_TRUE(bench.releaseButton());
  ASSERT_TRUE(waitForLine(*target, &targetSays, "dropped"));
  for (const QString& path : paths)
    EXPECT_TRUE(targetSays.contains(QUrl::fromLocalFile(path).toEncoded())) << targetSays.toStdString();
}

// Nine pictures on the shelf, more than its row shows, in the real application under either
// renderer and either island style: the row fades along its last tenth into what lies behind
// it, a gradient across the last tile shown (not one opacity for the whole tile), with nothing
// darker than the island's own background.
struct RowFadeCase {
  const char* renderer;
  const char* style;
};

class ShelfRowFade : public ShelfDesktop, public ::testing::WithParamInterface<RowFadeCase> {
 protected:
  ShelfRowFade() : ShelfDesktop({.compositor = true}) {}

  void SetUp() override {
    const QString support = QString::fromStdString(folders.file("support"));
    QDir().mkpath(support);
    QJsonArray items;
    for (int i = 0; i < 9; ++i) {
      const QString path = QString::fromStdString(folders.file("Picture" + std::to_string(i) + ".png"));
      QImage picture(64, 48, QImage::Format_RGB32);
      picture.fill(Qt::white);
      ASSERT_TRUE(picture.save(path));
      items.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"bookmark", QString::fromLatin1(path.toUtf8().toBase64())},
                               {"name", QFileInfo(path).fileName()},
                               {"addedAt", 1.0 + i},
                               {"isOwnedCopy", false}});
    }
    folders.write("support/shelf.json", QJsonDocument(items).toJson().toStdString());
    QProcessEnvironment extra;
    extra.insert("TAMBERLYN_SUPPORT_DIR", support);
    extra.insert(GetParam().renderer == std::string("software") ? "QT_QUICK_BACKEND" : "QSG_RHI_BACKEND",
                 GetParam().renderer);
    startApplication({.settings = QByteArray("islandStyle=") + GetParam().style + "\n",
                      .environment = extra});
  }

  std::string shot() const {
    return std::string("shelf-row-fade-") + GetParam().renderer + "-" + GetParam().style;
  }

  TempDir folders;
};

TEST_P(ShelfRowFade, FadesAlongItsLastTenth) {
  // Open on the shelf tab until the first six pictures show (white, 52 wide, 92 apart).
  // The tiles' pictures lie in this band, below the header row and above the titles.
  const QRect openArea(400, 80, 640, 60);
  ASSERT_TRUE(bench.click({720, 12}));
  ASSERT_TRUE(waitUntil([&] { return !ImageCheck::close(pixel({700, 100}), kBelow, 20); }, kWait))
      << keep(shot().c_str());
  QRect pictures;
  ASSERT_TRUE(waitUntil(
      [&] {
        bench.click({505, 17});
        pictures = find(openArea, Qt::white, 6);
        return pictures.width() > 5 * 92;
      },
      kWait))
      << keep(shot().c_str());
  // Let the tab's fade-in end.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  keep(shot().c_str());
  // Found again at rest: the first find may have caught the row while the tab slid in.
  pictures = find(openArea, Qt::white, 6);
  ASSERT_GT(pictures.width(), 5 * 92) << keep(shot().c_str());
  const QImage screen = bench.grabScreen();
  ASSERT_FALSE(screen.isNull());

  // The row: 600 wide from 16 left of the first picture; its pictures' band of lines.
  const int left = pictures.left() - 16;
  const int right = left + 599;
  const int top = pictures.top() + 4, bottom = pictures.bottom() - 4;
  auto brightest = [&](int x) {
    int level = 0;
    for (int y = top; y <= bottom; ++y) level = std::max(level, qGray(screen.pixel(x, y)));
    return level;
  };
  // What lies behind the row: the island's background just beside its right edge.
  const int behind = qGray(screen.pixel(right + 10, top + 10));
  EXPECT_GT(brightest(right - 95), 240) << "before the fade (the sixth picture): drawn in full";
  const int atHalf = brightest(right - 30);
  const int atQuarter = brightest(right - 15);
  const int atEdge = brightest(right - 1);
  EXPECT_GT(atHalf, atQuarter + 20) << atHalf << " " << atQuarter << " " << keep(shot().c_str());
  EXPECT_GT(atQuarter, atEdge + 20) << atQuarter << " " << atEdge;
  EXPECT_LT(atEdge, behind + 14) << "the edge shows what lies behind";
  int darkest = 255;
  for (int y = top; y <= bottom; ++y)
    for (int x = right - 60; x <= right; ++x) darkest = std::min(darkest, qGray(screen.pixel(x, y)));
  EXPECT_GE(darkest, behind - 4) << "no dark band";
}

INSTANTIATE_TEST_SUITE_P(
    RendererAndStyle, ShelfRowFade,
    ::testing::Values(RowFadeCase{"software", "black"}, RowFadeCase{"software", "glass"},
                      RowFadeCase{"opengl", "black"}, RowFadeCase{"opengl", "glass"}),
    [](const auto& info) { return std::string(info.param.renderer) + "_" + info.param.style; });

class DragOverClosedIsland : public ShelfDesktop, public ::testing::WithParamInterface<bool> {
 protected:
  bool openOnHover() const override { return GetParam(); }
};

// A file dragged onto the closed island and held there opens the island on the shelf, which
// shows that it takes the drop, whether or not a plain hover would open the island; let go
// over the open island, the file joins the shelf.
TEST_P(DragOverClosedIsland, OpensTheShelfAndTakesTheDrop) {
  const QString file = QString::fromStdString(files.write("Notes.txt", "some notes"));
  auto source = startHelper("source", file);
  QByteArray sourceSays;
  ASSERT_TRUE(startDragTo(*source, &sourceSays, {720, 12}));
  // Held over the closed island until the island is open.
  EXPECT_TRUE(holdUntil({720, 12}, [&] { return islandIsOpen(); }))
      << keep("drag-over-closed-island");
  ASSERT_TRUE(glide({726, 14}, {720, 100}, 6));
  // The drop state ("Release to add"): the shelf's drop zone, unframed otherwise, shows its
  // grey frame under the drag; its left edge runs down x 417.
  EXPECT_TRUE(waitUntil([&] { return count({414, 60, 8, 100}, QColor(92, 92, 92), 20) >= 80; },
                        kWait))
      << keep("drag-drop-state");
  keep("drag-drop-state");
  ASSERT_TRUE(glide({720, 100}, {724, 104}, 3));
  ASSERT_TRUE(bench.releaseButton());
  ASSERT_TRUE(waitForLine(*source, &sourceSays, "result"));
  EXPECT_TRUE(waitUntil([&] { return shelfJson().contains("Notes.txt"); }, kWait))
      << bench.applicationOutput().toStdString() << sourceSays.toStdString();
}

// A file dragged into the zone under the closed island, without touching the island, opens
// the shelf; dragged over the island and then far below it, it closes the shelf again. The
// source names its one type only to the window under the pointer.
TEST_F(ShelfDesktopComposited, ADragInTheZoneOpensTheShelfAndADragAwayClosesIt) {
  const QString file = QString::fromStdString(files.write("Notes.txt", "some notes"));
  auto source = startHelper("source", file);
  QByteArray sourceSays;
  ASSERT_TRUE(startDragTo(*source, &sourceSays, {900, 150}));
  ASSERT_TRUE(holdUntil({900, 150}, [&] { return islandIsOpen(); })) << keep("drag-in-zone");
  keep("drag-in-zone");

  ASSERT_TRUE(glide({900, 150}, {720, 100}, 6));
  ASSERT_TRUE(glide({720, 100}, {720, 500}, 10));
  EXPECT_TRUE(holdUntil({720, 500}, [&] { return !islandIsOpen(); })) << keep("drag-away");
  keep("drag-away");
  ASSERT_TRUE(bench.releaseButton());
  ASSERT_TRUE(waitForLine(*source, &sourceSays, "result"));
  EXPECT_FALSE(shelfJson().contains("Notes.txt"));
}

INSTANTIATE_TEST_SUITE_P(OpenOnHover, DragOverClosedIsland, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "off"; });

class ShelfSwitchedOff : public ShelfDesktop {
 protected:
  QByteArray extraSettings() const override { return "shelfEnabled=false\n"; }
};

// With the shelf switched off the island refuses the drag while it hovers: the source learns
// that nothing was taken, not that it was copied.
TEST_F(ShelfSwitchedOff, RefusesTheDragBeforeTheDrop) {
  const QString file = QString::fromStdString(files.write("Notes.txt", "some notes"));
  auto source = startHelper("source", file);
  QByteArray sourceSays;
  ASSERT_TRUE(bench.movePointer({175, 375}));
  ASSERT_TRUE(bench.pressButton());
  ASSERT_TRUE(waitForLine(*source, &sourceSays, "started"));
  ASSERT_TRUE(glide({175, 375}, {720, 12}));
  ASSERT_TRUE(glide({720, 12}, {730, 14}, 6));
  ASSERT_TRUE(waitUntil(
      [&] { return bench.applicationOutput().contains("a drag over the island was refused"); },
      kWait))
      << bench.applicationOutput().toStdString();
  ASSERT_TRUE(bench.releaseButton());
  ASSERT_TRUE(waitForLine(*source, &sourceSays, "result"));
  EXPECT_TRUE(sourceSays.contains("result none")) << sourceSays.toStdString();
  EXPECT_FALSE(shelfJson().contains("Notes.txt"));
  EXPECT_TRUE(bench.isApplicationRunning());
}

// Where no compositor blends the island's window away, the window is shaped to what it draws:
// a bubble is drawn as its disc, and the rest of what the island takes the pointer for still
// takes it: a file dragged into the zone beside the island opens the shelf, and a press just
// below the open island, or in its bottom corners, is the island's, also after another window
// was mapped over the open island. Bare and under openbox.
enum class Shape { bubbleDisc, dragIntoZone, pressBelowOpenIsland, pressBelowCoveredIsland };

struct ShapeCase {
  Shape shape;
  XvfbBench::WindowManager windowManager;
};

class UncompositedShapes : public ShelfDesktop, public ::testing::WithParamInterface<ShapeCase> {
 protected:
  UncompositedShapes()
      : ShelfDesktop({.compositor = false, .windowManager = GetParam().windowManager}) {}

  void SetUp() override {
    if (!XvfbBench::isInstalled(GetParam().windowManager)) GTEST_SKIP() << "no window manager";
    QProcessEnvironment extra;
    if (GetParam().shape == Shape::bubbleDisc) {
      if (!MpvPlayer::isInstalled()) GTEST_SKIP() << "mpv, mpv-mpris or playerctl is missing";
      bus = std::make_unique<PrivateBus>();
      ASSERT_TRUE(bus->isRunning()) << bus->error().toStdString();
      player = std::make_unique<MpvPlayer>(*bus);
      ASSERT_TRUE(player->start());
      extra = busEnvironment(*bus);
    }
    startApplication({.environment = extra});
  }

  std::string keep(const char* what) const {
    return DesktopTest::keep(QString("uncomposited-%1-%2")
                                 .arg(what, XvfbBench::name(GetParam().windowManager)));
  }

  std::unique_ptr<PrivateBus> bus;
  std::unique_ptr<MpvPlayer> player;
};

TEST_P(UncompositedShapes, AreWhatTheIslandDrawsAndTakes) {
  switch (GetParam().shape) {
    case Shape::bubbleDisc: {
      // An agent at work while the music plays: the music's bubble stands left of the island.
      const nlohmann::json prompt = {{"hook_event_name", "UserPromptSubmit"},
                                     {"prompt", "build it"},
                                     {"session_id", "shape-1"},
                                     {"cwd", "/tmp/site"}};
      ASSERT_TRUE(sendThroughBridge(QByteArray::fromStdString(prompt.dump())));
      // Its disc, 24 across, spans x 546…570 and y 1…25, the waveform glowing on it. The
      // corners of the square around it, and the band beside it that takes presses for it,
      // show what lies below, as the same row does away from the island (under openbox the
      // title bar of the window below).
      const auto showsDisc = [&] {
        const QImage screen = bench.grabScreen();
        if (screen.isNull()) return false;
        const auto showsBelow = [&](QPoint p) {
          return screen.pixelColor(p) == screen.pixelColor(400, p.y());
        };
        for (QPoint outside : {QPoint(547, 2), QPoint(568, 2), QPoint(547, 23), QPoint(568, 23),
                               QPoint(543, 13), QPoint(572, 13)}) {
          if (!showsBelow(outside)) return false;
        }
        for (QPoint inside : {QPoint(558, 13), QPoint(547, 13), QPoint(568, 13), QPoint(558, 2),
                              QPoint(558, 23)}) {
          if (showsBelow(inside)) return false;
        }
        return true;
      };
      EXPECT_TRUE(waitUntil(showsDisc, kWait)) << keep("bubble");
      keep("bubble");
      break;
    }
    case Shape::dragIntoZone: {
      const QString file = QString::fromStdString(files.write("Notes.txt", "some notes"));
      auto source = startHelper("source", file);
      QByteArray sourceSays;
      // Into the zone, off the island; the source names its one type only to the window under
      // the pointer.
      ASSERT_TRUE(startDragTo(*source, &sourceSays, {900, 150}));
      bool opened = holdUntil({900, 150}, [&] { return islandIsOpen(); });
      if (!opened) {
        // On a busy machine about one such drag in fifteen went unnoticed; a user drags again.
        keep("drag-in-zone-missed");
        ASSERT_TRUE(bench.releaseButton());
        ASSERT_TRUE(waitForLine(*source, &sourceSays, "result"));
        source = startHelper("source", file);
        sourceSays.clear();
        ASSERT_TRUE(startDragTo(*source, &sourceSays, {900, 150}));
        opened = holdUntil({900, 150}, [&] { return islandIsOpen(); });
      }
      EXPECT_TRUE(opened) << keep("drag-in-zone");
      keep("drag-in-zone");
      // Let go over the open shelf, the file joins it.
      ASSERT_TRUE(glide({900, 150}, {720, 100}, 6));
      ASSERT_TRUE(glide({720, 100}, {724, 104}, 3));
      ASSERT_TRUE(bench.releaseButton());
      ASSERT_TRUE(waitForLine(*source, &sourceSays, "result"));
      EXPECT_TRUE(waitUntil([&] { return shelfJson().contains("Notes.txt"); }, kWait))
          << bench.applicationOutput().toStdString() << sourceSays.toStdString();
      break;
    }
    case Shape::pressBelowOpenIsland: {
      ASSERT_TRUE(bench.click({720, 10}));
      ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}}));
      ASSERT_TRUE(waitForStill(QRect(360, 0, 720, 400)));
      const QRect island = find(QRect(700, 0, 40, 400), kIsland, 10);
      ASSERT_FALSE(island.isNull());
      // 1 and 2 points below its bottom edge, then well below it.
      ASSERT_TRUE(bench.click({720, island.bottom() + 1}));
      ASSERT_TRUE(bench.click({720, island.bottom() + 2}));
      EXPECT_EQ(pixel({405, 100}), kIsland);
      ASSERT_TRUE(bench.click({720, 500}));
      ASSERT_TRUE(below->waitForPresses(1)) << keep("press-below");
      EXPECT_EQ(below->presses()[0].rootPosition, QPoint(720, 500)) << keep("press-below");
      break;
    }
    case Shape::pressBelowCoveredIsland: {
      ASSERT_TRUE(bench.click({720, 10}));
      ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}}));
      ASSERT_TRUE(waitForStill(QRect(360, 0, 720, 400)));
      const QRect island = find(QRect(360, 0, 720, 400), kIsland, 10);
      ASSERT_FALSE(island.isNull());
      // A window mapped over the open island; the island comes back above it.
      const QColor coverColour(200, 60, 60);
      BenchWindow cover(bench, QRect(300, 0, 840, 600), coverColour);
      ASSERT_TRUE(cover.isValid());
      ASSERT_TRUE(waitForScreen({{{320, 500}, coverColour}, {{405, 100}, kIsland}}))
          << keep("covered");
      // 1 and 2 points below its bottom edge and in its rounded bottom corners, then well
      // below it.
      for (const QPoint p : {QPoint(720, island.bottom() + 1), QPoint(720, island.bottom() + 2),
                             QPoint(island.left() + 3, island.bottom() - 3),
                             QPoint(island.right() - 3, island.bottom() - 3)}) {
        ASSERT_TRUE(bench.click(p));
      }
      ASSERT_TRUE(bench.click({720, 500}));
      ASSERT_TRUE(cover.waitForPresses(1)) << keep("press-below-covered");
      EXPECT_EQ(cover.presses()[0].rootPosition, QPoint(720, 500)) << keep("press-below-covered");
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , UncompositedShapes,
    ::testing::Values(ShapeCase{Shape::bubbleDisc, XvfbBench::WindowManager::none},
                      ShapeCase{Shape::bubbleDisc, XvfbBench::WindowManager::openbox},
                      ShapeCase{Shape::dragIntoZone, XvfbBench::WindowManager::none},
                      ShapeCase{Shape::dragIntoZone, XvfbBench::WindowManager::openbox},
                      ShapeCase{Shape::pressBelowOpenIsland, XvfbBench::WindowManager::none},
                      ShapeCase{Shape::pressBelowOpenIsland, XvfbBench::WindowManager::openbox},
                      ShapeCase{Shape::pressBelowCoveredIsland, XvfbBench::WindowManager::none}),
    [](const auto& info) {
      const char* shape = info.param.shape == Shape::bubbleDisc     ? "BubbleDisc"
                          : info.param.shape == Shape::dragIntoZone ? "DragIntoZone"
                          : info.param.shape == Shape::pressBelowOpenIsland
                              ? "PressBelowOpenIsland"
                              : "PressBelowCoveredIsland";
      return std::string(shape) + "_" + XvfbBench::name(info.param.windowManager);
    });

// A Shelf folder that is a link into the user's documents, and shelf.json claiming two of the
// documents as the shelf's own copies (one named through the link, one directly): the shelf
// refuses to own anything there and says so, and neither Clear nor Remove deletes a file of
// the user's, whether it came from shelf.json or from an ordinary drop.
class ShelfLinkedIntoDocuments : public ShelfDesktop {
 protected:
  void SetUp() override {
    documents = QString::fromStdString(folders.file("home/Documents"));
    report = QString::fromStdString(folders.write("home/Documents/report.txt", "report"));
    notes = QString::fromStdString(folders.write("home/Documents/notes.txt", "notes"));
    const QString support = QString::fromStdString(folders.file("support"));
    QDir().mkpath(support);
    ASSERT_TRUE(QFile::link(documents, support + "/Shelf"));
    QJsonArray items;
    for (const QString& path : claimedCopies(support)) {
      items.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"bookmark", QString::fromLatin1(path.toUtf8().toBase64())},
                               {"name", QFileInfo(path).fileName()},
                               {"addedAt", 1.0},
                               {"isOwnedCopy", true}});
    }
    folders.write("support/shelf.json", QJsonDocument(items).toJson().toStdString());

    QProcessEnvironment extra;
    extra.insert("QT_LOGGING_RULES", "tamberlyn.shelf.info=true");
    extra.insert("HOME", QString::fromStdString(folders.file("home")));
    extra.insert("TAMBERLYN_SUPPORT_DIR", support);
    startApplication({.environment = extra});
  }

  // What shelf.json claims as the shelf's own copies at the start.
  virtual QStringList claimedCopies(const QString& support) const {
    return {support + "/Shelf/report.txt", notes};
  }

  QStringList documentsNow() const { return QDir(documents).entryList(QDir::Files); }

  // shelf.json in the support folder this fixture gives the application.
  QByteArray linkedJson() const {
    QFile file(QString::fromStdString(folders.file("support/shelf.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The tile's centre once the first tile shows; a null point otherwise.
  QPoint tile() const {
    const int top = tileTop();
    return top < 0 ? QPoint() : QPoint(462, top + 40);
  }

  // Opens the island, turns to the shelf tab and presses Clear, again until shelf.json is
  // empty: the tab switcher and the panel take clicks only once the island has opened.
  bool clearThroughTheIsland() {
    return waitUntil(
        [&] {
          if (linkedJson().trimmed() == "[]") return true;
          // Closed (or closing): open it first; a click beside it would only close it again.
          if (count(QRect(700, 100, 10, 10), kIsland) < 100) {
            bench.click({720, 10});
            return false;
          }
          bench.click(kShelfTab);
          QElapsedTimer pause;
          pause.start();
          while (pause.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
          keep("linked-shelf");
          bench.click(kClear);
          return false;
        },
        kWait);
  }

  // The top of the first tile's face (a faint grey on the black island), or -1.
  int tileTop() const {
    const QImage screen = bench.grabScreen();
    for (int y = 30; y < 400 && !screen.isNull(); ++y) {
      const QColor c = screen.pixelColor(426, y);
      if (c.red() > 8 && c.red() < 40 && c.red() == c.green() && c.green() == c.blue()) return y;
    }
    return -1;
  }

  // The shelf tab is the switcher's third; Clear follows Share in the panel's header row.
  static inline const QPoint kShelfTab{505, 17};
  static inline const QPoint kClear{490, 55};

  TempDir folders;
  QString documents, report, notes;
};

TEST_F(ShelfLinkedIntoDocuments, ClearDeletesNothingOfTheUsers) {
  ASSERT_TRUE(linkedJson().contains("report.txt"));
  ASSERT_TRUE(clearThroughTheIsland()) << keep("linked-shelf-not-cleared");
  EXPECT_TRUE(bench.applicationOutput().contains("is not a folder of its own"))
      << bench.applicationOutput().toStdString();
  EXPECT_EQ(documentsNow(), QStringList({"notes.txt", "report.txt"}));
  EXPECT_EQ(readFile(report.toStdString()), "report");
  EXPECT_EQ(readFile(notes.toStdString()), "notes");
}

}  // namespace
