#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <limits>

#include "Media/FakePlayerBus.h"
#include "Media/NowPlayingService.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

namespace {

const QString kServiceMpv = "org.mpris.MediaPlayer2.mpv";
const QString kVlc = "org.mpris.MediaPlayer2.vlc";
const QString kSpotify = "org.mpris.MediaPlayer2.spotify";

class NowPlayingServiceTest : public ::testing::Test {
 protected:
  NowPlayingServiceTest()
      : scheduler(clock), prefs(QString::fromStdString(dir.file("prefs.conf"))) {
    auto busOwned = std::make_unique<FakePlayerBus>();
    bus = busOwned.get();
    auto artworkOwned = std::make_unique<FakeArtworkSource>();
    artwork = artworkOwned.get();
    NowPlayingService::Options options;
    options.clock = &clock;
    options.scheduler = &scheduler;
    options.prefs = &prefs;
    options.bus = std::move(busOwned);
    options.artwork = std::move(artworkOwned);
    options.launch = [this](const QString& entry) {
      launched << entry;
      return true;
    };
    service = std::make_unique<NowPlayingService>(std::move(options));
  }

  void player(const QString& name, QVariantMap state) {
    if (!bus->names.contains(name)) bus->names << name;
    bus->states[name] = std::move(state);
  }
  void startAndSettle() {
    service->start();
    bus->answerAll();
  }
  QString shownTitle() const { return service->track() ? service->track()->title : "<none>"; }

  TempDir dir;
  ManualClock clock;
  ManualScheduler scheduler;
  Preferences prefs;
  FakePlayerBus* bus = nullptr;
  FakeArtworkSource* artwork = nullptr;
  QStringList launched;
  std::unique_ptr<NowPlayingService> service;
};

TEST(NowPlayingTrack, ReadsMprisProperties) {
  auto track =
      NowPlayingTrack::fromMpris(mprisState("Song", true, 215.4, 12.5, "Track"), kServiceMpv);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->title, "Song");
  EXPECT_EQ(track->artist, "Artist");
  EXPECT_DOUBLE_EQ(track->duration, 215.4);
  EXPECT_DOUBLE_EQ(track->position, 12.5);
  EXPECT_TRUE(track->isPlaying);
  EXPECT_EQ(track->repeatMode, RepeatMode::one);
  EXPECT_EQ(track->source, MediaSource::music);
  EXPECT_FALSE(track->isFavorite);
  EXPECT_EQ(track->trackKey(), "music|Song|Artist|Album");

  // Spotify knows repeat on or off only.
  EXPECT_EQ(NowPlayingTrack::fromMpris(mprisState("S", false, 1, 0, "Track"), kSpotify)->repeatMode,
            RepeatMode::all);

  // Stopped, no metadata, or no player name: no track.
  auto stopped = mprisState("Song", true);
  stopped["PlaybackStatus"] = "Stopped";
  EXPECT_FALSE(NowPlayingTrack::fromMpris(stopped, kServiceMpv));
  EXPECT_FALSE(NowPlayingTrack::fromMpris({{"PlaybackStatus", "Playing"}}, kServiceMpv));
  EXPECT_FALSE(NowPlayingTrack::fromMpris(mprisState("Song", true), "org.example.Other"));
  EXPECT_FALSE(mediaSourceOfBus("org.mpris.MediaPlayer2.playerctld"));

  // A negative or unreadable length or position reads as 0.
  auto odd = mprisState("Song", true, -5, -1);
  odd["Position"] = "not a number";
  auto oddTrack = NowPlayingTrack::fromMpris(odd, kServiceMpv);
  EXPECT_EQ(oddTrack->duration, 0);
  EXPECT_EQ(oddTrack->position, 0);
}

