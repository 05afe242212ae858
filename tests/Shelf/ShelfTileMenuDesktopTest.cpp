// A shelf tile's context menu in the real application on a private X server: drawn inside the
// island's window, it is chosen with the pointer and by keyboard, and "Compress to ZIP" puts
// the archive on the shelf and on disk beside the file. For an image, whose menu holds the
// "Convert to" submenu, the menu is rebuilt at each opening, submenu and all; for a video, the
// menu stays put and takes clicks while that submenu is open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <optional>
#include <utility>

#include "Harness/DesktopTest.h"
#include "Shelf/ShelfArchive.h"
#include "Shelf/ShelfConverter.h"
#include "Shelf/ShelfTileOnScreen.h"

namespace {

// A 1440 × 900 screen with a 200-point notch: opened, the island's tab switcher sits at its top
// left, the shelf's button third; the tiles start at x 420.
const QPoint kShelfTab(505, 18);

// The dark grey of the island's menus (its hairlines too, and a little of what lies beneath
// where a compositor blends it), and the lighter highlight of a row in it.
bool isGrey(QColor c, int low, int high) {
  return c.blue() >= low && c.blue() <= high && std::abs(c.red() - c.blue()) <= 8 &&
         std::abs(c.green() - c.blue()) <= 8;
}
bool isMenu(QColor c) { return isGrey(c, 28, 59); }
bool isHighlight(QColor c) { return isGrey(c, 60, 100); }

// The top and bottom of the menu through `point`: its grey (or a highlighted row) followed up
// and down the column from there. Empty when `point` is not on a menu.
std::optional<std::pair<int, int>> menuSpan(const QImage& screen, QPoint point) {
  const auto onMenu = [&](int y) {
    const QColor c = screen.pixelColor(point.x(), y);
    return isMenu(c) || isHighlight(c);
  };
  if (screen.isNull() || !onMenu(point.y())) return std::nullopt;
  int top = point.y(), bottom = point.y();
  while (top > 0 && onMenu(top - 1)) --top;
  while (bottom < screen.height() - 1 && onMenu(bottom + 1)) ++bottom;
  return std::pair(top, bottom);
}

// The application with one file of the shelf's own folder on its shelf, and the ways to that
// file's tile and its menu.
class ShelfTileMenuBench : public DesktopTest {
 protected:
  explicit ShelfTileMenuBench(XvfbBench::Options options) : DesktopTest(options) {}

