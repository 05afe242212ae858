// The now-playing service against real MPRIS players on a private bus: mpv with its plug-in,
// driven and read back with playerctl, and a python3-dbusmock player named like Spotify.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QTimer>

#include "Media/ArtworkLoader.h"
#include "Media/MprisPlayerBus.h"
#include "Media/MpvPlayer.h"
#include "Media/NowPlayingService.h"
#include "Preferences/Preferences.h"
#include "Harness/EventLoopWait.h"

namespace {

constexpr int kWait = 30000;
// How long the bus waits for a player's answer.
constexpr int kCallTimeoutMs = 1000;

class MprisPlayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MPV_PLAYER_OR_SKIP();
    PRIVATE_BUS_OR_SKIP(bus);
    prefs = std::make_unique<Preferences>(QString::fromStdString(dir.file("prefs.conf")));
    NowPlayingService::Options options;
    options.prefs = prefs.get();
    options.bus = std::make_unique<MprisPlayerBus>(bus.connection("nowplaying"), callTimeoutMs);
    options.artwork = std::make_unique<ArtworkLoader>(ArtworkLookup::Options{});
    options.launch = [this](const QString& entry) {
      launched << entry;
      return true;
    };
    service = std::make_unique<NowPlayingService>(std::move(options));
  }

  bool waitForTitle(const QString& title) {
    return waitUntil([&] { return service->title() == title; }, kWait);
  }

  int callTimeoutMs = kCallTimeoutMs;
  TempDir dir;
  PrivateBus bus;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<NowPlayingService> service;
  QStringList launched;  // desktop entries the service started
};

TEST_F(MprisPlayersTest, FollowsMpvAndDrivesIt) {
  MpvPlayer mpv(bus);
  ASSERT_TRUE(mpv.start()) << mpv.startFailure();
  service->start();
  ASSERT_TRUE(waitForTitle("first-song.wav"));
  EXPECT_TRUE(service->isPlaying());
  // The player names itself; it cannot come forward, so opening it starts nothing.
  EXPECT_TRUE(waitUntil([&] { return service->playerName() == "mpv"; }, kWait))
      << service->playerName().toStdString();
  service->openPlayer();
  EXPECT_FALSE(waitUntil([&] { return !launched.isEmpty(); }, 2000))
      << launched.join(",").toStdString();
  // The cover beside the file is the artwork, and gives the colours.
  ASSERT_TRUE(waitUntil([&] { return !service->artworkUrl().isEmpty(); }, kWait));
  const double hue = std::max(0.0f, service->accentColor().hsvHueF());
  EXPECT_LT(std::min(hue, 1 - hue), 0.03);

  // A change made elsewhere arrives by the player's signal, well before the 5 s poll.
  QElapsedTimer elapsed;
  elapsed.start();
  ASSERT_TRUE(mpv.playerctl({"next"}).isEmpty());
  ASSERT_TRUE(waitForTitle("second-song.wav"));
  RecordProperty("next_ms", int(elapsed.elapsed()));
  ASSERT_TRUE(waitUntil([&] { return service->accentColor().hsvHueF() > 0.55; }, kWait));

  // The service's commands reach the player (once it has loaded the new track and plays).
  ASSERT_TRUE(waitUntil([&] { return mpv.playerctl({"position"}).toDouble() > 0.5; }, kWait));
  service->send("playpause");
  EXPECT_FALSE(service->isPlaying());  // at once
  EXPECT_TRUE(waitUntil([&] { return mpv.playerctl({"status"}) == "Paused"; }, kWait));
  service->seek(30);
  EXPECT_TRUE(
      waitUntil([&] { return std::abs(mpv.playerctl({"position"}).toDouble() - 30) < 1; }, kWait))
      << mpv.playerctl({"position"}).toStdString();
  service->cycleRepeat();
  EXPECT_TRUE(waitUntil([&] { return mpv.playerctl({"loop"}) == "Playlist"; }, kWait));
  service->send("previous track");
  EXPECT_TRUE(waitForTitle("first-song.wav"));
}