TEST(NowPlayingChoice, PrefersPlayingThenLastActiveThenMusic) {
  auto track = [](const QString& bus, bool playing) {
    return *NowPlayingTrack::fromMpris(mprisState(bus.section('.', -1), playing), bus);
  };
  struct Case {
    const char* name;
    std::vector<std::pair<QString, bool>> players;
    std::optional<MediaSource> lastActive;
    QHash<QString, quint64> changes;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"playing Spotify beats paused music announced last",
       {{kServiceMpv, false}, {kSpotify, true}},
       MediaSource::music,
       {},
       kSpotify},
      {"both paused: the last announced",
       {{kServiceMpv, false}, {kSpotify, false}},
       MediaSource::spotify,
       {},
       kSpotify},
      {"both paused, nothing announced: music",
       {{kServiceMpv, false}, {kSpotify, false}},
       std::nullopt,
       {},
       kServiceMpv},
      {"music players: the playing one",
       {{kServiceMpv, false}, {kVlc, true}},
       std::nullopt,
       {},
       kVlc},
      {"music players: else the last to change",
       {{kServiceMpv, false}, {kVlc, false}},
       std::nullopt,
       {{kServiceMpv, 2}, {kVlc, 1}},
       kServiceMpv},
      {"music players: else the first by name",
       {{kVlc, false}, {kServiceMpv, false}},
       std::nullopt,
       {},
       kServiceMpv},
      {"nothing", {}, MediaSource::spotify, {}, ""},
  };
  for (const Case& c : cases) {
    std::map<QString, NowPlayingTrack> readings;
    for (const auto& [bus, playing] : c.players) readings.emplace(bus, track(bus, playing));
    const auto chosen = NowPlayingService::choose(readings, c.lastActive, c.changes);
    EXPECT_EQ(chosen ? chosen->busName : QString(), c.expected) << c.name;
  }
}

TEST_F(NowPlayingServiceTest, ShowsTheChosenTrackAndFollowsChanges) {
  player(kServiceMpv, mprisState("One", true));
  QSignalSpy changed(service.get(), &NowPlayingService::trackChanged);
  startAndSettle();
  EXPECT_EQ(shownTitle(), "One");
  EXPECT_EQ(changed.count(), 1);

  // An equal reading changes nothing and keeps the reference time.
  const QDateTime sampled = service->positionSampledAt();
  clock.advance(1000);
  service->refresh();
  bus->answerAll();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(service->positionSampledAt(), sampled);

  // The player announces a change.
  bus->states[kServiceMpv] = mprisState("Two", true);
  bus->onPlayerChanged(kServiceMpv);
  bus->answerAll();
  EXPECT_EQ(shownTitle(), "Two");

  // The poll reads again every 5 s; a stopped player leaves no track and no artwork.
  auto stopped = mprisState("Two", true);
  stopped["PlaybackStatus"] = "Stopped";
  bus->states[kServiceMpv] = stopped;
  scheduler.advance(5000);
  bus->answerAll();
  EXPECT_FALSE(service->track());
  EXPECT_TRUE(service->artworkUrl().isEmpty());
}

