// What the shelf tab draws, and the menu a tile offers.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "Shelf/ShelfEntriesModel.h"
#include "Shelf/ShelfTileMenu.h"
#include "Shelf/ShelfViews.h"
#include "ShelfFixture.h"
#include "Harness/EventLoopWait.h"
#include "Harness/SpecialFiles.h"
#include "Harness/ViewGrab.h"

namespace {

ShelfTileMenu::Desktop recordingDesktop(QList<QUrl>* opened, QStringList* shown) {
  ShelfTileMenu::Desktop desktop;
  desktop.open = [opened](const QUrl& url) { *opened << url; };
  desktop.showInFolder = [shown](const QStringList& paths) { *shown << paths; };
  desktop.share = [](const QStringList&) {};
  desktop.canShare = true;
  return desktop;
}

QString png(const ShelfFixture& f, const QString& name, QColor colour, QSize size = {64, 48}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = f.root() + "/" + name;
  image.save(path);
  return path;
}

struct Panel {
  ShelfFixture f;
  std::unique_ptr<ShelfStore> store = f.makeStore();
  QList<QUrl> opened;
  QStringList shown;
  ShelfViews views{*store, {.desktop = recordingDesktop(&opened, &shown)}};
};

}  // namespace

// An empty shelf shows the drop zone; items show Share and Clear above one tile per entry,
// a stack as fanned cards titled "2 files".
TEST(ShelfPanel, DrawsTheDropZoneOrTheTiles) {
  Panel p;
  p.store->add({png(p.f, "red.png", Qt::red)}, false);
  p.store->add({png(p.f, "green.png", Qt::green), png(p.f, "blue.png", Qt::blue)}, true);
  p.store->add({p.f.file("notes.txt", "some notes")}, false);
  ShelfFixture empty;
  auto emptyStore = empty.makeStore();
  ShelfViews emptyViews(*emptyStore, {});

  for (ShelfViews* views : {&emptyViews, &p.views}) {
    ViewScene scene(
        "import QtQuick\nimport Tamberlyn\nRectangle { color: 'black'; width: 620; height: 170\n"
        "ShelfPanel { x: 10; y: 10; width: 600 } }",
        QSize(620, 170));
    ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
    auto* panel = scene.root()->childItems().first();
    panel->setProperty("views", QVariant::fromValue(views));
    // Thumbnails come from worker threads.
    QImage image;
    const bool drawn = waitUntil(
        [&] {
          image = scene.grabSettled();
          return views->empty() || ImageCheck::countOf(image, QColor(255, 0, 0), 40) > 200;
        },
        20000);
    ImageCheck::keepGrab(image, QString("shelf-panel-%1").arg(views->empty() ? "empty" : "tiles"));
    ASSERT_TRUE(drawn);
    if (views->empty()) {
      EXPECT_EQ(panel->height(), panel->property("implicitHeight").toReal());
      EXPECT_LT(panel->height(), 136);
    } else {
      EXPECT_EQ(panel->height(), 136);
      EXPECT_GT(ImageCheck::countOf(image, QColor(0, 255, 0), 40), 50);  // the stack's top card
      EXPECT_EQ(views->entries()->rowCount(), 3);
      EXPECT_EQ(views->entries()->data(views->entries()->index(1), ShelfEntriesModel::TitleRole),
                "2 files");
    }
  }
}

// The brightest grey level in column `x` of `image`, from `top` to `bottom`.
int columnBrightness(const QImage& image, int x, int top, int bottom) {
  int brightest = 0;
  for (int y = top; y <= bottom; ++y) brightest = std::max(brightest, qGray(image.pixel(x, y)));
  return brightest;
}