  // The shelf's folder, where the tile's file is written before the application starts.
  QString shelfFolder() const { return QString::fromStdString(support.path()) + "/Shelf"; }
  void makeShelfFolder() const {
    ASSERT_TRUE(QDir().mkpath(shelfFolder()));
    ASSERT_TRUE(QFile::setPermissions(shelfFolder(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // Puts `files` on the shelf, a tile each in this order, and starts the application with
  // `extra` added to its environment.
  void startWith(const QStringList& files, QProcessEnvironment extra = {}) {
    QJsonArray items;
    for (const QString& file : files) {
      items << QJsonObject{{"id", QUuid::createUuid().toString()},
                           {"bookmark", QString::fromLatin1(file.toUtf8().toBase64())},
                           {"name", QFileInfo(file).fileName()},
                           {"addedAt", 800000000.0},
                           {"isOwnedCopy", true}};
    }
    support.write("shelf.json", QJsonDocument(items).toJson().toStdString());
    extra.insert("TAMBERLYN_SUPPORT_DIR", QString::fromStdString(support.path()));
    extra.insert("QT_LOGGING_RULES", "tamberlyn.shelf.info=true");
    startApplication({.environment = extra});
  }

  // A second of video into `file`, in the container its name asks for.
  static void makeClip(const QString& file) {
    QProcess make;
    make.start(ShelfConverter::ffmpegPath(),
               {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                "testsrc=size=320x180:rate=10", "-t", "1", "-pix_fmt", "yuv420p", file});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_TRUE(QFileInfo::exists(file));
  }

  QByteArray shelfJson() const {
    QFile file(QString::fromStdString(support.path()) + "/shelf.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Opens the island on the shelf and finds the tile.
  void openShelf() {
    ASSERT_TRUE(bench.click({720, 12}));
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << keep("shelf-opening");
    // The selected tab's lighter pill shows beside the shelf's icon: before, the home tab's
    // artwork might pass for a tile.
    const auto tileShown = [&] {
      if (pixel(kShelfTab - QPoint(12, 1)).blue() < 40) return false;
      const auto found = shelfTileOnScreen(bench.grabScreen());
      if (found) tile = *found;
      return found.has_value();
    };
    // The tab switcher takes clicks once the island has opened.
    bool shown = false;
    for (int attempt = 0; attempt < 6 && !shown; ++attempt) {
      ASSERT_TRUE(bench.click(kShelfTab));
      shown = waitUntil(tileShown, kWait / 6);
    }
    ASSERT_TRUE(shown) << keep("shelf-tile");
  }

  // Opens the tile's menu with the pointer and finds its last row, "Remove": the menu's grey
  // is followed down a column right of the rows' text.
  void openMenu() {
    const int column = tile.x() + 140;
    const auto menuShown = [&] {
      const QImage screen = bench.grabScreen();
      if (screen.isNull() || !isMenu(screen.pixelColor(column, tile.y() + 20))) return false;
      int y = tile.y() + 20;
      while (y < 899 && (isMenu(screen.pixelColor(column, y + 1)) ||
                         isHighlight(screen.pixelColor(column, y + 1)))) {
        ++y;
      }
      removeRow = QPoint(column, y - 4 - 13);
      return true;
    };
    ASSERT_TRUE(bench.movePointer(tile));
    // The tile takes clicks once the shelf's tab has faded in.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
      ASSERT_TRUE(bench.click(tile, 3));
      shown = waitUntil(menuShown, kWait / 3);
    }
    ASSERT_TRUE(shown) << keep("shelf-tile-menu");
    // Measured again once it has faded in: half faded in, it is no grey where something else
    // than the island lies beneath.
    ASSERT_TRUE(waitForStill(QRect(tile, QSize(240, 300))));
    ASSERT_TRUE(menuShown()) << keep("shelf-tile-menu");
    keep("shelf-tile-menu");
  }

  // The menu's grey shows right of the tile, where the menu opens.
  bool menuShowing() const {
    const QImage screen = bench.grabScreen();
    return !screen.isNull() && isMenu(screen.pixelColor(tile.x() + 140, tile.y() + 20));
  }

  // One secondary click on the tile opens its menu again, however the last one closed, once
  // the menu has faded out and the tile is at rest.
  void reopenMenuWithOneClick(const char* name) {
    ASSERT_TRUE(waitUntil([&] { return !menuShowing(); }, kWait)) << keep(name);
    ASSERT_TRUE(waitForStill(QRect(tile, QSize(240, 300)))) << keep(name);
    ASSERT_TRUE(bench.movePointer(tile + QPoint(2, 2)));
    ASSERT_TRUE(bench.movePointer(tile));
    ASSERT_TRUE(bench.click(tile, 3));
    ASSERT_TRUE(waitUntil([&] { return menuShowing(); }, kWait)) << keep(name);
  }

  // The middle of the menu's highlighted row, found down `column`; -1 when none is.
  int highlightedRow(int column) const {
    const QImage screen = bench.grabScreen();
    int top = -1, bottom = -1;
    for (int y = tile.y(); y < 899 && !screen.isNull(); ++y) {
      if (!isHighlight(screen.pixelColor(column, y))) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    return top < 0 ? -1 : (top + bottom) / 2;
  }

  TempDir support;
  QPoint tile;
  QPoint removeRow;
};

class ShelfTileMenuDesktop : public ShelfTileMenuBench, public ::testing::WithParamInterface<bool> {
 protected:
  ShelfTileMenuDesktop() : ShelfTileMenuBench({.compositor = false}) {}

  // The shelf holds one image when the application starts.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(makeShelfFolder());
    photo = QDir(shelfFolder()).filePath("Photo.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(60, 120, 220));
    ASSERT_TRUE(image.save(photo));
    startWith({photo});
  }

  QString photo;
};

// "Compress to ZIP", the row above the last separator, makes Photo.zip beside the file and
// puts it on the shelf, whether chosen with the pointer or with Down and Return.
TEST_P(ShelfTileMenuDesktop, CompressToZipAddsTheArchive) {
  const bool byKeyboard = GetParam();
  ASSERT_NO_FATAL_FAILURE(openShelf());
  ASSERT_NO_FATAL_FAILURE(openMenu());
  const QPoint zipRow = removeRow - QPoint(0, 26 + 9);
  if (byKeyboard) {
    // Down moves the highlight a row at a time, from the first row to "Compress to ZIP".
    // The window takes the keyboard once the menu is up: the first Down is sent again until
    // it lands, as a user presses again when a key did nothing.
    int highlighted = -1;
    for (int attempt = 0; attempt < 5 && highlighted < 0; ++attempt) {
      ASSERT_TRUE(bench.key("Down"));
      waitUntil([&] { return (highlighted = highlightedRow(removeRow.x())) >= 0; }, kWait / 5);
    }
    ASSERT_GE(highlighted, 0) << keep("shelf-tile-menu-no-highlight");
    for (int press = 0; press < 10 && std::abs(highlighted - zipRow.y()) > 4; ++press) {
      const int before = highlighted;
      ASSERT_TRUE(bench.key("Down"));
      ASSERT_TRUE(waitUntil(
          [&] {
            highlighted = highlightedRow(removeRow.x());
            return highlighted > before;
          },
          kWait))
          << press << keep("shelf-tile-menu-down");
    }
    keep("shelf-tile-menu-zip");
    ASSERT_NEAR(highlighted, zipRow.y(), 4);
    ASSERT_TRUE(bench.key("Return"));
  } else {
    ASSERT_TRUE(bench.movePointer(zipRow));
    ASSERT_TRUE(waitUntil([&] { return isHighlight(pixel(zipRow)); }, kWait))
        << keep("shelf-tile-menu-zip");
    ASSERT_TRUE(bench.click(zipRow));
  }
  const QString zip = QFileInfo(photo).dir().filePath("Photo.zip");
  ASSERT_TRUE(waitUntil([&] { return shelfJson().contains("Photo.zip"); }, kWait))
      << keep("shelf-zip") << shelfJson().toStdString();
  EXPECT_TRUE(shelfJson().contains("Photo.png"));
  QFile archive(zip);
  ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
  EXPECT_TRUE(archive.read(4) == QByteArray("PK\x03\x04", 4));

  // Closed by a choice or by Escape, the image's menu comes back at the next secondary click.
  // (A row chosen with the pointer lies below the island, which may then close.) The archive's
  // tile comes first: the image's now lies one tile, 84 points and a gap of 8, to the right.
  if (!byKeyboard) return;
  tile += QPoint(84 + 8, 0);
  ASSERT_NO_FATAL_FAILURE(reopenMenuWithOneClick("shelf-tile-menu-after-choice"));
  ASSERT_TRUE(bench.key("Escape"));
  ASSERT_NO_FATAL_FAILURE(reopenMenuWithOneClick("shelf-tile-menu-after-escape"));
  keep("shelf-tile-menu-reopened");

  // A secondary click at once after Escape, where the menu opened and still fades out over
  // the tile, opens it again: once all is at rest, the menu shows.
  ASSERT_TRUE(bench.key("Escape"));
  ASSERT_TRUE(bench.click(tile, 3));
  ASSERT_TRUE(waitForStill(QRect(tile, QSize(240, 300))));
  EXPECT_TRUE(menuShowing()) << keep("shelf-tile-menu-right-after-escape");
}

INSTANTIATE_TEST_SUITE_P(ChosenWith, ShelfTileMenuDesktop, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "keyboard" : "pointer"; });

// A video's "Convert to" submenu: one row for an MP4 (a smaller copy), two for another
// container (an MP4 copy too).
struct VideoClip {
  const char* name;
  const char* file;
  int submenuRows;
};

class ShelfTileSubmenuDesktop : public ShelfTileMenuBench,
                                public ::testing::WithParamInterface<VideoClip> {
 protected:
  // A window manager and a compositor, as users have them: the compositor draws the whole of
  // the island's window, so a menu the window leaves out is moved rather than cut off.
  ShelfTileSubmenuDesktop()
      : ShelfTileMenuBench(
            {.compositor = true, .windowManager = XvfbBench::WindowManager::openbox}) {}

  // The shelf holds one short clip when the application starts.
  void SetUp() override {
    if (ShelfConverter::ffmpegPath().isEmpty() || ShelfConverter::ffprobePath().isEmpty()) {
      GTEST_SKIP() << "ffmpeg is missing";
    }
    ASSERT_NO_FATAL_FAILURE(makeShelfFolder());
    clip = QDir(shelfFolder()).filePath(GetParam().file);
    ASSERT_NO_FATAL_FAILURE(makeClip(clip));
    startWith({clip});
  }

  QString clip;
};

// Resting on "Convert to" opens its submenu beside the menu. While it is open both stay where
// they opened, inside the island's window, and a row of the menu takes its click: "Compress to
// ZIP" closes the submenu and puts the archive on the shelf.
TEST_P(ShelfTileSubmenuDesktop, MenuStaysAndTakesClicksWhileItsSubmenuIsOpen) {
  ASSERT_NO_FATAL_FAILURE(openShelf());
  ASSERT_NO_FATAL_FAILURE(openMenu());
  const QPoint zipRow = removeRow - QPoint(0, 26 + 9);
  const QPoint convertRow = zipRow - QPoint(0, 26);
  const auto menu = menuSpan(bench.grabScreen(), convertRow);
  ASSERT_TRUE(menu) << keep("shelf-tile-video-menu");

  // The submenu opens right of the menu, its first row level with "Convert to"; the column
  // lies right of its rows' text.
  const QPoint submenuColumn(tile.x() + 350, convertRow.y());
  ASSERT_TRUE(bench.glidePointer(convertRow));
  std::optional<std::pair<int, int>> submenu;
  ASSERT_TRUE(waitUntil(
      [&] { return (submenu = menuSpan(bench.grabScreen(), submenuColumn)).has_value(); }, kWait))
      << keep("shelf-tile-submenu");
  keep("shelf-tile-submenu");
  EXPECT_NEAR(submenu->second - submenu->first + 1, GetParam().submenuRows * 26 + 8, 3);

  // The island's window settles within a second of a change: for some seconds after, neither
  // menu moves and the window reaches below both.
  const uint32_t island =
      bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName, true, kWait);
  ASSERT_NE(island, 0u);
  const auto movedOrLeftOut = [&] {
    const QImage screen = bench.grabScreen();
    const auto menuNow = menuSpan(screen, convertRow);
    const auto submenuNow = menuSpan(screen, submenuColumn);
    if (menuNow != menu || submenuNow != submenu) return true;
    return bench.windowGeometry(island).bottom() < std::max(menu->second, submenu->second);
  };
  EXPECT_FALSE(waitUntil(movedOrLeftOut, 3000)) << keep("shelf-tile-submenu-moved");
  keep("shelf-tile-submenu-rested");

  // Straight from "Convert to" onto the row and clicked at once, while the submenu shows.
  ASSERT_TRUE(bench.click(zipRow));
  const QString zip = QFileInfo(clip).completeBaseName() + ".zip";
  EXPECT_TRUE(waitUntil([&] { return shelfJson().contains(zip.toUtf8()); }, kWait))
      << keep("shelf-tile-submenu-zip") << shelfJson().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !menuSpan(bench.grabScreen(), submenuColumn); }, kWait))
      << keep("shelf-tile-submenu-after-zip");
}

INSTANTIATE_TEST_SUITE_P(Clips, ShelfTileSubmenuDesktop,
                         ::testing::Values(VideoClip{"mp4", "Clip.mp4", 1},
                                           VideoClip{"mov", "Clip.mov", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// One tile of each kind, in the shelf's order, and whether its menu has the "Convert to"
// submenu.
struct TileKind {
  const char* file;
  bool converts;
};
const TileKind kTileKinds[] = {{"Photo.png", true}, {"Paper.pdf", false},  {"Clip.mp4", true},
                               {"Movie.mov", true}, {"Bundle.zip", false}, {"Folder", false}};

struct ChurnDesktop {
  const char* name;
  XvfbBench::Options options;
};
void PrintTo(const ChurnDesktop& desktop, std::ostream* out) { *out << desktop.name; }

// The shelf holds a tile of each kind when the application starts.
class ShelfMenuChurnDesktop : public ShelfTileMenuBench,
                              public ::testing::WithParamInterface<ChurnDesktop> {
 protected:
  ShelfMenuChurnDesktop() : ShelfTileMenuBench(GetParam().options) {}

  void SetUp() override {
    if (ShelfConverter::ffmpegPath().isEmpty() || ShelfConverter::ffprobePath().isEmpty()) {
      GTEST_SKIP() << "ffmpeg is missing";
    }
    ASSERT_NO_FATAL_FAILURE(makeShelfFolder());
    const QDir folder(shelfFolder());
    for (const TileKind& kind : kTileKinds) files << folder.filePath(kind.file);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(60, 120, 220));
    ASSERT_TRUE(image.save(files[0]));
    {
      QPdfWriter pdf(files[1]);
      QPainter painter(&pdf);
      painter.drawText(200, 200, "Paper");
    }
    ASSERT_NO_FATAL_FAILURE(makeClip(files[2]));
    ASSERT_NO_FATAL_FAILURE(makeClip(files[3]));
    QFile zip(files[4]);
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    ASSERT_TRUE(ShelfArchive::writeZip(zip, {files[0]}, {}));
    zip.close();
    ASSERT_TRUE(QDir().mkpath(files[5]));
    QFile note(files[5] + "/Note.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write("note") == 4);
    note.close();
    // The collector runs at every allocation, so that a menu's part left to it is freed at
    // once, not after some rounds as the machine's load decides.
    QProcessEnvironment collector;
    collector.insert("QV4_MM_AGGRESSIVE_GC", "1");
    startWith(files, collector);
  }

  // The top and bottom of the menu through `point` now; empty while none shows there.
  std::optional<std::pair<int, int>> menuAt(QPoint point) const {
    return menuSpan(bench.grabScreen(), point);
  }

  // The island is open: its black fills the left of where the shelf's row lies.
  bool islandOpen() const { return pixel({405, 100}) == kIsland; }

  // Opens the menu of the tile at `at`, rests on "Convert to" until its submenu shows when the
  // menu has it, and leaves by Escape or by a click on the island beside the menus.
  void churnMenu(QPoint at, bool converts, bool byEscape, const QString& name) {
    // Where the menu opens, right of its rows' text.
    const QPoint probe = at + QPoint(140, 20);
    std::optional<std::pair<int, int>> menu;
    ASSERT_TRUE(openMenuAt(at, &menu)) << keep(name + "-menu");
    std::optional<QPoint> submenuProbe;
    if (converts) {
      // Its rows from the foot up: "Remove", a divider, "Compress to ZIP", "Convert to".
      const QPoint convertRow(probe.x(), menu->second - 4 - 13 - 26 - 9 - 26);
      ASSERT_TRUE(bench.glidePointer(convertRow, 6));
      // Right of the menu, or left of it where the island's window ends.
      const QPoint sides[] = {convertRow + QPoint(170, 0), QPoint(at.x() - 40, convertRow.y())};
      ASSERT_TRUE(waitUntil(
          [&] {
            for (const QPoint side : sides) {
              if (menuAt(side)) submenuProbe = side;
            }
            return submenuProbe.has_value();
          },
          kWait))
          << keep(name + "-submenu");
    }
    if (!byEscape) {
      ASSERT_TRUE(bench.click(kBesideMenus));
      ASSERT_TRUE(waitUntil([&] { return !menuAt(probe); }, kWait)) << keep(name + "-left");
      return;
    }
    // The first Escape closes the submenu, the next the menu. A key sent while the submenu
    // still fades out does nothing: it is sent again, as a user presses again.
    if (submenuProbe) {
      ASSERT_NO_FATAL_FAILURE(escapeUntilGone(*submenuProbe, name));
    }
    ASSERT_NO_FATAL_FAILURE(escapeUntilGone(probe, name));
  }

  void escapeUntilGone(QPoint probe, const QString& name) {
    bool gone = false;
    for (int attempt = 0; attempt < 5 && !gone; ++attempt) {
      ASSERT_TRUE(bench.key("Escape"));
      gone = waitUntil([&] { return !menuAt(probe); }, kWait / 5);
    }
    ASSERT_TRUE(gone) << keep(name + "-escape");
  }

  // Opens the menu of the tile at `at` and finds its top and bottom once it has faded in: its
  // foot, below the island, shows as the menu's grey only then, and is taken when two looks
  // agree. False when no menu settled within `ms`.
  bool openMenuAt(QPoint at, std::optional<std::pair<int, int>>* menu, int ms = kWait) {
    const QPoint probe = at + QPoint(140, 20);
    if (!bench.glidePointer(at, 4)) return false;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
      if (!bench.click(at, 3)) return false;
      shown = waitUntil([&] { return menuAt(probe).has_value(); }, ms / 3);
    }
    std::optional<std::pair<int, int>> last;
    return shown && waitUntil(
                        [&] {
                          *menu = menuAt(probe);
                          const bool settled =
                              *menu && *menu == last && (*menu)->second > kIslandFoot;
                          last = *menu;
                          return settled;
                        },
                        ms);
  }

  // The open island's lowest row of pixels with the shelf showing.
  static constexpr int kIslandFoot = 200;
  // On the open island below the first tile, left of where the menus open.
  static inline const QPoint kBesideMenus{440, 186};
  QStringList files;
};

// Every tile's menu is opened, its submenu rested on and the menu left, by Escape and by a click
// beside it in turn, with the island opening and closing around it, round after round
// (TAMBERLYN_MENU_CHURN_ROUNDS, 3 by default): the application stays up, and at the end each
// tile's menu still does what it says.
TEST_P(ShelfMenuChurnDesktop, EveryTileActsAfterItsMenusChurned) {
  const int rounds = qEnvironmentVariableIntValue("TAMBERLYN_MENU_CHURN_ROUNDS");
  for (int round = 0; round < (rounds > 0 ? rounds : 3); ++round) {
    ASSERT_NO_FATAL_FAILURE(openShelf()) << "round " << round;
    const QPoint first = tile;
    for (int i = 0; i < int(std::size(kTileKinds)); ++i) {
      const QString name = QString("churn-%1-%2").arg(round).arg(i);
      // Not what this case is about: an island that closed under a menu is opened again.
      if (!islandOpen()) {
        ASSERT_NO_FATAL_FAILURE(openShelf()) << "round " << round;
      }
      ASSERT_NO_FATAL_FAILURE(
          churnMenu(first + QPoint(92 * i, 0), kTileKinds[i].converts, round % 2 == 0, name))
          << "round " << round << ", " << kTileKinds[i].file;
      ASSERT_TRUE(bench.isApplicationRunning()) << keep(name);
    }
    // Away from the island, which closes.
    ASSERT_TRUE(bench.glidePointer({720, 600}));
    ASSERT_TRUE(waitForScreen({{{405, 100}, kBelow}, {{720, 10}, kIsland}}))
        << "round " << round << (bench.isApplicationRunning() ? "" : ": the application ended")
        << keep("churn-closing");
    tile = first;
  }

  // Each tile in turn, always the first, is removed with its menu's last row. The island may
  // close as its row shrinks under the pointer (not what this case is about): then it is opened
  // and the row chosen again.
  for (const TileKind& kind : kTileKinds) {
    bool removed = false;
    for (int attempt = 0; attempt < 3 && !removed; ++attempt) {
      ASSERT_TRUE(bench.glidePointer(tile, 4));
      ASSERT_TRUE(waitForStill(QRect(tile - QPoint(42, 50), QSize(560, 100))));
      if (!islandOpen()) {
        ASSERT_NO_FATAL_FAILURE(openShelf()) << kind.file;
      }
      std::optional<std::pair<int, int>> menu;
      if (!openMenuAt(tile, &menu, kWait / 3)) continue;
      const QPoint removeRow(tile.x() + 140, menu->second - 4 - 13);
      ASSERT_TRUE(bench.glidePointer(removeRow, 4));
      ASSERT_TRUE(bench.click(removeRow));
      removed = waitUntil([&] { return !shelfJson().contains(kind.file); }, kWait / 3);
    }
    ASSERT_TRUE(removed) << kind.file << keep("churn-remove");
  }
  EXPECT_TRUE(bench.isApplicationRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ShelfMenuChurnDesktop,
    ::testing::Values(ChurnDesktop{"bare", {.compositor = false}},
                      ChurnDesktop{"openbox",
                                   {.compositor = true,
                                    .windowManager = XvfbBench::WindowManager::openbox}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
