/*
 * Checks the models behind the media card, the device column and the home tab without a real
 * player, screen or Bluetooth device. In the card tests a player state is put into a fake bus, the
 * service reads it once the bus answers, and the card turns the service's track into texts,
 * symbols and a fraction. Time there comes from a manual clock and scheduler, so delays pass only
 * when a test advances them. The other tests set preferences, devices or desktop files directly
 * and read the models right after.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <cmath>
#include <limits>

#include "Media/FakePlayerBus.h"
#include "Media/HomeTabModel.h"
#include "Media/NowPlayingCardModel.h"
#include "Media/NowPlayingService.h"
#include "Media/StatusColumnModel.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

namespace {

const QString kCardMpv = "org.mpris.MediaPlayer2.mpv";

TEST(NowPlayingCard, FormatsMinutesAndSeconds) {
  const double inf = std::numeric_limits<double>::infinity();
  // Seconds are cut, not rounded, so 59.9 stays 0:59. Minutes run past an hour: 3725 = 62 * 60 + 5
  // gives 62:05. Negative, infinite and NaN input all read 0:00.
  const std::vector<std::pair<double, QString>> cases = {
      {0, "0:00"},    {59.9, "0:59"},
      {61.5, "1:01"}, {3725, "62:05"},
      {-3, "0:00"},   {inf, "0:00"},
      {-inf, "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(NowPlayingCardModel::format(seconds), text) << seconds;
  }
}

class CardTest : public ::testing::Test {
 protected:
  CardTest() : scheduler(clock), prefs(QString::fromStdString(dir.file("prefs.conf"))) {
    auto owned = std::make_unique<FakePlayerBus>();
    // The service takes ownership of the fake below; this plain pointer keeps it reachable for the
    // tests and is valid as long as the service lives.
    bus = owned.get();
    NowPlayingService::Options options;
    options.clock = &clock;
    options.scheduler = &scheduler;
    options.prefs = &prefs;
    options.bus = std::move(owned);
    service = std::make_unique<NowPlayingService>(std::move(options));
    card.setScheduler(&scheduler);
    card.setService(service.get());
  }
  // Replaces the player's whole state and brings it to the card. The fake answers only when told
  // to, so the card may be read only after answerAll().
  void play(QVariantMap state) {
    if (!bus->names.contains(kCardMpv)) bus->names << kCardMpv;
    bus->states[kCardMpv] = std::move(state);
    service->start();
    service->refresh();
    bus->answerAll();
  }

  TempDir dir;
  ManualClock clock;
  ManualScheduler scheduler;
  Preferences prefs;
  FakePlayerBus* bus = nullptr;
  std::unique_ptr<NowPlayingService> service;
  // Declared after the service, so it is destroyed before the service it points to.
  NowPlayingCardModel card;
};

TEST_F(CardTest, ShowsTimesOfTheRunningPosition) {
  play(mprisState("Song", false, 200, 30.4));
  EXPECT_EQ(card.elapsedText(), "0:30");
  // Both texts are cut to whole seconds: 200 - 30.4 = 169.6 gives 2:49, so elapsed and remaining
  // add up to 3:19 rather than 3:20.
  EXPECT_EQ(card.remainingText(), "-2:49");
  EXPECT_NEAR(card.fraction(), 0.152, 1e-9);
  EXPECT_EQ(card.playSymbol(), "play.fill");
  EXPECT_EQ(card.artworkHelp(), "Open Music");

  // A stream without length: an empty bar and -0:00.
  play(mprisState("Stream", true, 0, 12));
  EXPECT_EQ(card.fraction(), 0);
  EXPECT_EQ(card.remainingText(), "-0:00");
  EXPECT_EQ(card.playSymbol(), "pause.fill");
}

TEST_F(CardTest, DragScrubsWithinTheTrackAndSeeksOnRelease) {
  play(mprisState("Song", true, 200, 10));
  // The arguments are the pointer's x and the bar's width. Outside the bar the position stops at
  // the track's ends; inside, 100 / 400 of 200 s is 50 s.
  card.scrub(-50, 400);
  EXPECT_EQ(card.position(), 0);
  card.scrub(900, 400);
  EXPECT_EQ(card.position(), 200);
  card.scrub(100, 400);
  EXPECT_EQ(card.elapsedText(), "0:50");
  EXPECT_TRUE(card.scrubbing());

  bus->calls.clear();
  card.release();
  ASSERT_EQ(bus->calls.size(), 1u);
  EXPECT_EQ(bus->calls[0].method, "SetPosition");
  // MPRIS counts in microseconds, and argument 0 of SetPosition is the track id, so the position
  // is argument 1.
  EXPECT_EQ(bus->calls[0].arguments.value(1).toLongLong(), 50'000'000);
  // The released position stays shown for 0.4 s, then the player's position returns.
  scheduler.advance(300);
  EXPECT_EQ(card.elapsedText(), "0:50");
  scheduler.advance(200);
  EXPECT_FALSE(card.scrubbing());
  // The fake's state still says 10 s. Even if the half second since then is added, 10.5 s shows as
  // 0:10.
  EXPECT_EQ(card.elapsedText(), "0:10");
}

TEST_F(CardTest, RepeatButtonFollowsTheMode) {
  struct Case {
    const char* loop;
    const char* symbol;
    bool on;
    const char* help;
  };
  // Off and repeat all share one symbol, so only the on state and the help text tell them apart.
  for (const Case& c :
       {Case{"None", "repeat", false, "Repeat"}, Case{"Playlist", "repeat", true, "Repeat all"},
        Case{"Track", "repeat.1", true, "Repeat one"}}) {
    play(mprisState(QString("Song ") + c.loop, true, 200, 0, c.loop));
    EXPECT_EQ(card.repeatSymbol(), c.symbol) << c.loop;
    EXPECT_EQ(card.repeatOn(), c.on) << c.loop;
    EXPECT_EQ(card.repeatHelp(), c.help) << c.loop;
  }
}

TEST(NowPlayingCard, OffersSpotifyHoweverItWasInstalled) {
  struct Case {
    std::vector<std::string> files;  // under the data folders
    const char* entry;
  };
  // The file name has to match a known entry, so spotify-launcher does not count. When the snap
  // and the plain entry both exist, the plain one is chosen.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"system/applications/spotify.desktop"}, "spotify"},
      {{"system/applications/com.spotify.Client.desktop"}, "com.spotify.Client"},
      {{"home/applications/com.spotify.Client.desktop"}, "com.spotify.Client"},
      {{"snap/applications/spotify_spotify.desktop"}, "spotify_spotify"},
      {{"snap/applications/spotify_spotify.desktop", "system/applications/spotify.desktop"},
       "spotify"},
      {{"system/applications/spotify-launcher.desktop"}, ""},
  };
  for (const Case& c : cases) {
    TempDir data;
    // Both variables point into this case's own folder, which keeps a Spotify installed on the
    // machine out of the result.
    ScopedEnv home("XDG_DATA_HOME", data.file("home"));
    ScopedEnv dirs("XDG_DATA_DIRS", data.file("system") + ":" + data.file("snap"));
    for (const std::string& file : c.files) data.write(file, "[Desktop Entry]\nExec=true\n");
    EXPECT_EQ(NowPlayingCardModel::spotifyEntry(), c.entry) << c.entry;
    EXPECT_EQ(NowPlayingCardModel().canLaunchSpotify(), *c.entry != 0) << c.entry;
  }
}

TEST(StatusColumn, ShowsDevicesThatReportABattery) {
  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  StatusColumnModel model;
  // Qt's tester watches the model's signals and indexes through all the changes below.
  QAbstractItemModelTester tester(&model);
  model.setPreferences(&prefs);

  BluetoothAudioDevice buds;
  buds.name = "Buds";
  buds.address = "AA";
  buds.batteryLeft = 80;
  buds.batteryRight = 40;
  BluetoothAudioDevice speaker;
  speaker.name = "Speaker";
  speaker.address = "BB";
  BluetoothAudioDevice low;
  low.name = "Low";
  low.address = "CC";
  low.batterySingle = 20;
  // The speaker has no battery value set and gets no row. The buds show their lower side, 40 of 80
  // and 40.
  model.setDevices(StatusColumnModel::fromBluetooth({buds, speaker, low}));

  ASSERT_EQ(model.rowCount(), 2);
  const QModelIndex first = model.index(0);
  EXPECT_EQ(first.data(StatusColumnModel::LabelRole).toString(), "40%");
  EXPECT_DOUBLE_EQ(first.data(StatusColumnModel::ValueRole).toDouble(), 0.4);
  EXPECT_EQ(first.data(StatusColumnModel::NameRole).toString(), "Buds");
  // The tint changes between 20 and 21 percent: 40 shares its colour with 21, and 20 shares its
  // colour with 0. The inequality below keeps these comparisons from passing with a single colour.
  EXPECT_EQ(first.data(StatusColumnModel::TintRole).value<QColor>(),
            StatusColumnModel::tintFor(21));
  EXPECT_EQ(model.index(1).data(StatusColumnModel::TintRole).value<QColor>(),
            StatusColumnModel::tintFor(0));
  EXPECT_NE(StatusColumnModel::tintFor(20), StatusColumnModel::tintFor(21));

  // The rows go and return with the preference alone; the devices are not set again.
  prefs.setBluetoothEnabled(false);
  EXPECT_EQ(model.rowCount(), 0);
  prefs.setBluetoothEnabled(true);
  EXPECT_EQ(model.rowCount(), 2);
}

TEST(HomeTab, SharesTheRowByThePreferences) {
  TempDir dir;
  Preferences prefs(QString::fromStdString(dir.file("prefs.conf")));
  NowPlayingService::Options options;
  options.prefs = &prefs;
  // The fake has no players, so the card's visibility here depends on the preference and not on a
  // track.
  options.bus = std::make_unique<FakePlayerBus>();
  NowPlayingService service(std::move(options));
  HomeTabModel home(&prefs, &service);
  home.setPagerAvailable(true);

  struct Case {
    bool nowPlaying;
    std::vector<HomeWidget> widgets;
    bool card, pager;
    double pagerWidth;
  };
  // The pager has a width of its own only beside the card. Alone it is shown with width 0, so 0
  // does not mean hidden.
  const std::vector<Case> cases = {
      {true, {HomeWidget::calendar}, true, true, 196},
      {true, {}, true, false, 0},
      {false, {HomeWidget::reminders}, false, true, 0},
      {false, {}, false, false, 0},
  };
  for (const Case& c : cases) {
    // One model serves all the cases, so it has to follow preferences that change after it was
    // built.
    prefs.setNowPlayingEnabled(c.nowPlaying);
    prefs.setHomeWidgets(c.widgets);
    EXPECT_EQ(home.showsCard(), c.card) << c.nowPlaying << c.widgets.size();
    EXPECT_EQ(home.showsPager(), c.pager) << c.nowPlaying << c.widgets.size();
    EXPECT_EQ(home.pagerWidth(), c.pagerWidth) << c.nowPlaying << c.widgets.size();
  }

  // Without a pager view the widgets take no room.
  prefs.setNowPlayingEnabled(true);
  // These are the first case's preferences, so only the missing pager view can hide the pager.
  prefs.setHomeWidgets({HomeWidget::calendar});
  home.setPagerAvailable(false);
  EXPECT_FALSE(home.showsPager());
  EXPECT_TRUE(home.showsCard());
}

}  // namespace