// More tiles than fit, over the glass style's grey: the row fades along its last tenth as a
// mask would, so the last tile shown grows dimmer towards the right edge (not one opacity for
// the whole tile), the edge itself shows the glass, and nothing is darker than the glass.
TEST(ShelfPanel, TheRowFadesAlongItsLastTenthOverTheGlass) {
  Panel p;
  for (int i = 0; i < 9; ++i) p.store->add({png(p.f, QString("white%1.png").arg(i), Qt::white)}, false);
  ViewScene scene(
      "import QtQuick\nimport Tamberlyn\nRectangle { color: Qt.rgba(33/255, 33/255, 33/255, 1);"
      " width: 620; height: 170\nShelfPanel { x: 10; y: 10; width: 600 } }",
      QSize(620, 170));
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  scene.root()->childItems().first()->setProperty("views", QVariant::fromValue(&p.views));
  QImage image;
  ASSERT_TRUE(waitUntil(
      [&] {
        image = scene.grabSettled();
        return ImageCheck::countOf(image, Qt::white, 8) > 5 * 1500;
      },
      20000));
  ImageCheck::keepGrab(image, "shelf-panel-fade-on-glass");

  // The row lies at x 10…610; its last 60 points fade. The seventh tile's picture spans
  // x 578…630 and is cut by the edge.
  auto* row = qobject_cast<QQuickItem*>(scene.find("shelfTiles"));
  ASSERT_TRUE(row);
  const QRect shown = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toRect();
  ASSERT_EQ(shown.right(), 609);
  const int top = shown.top(), bottom = shown.bottom();
  EXPECT_GT(columnBrightness(image, 530, top, bottom), 240) << "before the fade: drawn in full";
  // Drawn upright: the first tile's picture above its title.
  EXPECT_TRUE(ImageCheck::close(ImageCheck::colorAt(image, {52, top + 33}), Qt::white));
  EXPECT_FALSE(ImageCheck::close(ImageCheck::colorAt(image, {52, top + 75}), Qt::white));
  const int atHalf = columnBrightness(image, 580, top, bottom);
  const int atQuarter = columnBrightness(image, 595, top, bottom);
  const int atEdge = columnBrightness(image, 609, top, bottom);
  EXPECT_GT(atHalf, atQuarter + 20) << "a gradient within the tile";
  EXPECT_GT(atQuarter, atEdge + 20);
  EXPECT_LT(atEdge, 33 + 12) << "the edge shows the glass, not a clipped tile";
  int darkest = 255;
  for (int y = top; y <= bottom; ++y)
    for (int x = shown.left(); x <= shown.right(); ++x)
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
  EXPECT_GE(darkest, 33 - 4) << "no black band";
}

// A row of more tiles than fit scrolls with a plain mouse wheel, which turns only vertically,
// Shift held or not, and stops at the last tile however far the wheel turns on; sideways
// scrolling still scrolls it.
struct WheelCase {
  const char* name;
  QPoint angleDelta;
  Qt::KeyboardModifiers modifiers;
};

void PrintTo(const WheelCase& wheel, std::ostream* os) { *os << wheel.name; }

class ShelfPanelWheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(ShelfPanelWheel, ScrollsTheRow) {
  Panel p;
  for (int i = 0; i < 12; ++i) p.store->add({p.f.file(QString("note%1.txt").arg(i), "x")}, false);
  ViewScene scene(
      "import QtQuick\nimport Tamberlyn\nRectangle { color: 'black'; width: 620; height: 170\n"
      "ShelfPanel { x: 10; y: 10; width: 600 } }",
      QSize(620, 170));
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();
  scene.root()->childItems().first()->setProperty("views", QVariant::fromValue(&p.views));
  auto* row = qobject_cast<QQuickItem*>(scene.find("shelfTiles"));
  ASSERT_TRUE(row);
  const auto contentX = [&] { return row->property("contentX").toReal(); };
  const auto lastX = [&] {
    return row->property("originX").toReal() + row->property("contentWidth").toReal() +
           row->property("rightMargin").toReal() - row->width();
  };
  ASSERT_TRUE(waitUntil([&] { return row->property("count").toInt() == 12 && lastX() > 500; }));
  scene.grabSettled();

