// The system audio service's rules over a scripted sound server: clamping and unmuting,
// what counts as an outside change, the debounce and the suppression windows, the switch to a
// Bluetooth output and an absent server.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "System/SystemAudio.h"

namespace {

// A sound server kept in memory. The setters store the value and log the write but never call
// onChange, so a test has to send the echo of a write itself through change(). With no current
// output they do nothing and log nothing.
struct ScriptedServer : AudioServer {
  void start() override { ++starts; }
  std::optional<AudioOutputState> output() const override { return current; }
  void setVolume(float volume) override {
    if (!current) return;
    current->volume = volume;
    writes.push_back("volume " + std::to_string(volume));
  }
  void setMuted(bool muted) override {
    if (!current) return;
    current->muted = muted;
    writes.push_back(muted ? "mute" : "unmute");
  }
  // The server reports a new state.
  void change(std::optional<AudioOutputState> state) {
    // The listener is handed the state from before the change, while output() already gives the
    // new one, so the old state is saved before it is overwritten. Passing the current state again
    // acts as a notice in which nothing differs.
    const auto previous = current;
    current = std::move(state);
    if (onChange) onChange(previous);
  }
  // Needs a current output, since it copies that state and alters only the volume.
  void outsideVolume(float volume) {
    auto state = *current;
    state.volume = volume;
    change(state);
  }

  std::optional<AudioOutputState> current = AudioOutputState{"speakers", 0.5f, false, {}};
  std::vector<std::string> writes;
  int starts = 0;
};

struct Report {
  float volume;
  bool muted;
  // Manual clock time since the fixture was built, which lets a test check when a report came as
  // well as what it said.
  qint64 atMs;
};

class SystemAudioTest : public ::testing::Test {
 protected:
  SystemAudioTest() : scheduler(clock) {
    auto owned = std::make_unique<ScriptedServer>();
    // The service takes ownership; this plain pointer stays usable for scripting as long as audio
    // lives.
    server = owned.get();
    audio = std::make_unique<SystemAudio>(std::move(owned), clock, scheduler);
    audio->onChange = [this](float volume, bool muted) {
      reports.push_back({volume, muted, elapsed()});
    };
    audio->onOutputChange = [this](const QString& address) { addresses.push_back(address); };
    audio->onAvailabilityChange = [this] { ++availabilityChanges; };
    audio->start();
  }

  qint64 elapsed() const { return start.msecsTo(clock.now()); }