TEST_F(NowPlayingServiceTest, PollsOnlyWhileAPlayerIsPresent) {
  // Nothing to poll: no timer is left behind to wake the process.
  startAndSettle();
  EXPECT_EQ(scheduler.pendingCount(), 0u);

  // A player arrives: it is read at once and polled from then on.
  player(kServiceMpv, mprisState("One", true));
  bus->onPlayersChanged(kServiceMpv);
  bus->answerAll();
  EXPECT_EQ(shownTitle(), "One");
  EXPECT_EQ(scheduler.pendingCount(), 1u);
  bus->states[kServiceMpv] = mprisState("Two", true);
  scheduler.advance(5000);
  bus->answerAll();
  EXPECT_EQ(shownTitle(), "Two");

  // It leaves: the poll after it is the last.
  bus->names.clear();
  bus->states.clear();
  bus->onPlayersChanged(kServiceMpv);
  scheduler.advance(5000);
  bus->answerAll();
  EXPECT_EQ(shownTitle(), "<none>");
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(NowPlayingServiceTest, ALateOrFrozenReadingNeverShowsAnOldTrack) {
  player(kServiceMpv, mprisState("Old", true));
  service->start();  // reading 1 asked, not answered
  bus->states[kServiceMpv] = mprisState("New", true);
  service->refresh();  // reading 2
  ASSERT_EQ(bus->pending.size(), 2u);
  auto first = std::move(bus->pending.front());
  bus->pending.pop_front();
  bus->answer();  // reading 2 arrives first
  EXPECT_EQ(shownTitle(), "New");
  bus->states[kServiceMpv] = mprisState("Old", true);
  first.second();  // reading 1 arrives late: dropped
  EXPECT_EQ(shownTitle(), "New");

  // A player that never answers holds back only the readings that ask it.
  player(kSpotify, mprisState("Spotify song", true));
  bus->onPlayerChanged(kSpotify);
  bus->answerAll(kSpotify);
  EXPECT_EQ(shownTitle(), "New");
}

// A player flooding change signals gets one reading at a time, and one more for what changed
// while it was under way; a 10 MB title is cut to what a line can show.
TEST_F(NowPlayingServiceTest, AFloodOfSignalsReadsOneAtATimeAndLongTextIsCut) {
  player(kServiceMpv, mprisState("Song", true));
  startAndSettle();
  bus->states[kServiceMpv] = mprisState(QString(10'000'000, QChar('t')), true);
  for (int i = 0; i < 10000; ++i) bus->onPlayerChanged(kServiceMpv);
  EXPECT_EQ(bus->pending.size(), 1u);
  bus->answer();
  // The one reading for everything meanwhile (and the player's name, for a new track).
  EXPECT_LE(bus->pending.size(), 2u);
  bus->answerAll();
  ASSERT_TRUE(service->track());
  EXPECT_EQ(service->track()->title, QString(500, QChar('t')) + QChar(0x2026));
  bus->onPlayerChanged(kServiceMpv);
  EXPECT_EQ(bus->pending.size(), 1u);
}

TEST_F(NowPlayingServiceTest, SwitchingOffClearsAndLateReadingsStayOut) {
  player(kServiceMpv, mprisState("Song", true));
  startAndSettle();
  ASSERT_TRUE(service->track());
  service->refresh();  // under way while the feature is switched off
  prefs.setNowPlayingEnabled(false);
  EXPECT_FALSE(service->track());
  bus->answerAll();
  EXPECT_FALSE(service->track());

  prefs.setNowPlayingEnabled(true);
  bus->answerAll();
  EXPECT_EQ(shownTitle(), "Song");
  // The artwork is asked for again: its key was cleared with the track.
  EXPECT_EQ(artwork->loads.size(), 2u);
}

TEST_F(NowPlayingServiceTest, PositionRunsWhilePlayingAndPlayPauseFreezesIt) {
  player(kServiceMpv, mprisState("Song", true, 200, 58.0));
  startAndSettle();
  clock.advance(3300);
  EXPECT_NEAR(service->interpolatedPosition(), 61.3, 1e-9);

  service->send("playpause");
  EXPECT_FALSE(service->isPlaying());
  clock.advance(2000);
  EXPECT_NEAR(service->interpolatedPosition(), 61.3, 1e-9);
  ASSERT_EQ(bus->calls.size(), 1u);
  EXPECT_EQ(bus->calls[0].method, "PlayPause");
  EXPECT_EQ(bus->calls[0].busName, kServiceMpv);

  // Never beyond the end; a track without length stays at 0.
  clock.advance(1'000'000);
  service->send("playpause");
  clock.advance(1'000'000);
  EXPECT_EQ(service->interpolatedPosition(), 200);
  bus->states[kServiceMpv] = mprisState("Stream", true, 0, 0);
  service->refresh();
  bus->answerAll();
  clock.advance(5000);
  EXPECT_EQ(service->interpolatedPosition(), 0);
}

TEST_F(NowPlayingServiceTest, CommandsGoToTheRightPlayerAndReadAgain) {
  // Without a track the first running player takes it; without players nothing is sent.
  service->send("next track");
  EXPECT_TRUE(bus->calls.empty());
  bus->names << kSpotify;
  service->send("next track");
  ASSERT_EQ(bus->calls.size(), 1u);
  EXPECT_EQ(bus->calls[0].busName, kSpotify);
  EXPECT_EQ(bus->calls[0].method, "Next");
  service->send("dance");
  EXPECT_EQ(bus->calls.size(), 1u);

  player(kServiceMpv, mprisState("Song", true));
  startAndSettle();
  bus->calls.clear();
  service->send("previous track");
  bus->answerAll();
  EXPECT_EQ(bus->calls.back().method, "Previous");
  EXPECT_EQ(bus->calls.back().busName, kServiceMpv);
  bus->states[kServiceMpv] = mprisState("Earlier", true);
  scheduler.advance(250);
  bus->answerAll();
  EXPECT_EQ(shownTitle(), "Earlier");
}

TEST_F(NowPlayingServiceTest, SeekIsClampedToTheTrack) {
  player(kServiceMpv, mprisState("Song", false, 200, 50));
  startAndSettle();
  struct Case {
    double asked;
    qlonglong sent;
  };
  for (const Case& c : {Case{-3, 0}, Case{75.456, 75'456'000}, Case{999, 200'000'000},
                        Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    bus->calls.clear();
    service->seek(c.asked);
    ASSERT_EQ(bus->calls.size(), 1u);
    EXPECT_EQ(bus->calls[0].method, "SetPosition");
    EXPECT_EQ(bus->calls[0].arguments.value(1).toLongLong(), c.sent) << c.asked;
    bus->answerAll();
  }

  // A player that refuses SetPosition is moved relatively.
  bus->failingMethods << "SetPosition";
  bus->calls.clear();
  service->seek(80);
  bus->answerAll();
  ASSERT_EQ(bus->calls.size(), 2u);
  EXPECT_EQ(bus->calls[1].method, "Seek");
  EXPECT_EQ(bus->calls[1].arguments.value(0).toLongLong(), 30'000'000);
}

TEST_F(NowPlayingServiceTest, ChosenRepeatModeHoldsForFourSeconds) {
  player(kServiceMpv, mprisState("Song", true, 200, 10, "Playlist"));
  startAndSettle();
  service->cycleRepeat();
  EXPECT_EQ(service->repeatModeText(), "one");
  ASSERT_EQ(bus->calls.size(), 1u);
  EXPECT_EQ(bus->calls[0].method, "Set LoopStatus");
  EXPECT_EQ(bus->calls[0].arguments.value(0).toString(), "Track");

  // The player still says "all" a second later: the choice stays shown.
  bus->answerAll();
  scheduler.advance(1000);
  bus->answerAll();
  EXPECT_EQ(service->repeatModeText(), "one");
  // Another track is not touched by it.
  bus->states[kServiceMpv] = mprisState("Other", true, 200, 10, "Playlist");
  service->refresh();
  bus->answerAll();
  EXPECT_EQ(service->repeatModeText(), "all");
  // After 4 s the player's own value wins.
  bus->states[kServiceMpv] = mprisState("Song", true, 200, 10, "Playlist");
  clock.advance(3500);
  service->refresh();
  bus->answerAll();
  EXPECT_EQ(service->repeatModeText(), "all");

  // Spotify switches between off and all.
  player(kSpotify, mprisState("S", true, 100, 0, "None"));
  bus->states[kServiceMpv]["PlaybackStatus"] = "Paused";
  bus->onPlayerChanged(kSpotify);
  bus->answerAll();
  service->cycleRepeat();
  EXPECT_EQ(service->repeatModeText(), "all");
  EXPECT_EQ(bus->calls.back().arguments.value(0).toString(), "Playlist");
}

// A running player is raised; one that cannot raise itself is left alone (a second instance
// would be empty); only a failed raise starts the desktop entry.
TEST_F(NowPlayingServiceTest, OpenPlayerRaisesAndNeverStartsASecondInstance) {
  player(kServiceMpv, mprisState("Song", true));
  startAndSettle();
  bus->roots[kServiceMpv] = {{"CanRaise", true}, {"DesktopEntry", "mpv"}};
  service->openPlayer();
  bus->answerAll();
  EXPECT_EQ(bus->calls.back().method, "Raise");
  EXPECT_TRUE(launched.isEmpty());

  bus->roots[kServiceMpv] = {{"CanRaise", false}, {"DesktopEntry", "mpv"}};
  const auto callsBefore = bus->calls.size();
  service->openPlayer();
  bus->answerAll();
  EXPECT_TRUE(launched.isEmpty());
  EXPECT_EQ(bus->calls.size(), callsBefore);

  bus->roots[kServiceMpv] = {{"CanRaise", true}, {"DesktopEntry", "mpv"}};
  bus->failingMethods << "Raise";
  service->openPlayer();
  bus->answerAll();
  EXPECT_EQ(launched, QStringList{"mpv"});
}

TEST_F(NowPlayingServiceTest, ArtworkOfAnOldTrackIsDropped) {
  player(kServiceMpv, mprisState("A", true, 200, 0, "None", "https://art.example/a.jpg"));
  startAndSettle();
  ASSERT_EQ(artwork->loads.size(), 1u);
  EXPECT_EQ(artwork->loads[0].first.artUrl, "https://art.example/a.jpg");
  bus->states[kServiceMpv] = mprisState("B", true);
  service->refresh();
  bus->answerAll();
  ASSERT_EQ(artwork->loads.size(), 2u);

  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  artwork->finish(0, {red, {Qt::red, Qt::darkRed}});
  EXPECT_TRUE(service->artworkUrl().isEmpty());
  EXPECT_EQ(service->accentColor(), QColor(Qt::white));

  QSignalSpy paletteChanged(service.get(), &NowPlayingService::paletteChanged);
  artwork->finish(1, {red, {Qt::blue, Qt::green}});
  EXPECT_FALSE(service->artworkUrl().isEmpty());
  EXPECT_EQ(service->accentColor(), QColor(Qt::blue));
  EXPECT_EQ(service->palette(), (QList<QColor>{Qt::blue, Qt::green}));
  EXPECT_EQ(paletteChanged.count(), 1);
}

TEST_F(NowPlayingServiceTest, ArtworkAPlayerSendsLateIsLoadedForTheSameTrack) {
  player(kServiceMpv, mprisState("A", true));
  startAndSettle();
  ASSERT_EQ(artwork->loads.size(), 1u);
  EXPECT_TRUE(artwork->loads[0].first.artUrl.isEmpty());

  // The same track, now with the player's artwork; reading it again loads nothing more.
  bus->states[kServiceMpv] = mprisState("A", true, 200, 12, "None", "file:///tmp/a.png");
  for (int read = 0; read < 2; ++read) {
    service->refresh();
    bus->answerAll();
  }
  ASSERT_EQ(artwork->loads.size(), 2u);
  EXPECT_EQ(artwork->loads[1].first.artUrl, "file:///tmp/a.png");

  // The load without the address ends last and is dropped.
  QImage blue(4, 4, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  artwork->finish(1, {blue, {Qt::blue, Qt::darkBlue}});
  artwork->finish(0, {QImage(), {}});
  EXPECT_FALSE(service->artworkUrl().isEmpty());
  EXPECT_EQ(service->accentColor(), QColor(Qt::blue));
}

}  // namespace