  const QPointF over = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
  const auto turn = [&](int notches) {
    for (int i = 0; i < notches; ++i) {
      QWheelEvent wheel(over, scene.window()->mapToGlobal(over), QPoint(), GetParam().angleDelta,
                        Qt::NoButton, GetParam().modifiers, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(scene.window(), &wheel);
    }
  };
  turn(1);
  EXPECT_TRUE(waitUntil([&] { return contentX() > 40; })) << "one notch did not scroll the row";
  // Sideways the row flicks as it always did, by how fast the wheel turns.
  if (GetParam().angleDelta.x() != 0) return;
  turn(40);
  EXPECT_TRUE(waitUntil([&] { return std::abs(contentX() - lastX()) < 0.5; }))
      << contentX() << " of " << lastX();
}

INSTANTIATE_TEST_SUITE_P(, ShelfPanelWheel,
                         ::testing::Values(WheelCase{"Vertical", {0, -120}, Qt::NoModifier},
                                           WheelCase{"ShiftVertical", {0, -120}, Qt::ShiftModifier},
                                           WheelCase{"Sideways", {-120, 0}, Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu follows the entry: a single text file, a stack of two images; its actions reach
// the desktop and the shelf.
TEST(ShelfPanel, TileMenusAndTheirActions) {
  Panel p;
  const QString notes = p.f.file("notes.txt", "some notes");
  p.store->add({notes}, false);
  p.store->add({png(p.f, "a.png", Qt::red), png(p.f, "b.png", Qt::blue)}, true);
  const QString stackID = p.views.entries()
                              ->data(p.views.entries()->index(0), ShelfEntriesModel::EntryIDRole)
                              .toString();
  const QString noteID = p.views.entries()
                             ->data(p.views.entries()->index(1), ShelfEntriesModel::EntryIDRole)
                             .toString();

  std::unique_ptr<ShelfTileMenu> single(p.views.menu(noteID));
  EXPECT_EQ(single->titles(), QStringList({"Open", "Show in Folder", "Share…", "Copy", "-",
                                           "Compress to ZIP", "-", "Remove"}));
  std::unique_ptr<ShelfTileMenu> stack(p.views.menu(stackID));
  EXPECT_EQ(stack->titles(), QStringList({"Split", "-", "Open All", "Show in Folder", "Share…",
                                          "Copy", "-", "Convert to", "Combine into PDF",
                                          "Compress to ZIP", "-", "Remove Stack"}));
  EXPECT_EQ(stack->conversionTitles().last(), "Smaller (half size)");

  stack->trigger("openAll");
  EXPECT_EQ(p.opened.size(), 2);
  stack->trigger("showInFolder");
  EXPECT_EQ(p.shown.size(), 2);
  single->trigger("copy");
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(notes)});
  EXPECT_TRUE(copied->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));

  // A link written by someone else opens only when it is a web address.
  const QString bad = p.f.file("bad.url", "[InternetShortcut]\nURL=file:///etc/passwd\n");
  const QString good = p.f.file("good.url", "[InternetShortcut]\nURL=https://example.com/\n");
  p.opened.clear();
  for (const QString& path : {bad, good}) {
    ShelfTileMenu::openFile(path, [&](const QUrl& url) { p.opened << url; });
  }
  EXPECT_EQ(p.opened, QList<QUrl>{QUrl("https://example.com/")});
  // A pipe named like a shortcut is never read: it goes to the desktop as the file it is.
  const std::string pipe = p.f.dir.file("pipe.url");
  ASSERT_TRUE(SpecialFiles::makeFifo(pipe));
  p.opened.clear();
  EXPECT_TRUE(SpecialFiles::returnsWithoutWaiting(pipe, [&] {
    ShelfTileMenu::openFile(QString::fromStdString(pipe), [&](const QUrl& url) { p.opened << url; });
  }));
  EXPECT_EQ(p.opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(pipe))});

  stack->trigger("split");
  EXPECT_EQ(p.views.entries()->rowCount(), 3);
  single->trigger("remove");
  EXPECT_EQ(p.views.entries()->rowCount(), 2);
  EXPECT_TRUE(QFile::exists(notes));
}