  ManualClock clock;
  // Initialised from clock, so it must stay declared after it.
  const QDateTime start = clock.now();
  ManualScheduler scheduler;
  ScriptedServer* server = nullptr;
  std::unique_ptr<SystemAudio> audio;
  std::vector<Report> reports;
  std::vector<QString> addresses;
  int availabilityChanges = 0;
};

TEST_F(SystemAudioTest, ClampsAndUnmutesWhatItSets) {
  audio->setVolume(1.5f);
  EXPECT_FLOAT_EQ(audio->volume(), 1.0f);
  audio->setMuted(true);
  // Clamped to 0 from below. Only a volume above 0 lifts the mute, as the 0.3 further down does.
  audio->setVolume(-0.2f);
  EXPECT_FLOAT_EQ(audio->volume(), 0.0f);
  EXPECT_TRUE(audio->isMuted()) << "a volume of 0 does not touch the mute";
  audio->setVolume(0.3f);
  EXPECT_FALSE(audio->isMuted());
  // The order counts: the volume is written before the unmute. The first write has no unmute after
  // it because the output was not muted then.
  EXPECT_EQ(server->writes, (std::vector<std::string>{"volume 1.000000", "mute", "volume 0.000000",
                                                      "volume 0.300000", "unmute"}));
  // The fixture has already started the service, so this second call must not reach the server.
  audio->start();
  EXPECT_EQ(server->starts, 1);
}

TEST_F(SystemAudioTest, ReportsAnOutsideChangeOnceItSettles) {
  server->outsideVolume(0.5009f);  // within the tolerance
  scheduler.advance(1000);
  EXPECT_TRUE(reports.empty());

  // Each change restarts a 300 ms wait. The changes come at 1000, 1100 and 1200 ms, so the single
  // report is due at 1500 ms and carries the last value, 0.56.
  server->outsideVolume(0.52f);
  scheduler.advance(100);
  server->outsideVolume(0.54f);
  scheduler.advance(100);
  server->outsideVolume(0.56f);
  scheduler.advance(299);
  EXPECT_TRUE(reports.empty());
  scheduler.advance(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FLOAT_EQ(reports[0].volume, 0.56f);
  EXPECT_EQ(reports[0].atMs, 1000 + 500);

  // A change of the mute alone is reported too, with the volume as it stands.
  auto muted = *server->current;
  muted.muted = true;
  server->change(muted);
  scheduler.advance(300);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FLOAT_EQ(reports[1].volume, 0.56f);
  EXPECT_TRUE(reports[1].muted);
}

TEST_F(SystemAudioTest, WhatTheApplicationSetsIsNotReportedBack) {
  audio->setVolume(0.6f);
  scheduler.advance(50);
  server->change(server->current);  // the server's echo of the write
  scheduler.advance(500);
  // An echo later than the window is the application's own value all the same.
  server->change(server->current);
  scheduler.advance(500);
  EXPECT_TRUE(reports.empty());

  // At 150 ms after the write the suppression window is over, so a differing value counts as an
  // outside change, while the echo at 50 ms above did not.
  audio->setVolume(0.7f);
  scheduler.advance(150);
  server->outsideVolume(0.2f);
  scheduler.advance(300);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FLOAT_EQ(reports[0].volume, 0.2f);

  // An outside change, then a write of the application's before it is reported: dropped.
  server->outsideVolume(0.4f);
  // Only 200 of the 300 ms have passed, so the report of 0.4 is still pending when the mute is
  // written.
  scheduler.advance(200);
  audio->setMuted(true);
  scheduler.advance(500);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(SystemAudioTest, ASwitchToBluetoothIsAnnouncedAndItsFirstNoticesAbsorbed) {
  // The address is announced without what follows its sixth pair.
  server->change(AudioOutputState{"bt", 0.8f, false, "AA:BB:CC:DD:EE:FF:extra"});
  EXPECT_EQ(addresses, std::vector<QString>{"AA:BB:CC:DD:EE:FF"});
  scheduler.advance(1000);
  // One second after the switch, a changed volume is still absorbed. The next one comes 2600 ms
  // after the switch and is reported following the usual 300 ms.
  server->outsideVolume(0.3f);
  scheduler.advance(1000);
  EXPECT_TRUE(reports.empty());
  scheduler.advance(600);
  server->outsideVolume(0.35f);
  scheduler.advance(300);
  EXPECT_EQ(reports.size(), 1u);

  // An output without a Bluetooth address adds no announcement.
  server->change(AudioOutputState{"usb", 0.8f, false, {}});
  EXPECT_EQ(addresses.size(), 1u);
}

TEST_F(SystemAudioTest, WithoutAServerTheVolumeIsUnavailable) {
  server->change(std::nullopt);
  EXPECT_EQ(availabilityChanges, 1);
  EXPECT_FALSE(audio->isAvailable());
  EXPECT_FLOAT_EQ(audio->volume(), 0.0f);
  audio->setVolume(0.9f);
  audio->setMuted(true);
  EXPECT_TRUE(server->writes.empty());

  // The server comes back: its output is recorded, not reported or announced.
  server->change(AudioOutputState{"bt", 0.8f, false, "AA:BB:CC:DD:EE:FF"});
  EXPECT_EQ(availabilityChanges, 2);
  EXPECT_TRUE(audio->isAvailable());
  // Well past the 300 ms wait, so a report left pending by the return would have shown by now.
  scheduler.advance(1000);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(addresses.empty());
}

}  // namespace
