// The real application with a real MPRIS player: mpv (with its plug-in, no audio) on a
// private session bus, on a private X server. The tracks' covers are red and blue, so the
// screen tells which track the island shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <vector>

#include "Media/MpvPlayer.h"
#include "Harness/DesktopTest.h"

namespace {

// A 1440 × 900 screen with a 200-point notch: the closed island's wings lie within y 0…30
// around x 720; the open island within x 380…1060, y 30…260.
const QRect kClosedArea(480, 0, 480, 30);
const QRect kOpenArea(380, 30, 680, 230);
// The Home tab's button, first in the open island's tab switcher.
const QPoint kHomeTab(437, 17);

class NowPlayingDesktop : public DesktopTest {
 protected:
  void SetUp() override {
    MPV_PLAYER_OR_SKIP();
    XVFB_BENCH_OR_SKIP(bench);
    PRIVATE_BUS_OR_SKIP(bus);
    mpv = std::make_unique<MpvPlayer>(bus);
    ASSERT_TRUE(mpv->start()) << mpv->startFailure();
    startApplication({.environment = busEnvironment(bus)});
  }

  bool waitForColour(const QRect& area, const QColor& colour, int atLeast) {
    return waitUntil([&] { return count(area, colour) >= atLeast; }, kWait);
  }

  // Centres of the runs of white pixels along row `y` between `left` and `right`.
  static std::vector<int> whiteGlyphCentres(const QImage& screen, int y, int left, int right) {
    std::vector<int> centres;
    int runStart = -1;
    int lastWhite = -100;
    for (int x = left; x <= right + 1; ++x) {
      const QColor c = x <= right ? screen.pixelColor(x, y) : Qt::black;
      const bool white = c.red() > 170 && c.green() > 170 && c.blue() > 170;
      if (white) {
        if (x - lastWhite > 6) {
          if (runStart >= 0) centres.push_back((runStart + lastWhite) / 2);
          runStart = x;
        }
        lastWhite = x;
      }
    }
    if (runStart >= 0) centres.push_back((runStart + lastWhite) / 2);
    return centres;
  }

  void keep(const char* name) const { DesktopTest::keep(QString("media-desktop-") + name); }

  PrivateBus bus;
  std::unique_ptr<MpvPlayer> mpv;
};

TEST_F(NowPlayingDesktop, IslandFollowsThePlayerAndTheCardDrivesIt) {
  // The closed island shows the playing track's artwork in its wing.
  ASSERT_TRUE(waitForColour(kClosedArea, MpvPlayer::kFirstCover, 100))
      << bench.applicationOutput().toStdString();

  // A track change made elsewhere shows at once.
  QElapsedTimer elapsed;
  elapsed.start();
  mpv->playerctl({"next"});
  ASSERT_TRUE(waitForColour(kClosedArea, MpvPlayer::kSecondCover, 100));
  RecordProperty("closed_island_next_ms", int(elapsed.elapsed()));

  // Opened, the Home tab's card shows it with its controls.
  ASSERT_TRUE(bench.click({720, 10}));
  ASSERT_TRUE(waitUntil([&] { return count(QRect(700, 100, 10, 10), Qt::black) == 100; }, kWait));
  // The tab switcher takes clicks once the island has opened: click until the tab shows.
  ASSERT_TRUE(waitUntil(
      [&] {
        if (count(kOpenArea, MpvPlayer::kSecondCover) >= 8000) return true;
        bench.click(kHomeTab);
        return false;
      },
      kWait))
      << (keep("open"), bench.applicationOutput().toStdString());
  // The artwork is the card's left end (the waveform, tinted from it, sits further right).
  const QImage open = bench.grabScreen();
  const QRect artArea(kOpenArea.left(), kOpenArea.top(), 160, kOpenArea.height());
  const QRect art =
      ImageCheck::boundsOf(open.copy(artArea), MpvPlayer::kSecondCover, 40).translated(artArea.topLeft());
  ASSERT_GE(art.width(), 95);
  // Its corners are rounded, whichever renderer draws it: the card shows at each corner, the
  // cover along the edges.
  for (const QPoint corner : {art.topLeft(), art.topRight(), art.bottomLeft(), art.bottomRight()}) {
    const QPoint inside =
        corner + QPoint(corner.x() == art.left() ? 1 : -1, corner.y() == art.top() ? 1 : -1);
    EXPECT_FALSE(ImageCheck::close(open.pixelColor(inside), MpvPlayer::kSecondCover, 40))
        << (keep("square-artwork"), "at ") << inside.x() << "," << inside.y();
  }
  EXPECT_TRUE(ImageCheck::close(open.pixelColor(art.left() + 1, art.center().y()),
                                MpvPlayer::kSecondCover, 40));
  // The transport row, 15 points above the card's bottom: previous, play and next are white;
  // repeat, still off, is grey and sits 44 points left of previous.
  const std::vector<int> buttons = whiteGlyphCentres(open, art.top() + 85, art.right() + 1, art.right() + 300);
  ASSERT_GE(buttons.size(), 3u) << (keep("transport"), "");
  const QPoint previous(buttons[0], art.top() + 85);
  const QPoint play(buttons[1], art.top() + 85);
  const QPoint repeat = previous - QPoint(44, 0);

  ASSERT_TRUE(bench.click(play));
  EXPECT_TRUE(waitUntil([&] { return mpv->playerctl({"status"}) == "Paused"; }, kWait));
  ASSERT_TRUE(bench.click(repeat));
  EXPECT_TRUE(waitUntil([&] { return mpv->playerctl({"loop"}) == "Playlist"; }, kWait));
  ASSERT_TRUE(bench.click(previous));
  EXPECT_TRUE(waitUntil(
      [&] {
        return mpv->playerctl({"metadata", "title"}) == "first-song.wav";
      },
      kWait));
  EXPECT_TRUE(waitForColour(kOpenArea, MpvPlayer::kFirstCover, 8000));

  // A frozen player: its commands wait, the island keeps answering the pointer.
  ASSERT_EQ(::kill(pid_t(mpv->pid()), SIGSTOP), 0);
  ASSERT_TRUE(bench.click(play));
  ASSERT_TRUE(bench.click({720, 500}));  // beside the island: it closes
  EXPECT_TRUE(waitUntil([&] { return count(QRect(700, 50, 10, 10), kBelow) == 100; }, kWait));
  // And opens again (a click during the closing is not taken: click until it opens).
  EXPECT_TRUE(waitUntil(
      [&] {
        if (count(QRect(700, 50, 10, 10), Qt::black) == 100) return true;
        bench.click({720, 10});
        return false;
      },
      kWait))
      << (keep("frozen"), "");
  ASSERT_EQ(::kill(pid_t(mpv->pid()), SIGCONT), 0);
  EXPECT_TRUE(bench.isApplicationRunning());
}

}  // namespace