// A fast move reports several positions before the drag starts: they start one drag, and the
// tile stays hidden and drops stay refused until that drag is over.
TEST(ShelfViews, OnePressStartsOneDrag) {
  ShelfFixture f;
  auto store = f.makeStore();
  store->add({f.file("notes.txt")}, false);
  const QUuid id = store->entries().first().id;
  // A drag runs its own event loop until the drop, and Qt refuses a drag inside a drag.
  int drags = 0;
  bool dragging = false;
  QUuid hiddenDuringDrag;
  bool refusedDuringDrag = false;
  ShelfViews views(*store, {.execDrag = [&](QDrag&) {
                              ++drags;
                              if (dragging) return Qt::IgnoreAction;
                              dragging = true;
                              QEventLoop loop;
                              QTimer::singleShot(300, &loop, [&] {
                                // Long after an ended drag's last 0.3 s.
                                f.scheduler.advance(1000);
                                hiddenDuringDrag = store->draggingEntryID();
                                refusedDuringDrag = store->refusesDrops();
                                loop.quit();
                              });
                              loop.exec();
                              dragging = false;
                              return Qt::CopyAction;
                            }});
  ViewScene scene("import QtQuick\nItem { width: 100; height: 100 }", QSize(100, 100));
  ASSERT_TRUE(scene.isReady()) << scene.errors().toStdString();

  for (int i = 0; i < 3; ++i) views.dragOut(id.toString(), scene.root());
  ASSERT_TRUE(waitUntil([&] { return drags > 0 && !dragging; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(hiddenDuringDrag, id);
  EXPECT_TRUE(refusedDuringDrag);

  // Once it is over, the next press drags again.
  views.dragOut(id.toString(), scene.root());
  EXPECT_TRUE(waitUntil([&] { return drags == 2 && !dragging; }));
}

// A large stack's size is added up on a worker and its row updated when known; its tool tip
// lists only its first paths (those whose file is gone left out) and how many follow.
TEST(ShelfEntriesModel, ALargeStackSumsItsSizeLaterAndCapsItsToolTip) {
  ShelfFixture f;
  auto store = f.makeStore();
  QStringList paths;
  for (int i = 0; i < 100; ++i) paths << f.file(QString("f%1.txt").arg(i), "12345");
  store->add(paths, true);
  QFile::remove(paths.at(1));
  ShelfEntriesModel model(*store);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  const QModelIndex row = model.index(0);

  const QString detail = model.data(row, ShelfEntriesModel::DetailRole).toString();
  ASSERT_TRUE(waitUntil([&] { return !model.data(row, ShelfEntriesModel::DetailRole).toString().isEmpty(); }));
  EXPECT_TRUE(detail.isEmpty());
  EXPECT_EQ(model.data(row, ShelfEntriesModel::DetailRole).toString(), "495 bytes");
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{ShelfEntriesModel::DetailRole});

  const QStringList lines =
      model.data(row, ShelfEntriesModel::ToolTipRole).toString().split('\n');
  ASSERT_EQ(lines.size(), 20);
  EXPECT_EQ(lines.first(), store->items().at(0).location);
  EXPECT_EQ(lines.at(1), store->items().at(2).location);
  EXPECT_EQ(lines.last(), "and 80 more");

  // A small stack lists every path and reads its size at once.
  store->split(store->entries().first().id);
  store->add({f.file("x.txt", "1"), f.file("y.txt", "22")}, true);
  const QModelIndex small = model.index(0);
  EXPECT_EQ(model.data(small, ShelfEntriesModel::DetailRole).toString(), "3 bytes");
  EXPECT_EQ(model.data(small, ShelfEntriesModel::ToolTipRole).toString(),
            store->items().at(0).location + "\n" + store->items().at(1).location);
}
