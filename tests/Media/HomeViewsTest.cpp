#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Media/FakePlayerBus.h"
#include "Media/HomeTabModel.h"
#include "Media/NowPlayingService.h"
#include "Media/StatusColumnModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"
#include "Harness/ViewGrab.h"

// What the Home tab's views draw, on a black island background: the now-playing card with a
// track (playing, paused) and without, the status column, and the tab's layouts.
// TAMBERLYN_KEEP_GRABS=<folder> keeps the pictures.
namespace {

const QString kMpv = "org.mpris.MediaPlayer2.mpv";
const QColor kArtRed(230, 20, 20);

void keep(const QImage& image, const QString& name) {
  const QString folder = qEnvironmentVariable("TAMBERLYN_KEEP_GRABS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  image.save(QStringLiteral("%1/media-%2.png").arg(folder, name));
}

// The pointer rests beside what is drawn, so no tooltip covers it.
void awayFromTheArtwork(const ViewScene& scene) {
  if (!scene.window()) return;
  scene.grab();  // hovering is worked out once the window has drawn
  QTest::mouseMove(scene.window(), QPoint(50, 50));
  QTest::mouseMove(scene.window(), QPoint(399, 99));
}

class HomeViewsTest : public ::testing::Test {
 protected:
  HomeViewsTest() : scheduler(clock), prefs(QString::fromStdString(dir.file("prefs.conf"))) {
    auto owned = std::make_unique<FakePlayerBus>();
    bus = owned.get();
    auto art = std::make_unique<FakeArtworkSource>();
    artwork = art.get();
    NowPlayingService::Options options;
    options.clock = &clock;
    options.scheduler = &scheduler;
    options.prefs = &prefs;
    options.bus = std::move(owned);
    options.artwork = std::move(art);
    service = std::make_unique<NowPlayingService>(std::move(options));
    home = std::make_unique<HomeTabModel>(&prefs, service.get());
  }

  void play(bool playing) {
    bus->names = {kMpv};
    bus->states[kMpv] = mprisState("A Song With A Rather Long Title That Will Not Fit", playing,
                                   200, 30.4, "Playlist");
    service->start();
    service->refresh();
    bus->answerAll();
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(kArtRed);
    if (!artwork->loads.empty()) artwork->finish(0, {red, {QColor(255, 80, 80), Qt::white}});
  }

  // The card alone, 400 × 100, on black.
  std::unique_ptr<ViewScene> card() {
    auto scene = std::make_unique<ViewScene>(
        "import QtQuick\nimport Tamberlyn\n"
        "Rectangle { width: 400; height: 100; color: 'black'\n"
        "  property NowPlayingService service: null\n"
        "  NowPlayingCard { objectName: 'card'; anchors.fill: parent; service: parent.service } }",
        QSize(400, 100));
    scene->root()->setProperty("service", QVariant::fromValue(service.get()));
    awayFromTheArtwork(*scene);
    return scene;
  }

  TempDir dir;
  ManualClock clock;
  ManualScheduler scheduler;
  Preferences prefs;
  FakePlayerBus* bus = nullptr;
  FakeArtworkSource* artwork = nullptr;
  std::unique_ptr<NowPlayingService> service;
  std::unique_ptr<HomeTabModel> home;
};

QString textOf(const ViewScene& scene, const char* name) {
  QObject* item = scene.find(name);
  return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

TEST_F(HomeViewsTest, CardShowsTheTrackArtworkAndControls) {
  play(true);
  auto scene = card();
  ASSERT_TRUE(scene->isReady()) << scene->errors().toStdString();
  // The waveform keeps moving while playing: wait for the rest to settle, not for it.
  const QImage playing = scene->grabSettled(2000);
  keep(playing, "card-playing");

  EXPECT_EQ(textOf(*scene, "cardTitle"), "A Song With A Rather Long Title That Will Not Fit");
  EXPECT_EQ(textOf(*scene, "cardArtist"), "Artist");
  EXPECT_EQ(textOf(*scene, "cardElapsed"), "0:30");
  EXPECT_EQ(textOf(*scene, "cardRemaining"), "-2:49");
  // The artwork fills the 100-point square on the left; the title stays on one line.
  EXPECT_GT(ImageCheck::countOf(playing.copy(0, 0, 100, 100), kArtRed, 16), 8000);
  auto* title = qobject_cast<QQuickItem*>(scene->find("cardTitle"));
  ASSERT_TRUE(title);
  EXPECT_LT(title->height(), 20);
  EXPECT_LE(title->x() + title->width(), 400 - 114);

  // Paused: the play symbol replaces the pause symbol; nothing else moves.
  service->send("playpause");
  const QImage paused = scene->grabSettled();
  keep(paused, "card-paused");
  const QRect controls(114, 66, 286, 34);
  EXPECT_FALSE(ImageCheck::similar(playing.copy(controls), paused.copy(controls), 16, 0.002));
  EXPECT_TRUE(ImageCheck::similar(playing.copy(0, 0, 100, 100), paused.copy(0, 0, 100, 100)));
}

TEST_F(HomeViewsTest, CardWithoutTrackShowsTheEmptyState) {
  auto scene = card();
  ASSERT_TRUE(scene->isReady()) << scene->errors().toStdString();
  const QImage empty = scene->grabSettled();
  keep(empty, "card-empty");
  EXPECT_EQ(textOf(*scene, "cardNotPlaying"), "Not Playing");
  EXPECT_EQ(scene->find("cardTitle"), nullptr);
  // The placeholder square is drawn (grey, not black) on the left.
  EXPECT_GT(ImageCheck::opaqueBounds(empty.copy(0, 0, 100, 100)).width(), 90);
}

TEST_F(HomeViewsTest, StatusColumnDrawsOneGaugePerDevice) {
  home->status()->setDevices({{"AA", "Buds", "airpodspro", 45}});
  auto scene = std::make_unique<ViewScene>(
      "import QtQuick\nimport Tamberlyn\n"
      "Rectangle { width: 60; height: 100; color: 'black'\n"
      "  property StatusColumnModel devices: null\n"
      "  Loader { x: 10; active: parent.devices !== null\n"
      "    sourceComponent: StatusColumn { objectName: 'column'; devices: parent.parent.devices } "
      "} }",
      QSize(60, 100));
  scene->root()->setProperty("devices", QVariant::fromValue(home->status()));
  ASSERT_TRUE(scene->isReady()) << scene->errors().toStdString();
  const QImage image = scene->grabSettled();
  keep(image, "status-45");
  // A green arc on the right half of the ring (45 % runs from the top clockwise past 3 o'clock),
  // none on the left half.
  const QColor green = StatusColumnModel::tintFor(45);
  EXPECT_GT(ImageCheck::countOf(image.copy(30, 0, 30, 40), green, 40), 30);
  EXPECT_EQ(ImageCheck::countOf(image.copy(0, 0, 28, 40), green, 40), 0);
  auto* column = qobject_cast<QQuickItem*>(scene->find("column"));
  ASSERT_TRUE(column);
  EXPECT_EQ(column->width(), 40);

  home->status()->setDevices({});
  EXPECT_EQ(column->width(), 0);
}

// Three devices with batteries: the gauges stand from the top of the 100-point row, and
// nothing of them is drawn outside the island that clips the tab (here 20 points below the
// row). With the software renderer a ring wholly outside a clip used to be drawn unclipped.
TEST_F(HomeViewsTest, StatusColumnStaysInsideTheIsland) {
  home->status()->setDevices({{"AA", "Buds", "airpodspro", 45},
                              {"BB", "Speaker", "hifispeaker", 80},
                              {"CC", "Phones", "headphones", 15}});
  auto scene = std::make_unique<ViewScene>(
      "import QtQuick\nimport Tamberlyn\n"
      "Item { width: 600; height: 300\n"
      "  property HomeTabModel home: null\n"
      "  Item { width: 600; height: 120; clip: true\n"
      "    Loader { width: 600; active: parent.parent.home !== null\n"
      "      sourceComponent: HomeTab { home: parent.parent.parent.home } } } }",
      QSize(600, 300));
  scene->root()->setProperty("home", QVariant::fromValue(home.get()));
  ASSERT_TRUE(scene->isReady()) << scene->errors().toStdString();
  awayFromTheArtwork(*scene);
  const QImage image = scene->grabSettled();
  keep(image, "status-three");
  // Below the island all stays black.
  EXPECT_EQ(ImageCheck::countOf(image.copy(0, 120, 600, 180), Qt::black, 24), 600 * 180);
  // The first two rings are drawn, one below the other, at the row's right end.
  const QColor green = StatusColumnModel::tintFor(45);
  EXPECT_GT(ImageCheck::countOf(image.copy(560, 0, 40, 40), green, 40), 30);
  EXPECT_GT(ImageCheck::countOf(image.copy(560, 50, 40, 50), green, 40), 30);
}

TEST_F(HomeViewsTest, HomeTabLaysOutItsPieces) {
  play(true);
  home->status()->setDevices({{"AA", "Buds", "airpodspro", 45}});
  auto scene = std::make_unique<ViewScene>(
      "import QtQuick\nimport Tamberlyn\n"
      "Rectangle { width: 600; height: 100; color: 'black'\n"
      "  property HomeTabModel home: null\n"
      "  property Component pager: null\n"
      "  Component { id: fakePager; Rectangle { color: '#3050ff'; radius: 12 } }\n"
      "  function usePager(on) { pager = on ? fakePager : null }\n"
      "  Loader { anchors.fill: parent; active: parent.home !== null\n"
      "    sourceComponent: HomeTab { home: parent.parent.home; widgetPager: parent.parent.pager } "
      "} }",
      QSize(600, 100));
  scene->root()->setProperty("home", QVariant::fromValue(home.get()));
  ASSERT_TRUE(scene->isReady()) << scene->errors().toStdString();
  awayFromTheArtwork(*scene);
  auto width = [&](const char* name) {
    auto* item = qobject_cast<QQuickItem*>(scene->find(name));
    return item && item->isVisible() ? item->width() : 0.0;
  };

  // Card and status column: the card takes everything but the column and its gap.
  keep(scene->grabSettled(2000), "home-card-status");
  EXPECT_EQ(width("homeStatus"), 40);
  EXPECT_EQ(width("homeCard"), 600 - 40 - 20);
  EXPECT_EQ(width("homePager"), 0);

  // With a pager: 196 points beside the card.
  QMetaObject::invokeMethod(scene->root(), "usePager", Q_ARG(QVariant, true));
  keep(scene->grabSettled(2000), "home-card-pager-status");
  EXPECT_EQ(width("homePager"), 196);
  EXPECT_EQ(width("homeCard"), 600 - 40 - 196 - 40);

  // Now playing off: the pager stretches.
  prefs.setNowPlayingEnabled(false);
  keep(scene->grabSettled(), "home-pager-status");
  EXPECT_EQ(width("homeCard"), 0);
  EXPECT_EQ(width("homePager"), 600 - 40 - 20);

  // Nothing but an empty column: an empty row.
  prefs.setHomeWidgets({});
  home->status()->setDevices({});
  const QImage empty = scene->grabSettled();
  keep(empty, "home-empty");
  EXPECT_EQ(ImageCheck::countOf(empty, Qt::black, 4), 600 * 100);
}

}  // namespace