// The bus waits a minute for a frozen player's answer: a call that waited for it could not go
// unseen, while calls that do not wait take a small part of that on any machine.
class FrozenMprisPlayerTest : public MprisPlayersTest {
 protected:
  FrozenMprisPlayerTest() { callTimeoutMs = 60000; }
};

TEST_F(FrozenMprisPlayerTest, NeverBlocksTheCaller) {
  MpvPlayer mpv(bus);
  ASSERT_TRUE(mpv.start()) << mpv.startFailure();
  service->start();
  ASSERT_TRUE(waitForTitle("first-song.wav"));

  ASSERT_EQ(::kill(pid_t(mpv.pid()), SIGSTOP), 0);
  // Readings and commands return at once; the event loop keeps turning meanwhile.
  QElapsedTimer call;
  call.start();
  for (int i = 0; i < 5; ++i) {
    service->refresh();
    service->send("playpause");
  }
  // Sooner than one call could have waited for the frozen player's answer: none did.
  EXPECT_LT(call.elapsed(), callTimeoutMs);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  EXPECT_TRUE(waitUntil([&] { return ticks >= 50; }, kWait));

  // Thawed, it answers the queued commands in order and the service follows.
  ASSERT_EQ(::kill(pid_t(mpv.pid()), SIGCONT), 0);
  service->refresh();
  EXPECT_TRUE(waitUntil(
      [&] {
        return service->title() == mpv.playerctl({"metadata", "title"}) &&
               !service->title().isEmpty();
      },
      kWait));
}

TEST_F(MprisPlayersTest, APlayingSpotifyWinsOverAPausedPlayer) {
  MpvPlayer mpv(bus);
  ASSERT_TRUE(mpv.start()) << mpv.startFailure();
  ASSERT_TRUE(mpv.playerctl({"pause"}).isEmpty());
  ASSERT_TRUE(bus.startPlainMock("org.mpris.MediaPlayer2.spotify", "/org/mpris/MediaPlayer2",
                                 "org.mpris.MediaPlayer2.Player"))
      << bus.error().toStdString();
  QDBusInterface mock("org.mpris.MediaPlayer2.spotify", "/org/mpris/MediaPlayer2",
                      "org.freedesktop.DBus.Mock", bus.connection("test"));
  const QVariantMap metadata{{"xesam:title", "Mock song"},
                             {"xesam:artist", QStringList{"Mock artist"}},
                             {"mpris:length", qlonglong(180'000'000)}};
  QDBusReply<void> added = mock.call("AddProperties", "org.mpris.MediaPlayer2.Player",
                                     QVariantMap{{"PlaybackStatus", "Paused"},
                                                 {"Metadata", metadata},
                                                 {"Position", qlonglong(0)},
                                                 {"LoopStatus", "None"}});
  ASSERT_TRUE(added.isValid()) << added.error().message().toStdString();

  // Both paused: the player that announced a change last, here mpv.
  service->start();
  ASSERT_TRUE(waitUntil([&] { return service->hasTrack(); }, kWait));
  ASSERT_TRUE(mpv.playerctl({"play"}).isEmpty());
  ASSERT_TRUE(mpv.playerctl({"pause"}).isEmpty());
  ASSERT_TRUE(waitForTitle("first-song.wav"));
  ASSERT_TRUE(waitUntil([&] { return !service->isPlaying(); }, kWait));

  // Spotify plays: it wins, although mpv is still there.
  QDBusInterface properties("org.mpris.MediaPlayer2.spotify", "/org/mpris/MediaPlayer2",
                            "org.freedesktop.DBus.Properties", bus.connection("test"));
  QDBusReply<void> set = properties.call("Set", "org.mpris.MediaPlayer2.Player", "PlaybackStatus",
                                         QVariant::fromValue(QDBusVariant("Playing")));
  ASSERT_TRUE(set.isValid()) << set.error().message().toStdString();
  service->refresh();
  ASSERT_TRUE(waitForTitle("Mock song"));
  EXPECT_EQ(service->playerName(), "Spotify");
  EXPECT_TRUE(service->isPlaying());
}

}  // namespace
