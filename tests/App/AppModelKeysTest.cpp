// The hardware keys through the model: the level steps, the glide, which keys are taken from
// the desktop, the space key over the open island and the wait for the keyboard trust.
#include "ModelFixture.h"

namespace {

using Key = MediaKeyTap::Key;
using Kind = TransientActivity::Kind;
using Availability = KeyGrab::Availability;

// The fake grabs are looked up by keysym, while the model's own calls take a Key.
const quint32 kVolumeUp = MediaKeyTap::keysym(Key::volumeUp);
const quint32 kVolumeDown = MediaKeyTap::keysym(Key::volumeDown);
const quint32 kMute = MediaKeyTap::keysym(Key::mute);
const quint32 kBrightnessUp = MediaKeyTap::keysym(Key::brightnessUp);
const quint32 kKeyboardUp = MediaKeyTap::keysym(Key::keyboardUp);

class KeysTest : public ModelTest {
 protected:
  // Availability is set before makeModel, which hands it to the fakes; once they exist, tests
  // change it on them directly. start() then takes the grabs, so tests that need a different setup
  // do these steps themselves.
  AppModel& startedModel() {
    keysAvailability = Availability::available;
    AppModel& app = makeModel();
    app.start();
    return app;
  }
};

// ---- steps -------------------------------------------------------------------------------

struct StepCase {
  const char* name;
  float start;
  bool muted;
  Key key;
  // Selects the quarter step, 1/64 of the range instead of 1/16.
  bool fine;
  float volume;
  bool mutedAfter;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class VolumeStepTest : public KeysTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(VolumeStepTest, LandsOnTheGridOfTheStepAndShowsTheLevel) {
  const StepCase& c = GetParam();
  AppModel& app = startedModel();
  // Written straight into the fake after the start, so the key press is the first thing that acts
  // on this level.
  audio->level = c.start;
  audio->muted = c.muted;
  EXPECT_TRUE(app.handleKey(c.key, c.fine));
  EXPECT_FLOAT_EQ(audio->level, c.volume);
  EXPECT_EQ(audio->muted, c.mutedAfter);
  ASSERT_TRUE(app.transient());
  EXPECT_EQ(*app.transient(), TransientActivity::volume(c.volume, c.mutedAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeStepTest,
    ::testing::Values(
        StepCase{"UpFrom30", 0.30f, false, Key::volumeUp, false, 0.375f, false},
        StepCase{"UpFrom375", 0.375f, false, Key::volumeUp, false, 0.4375f, false},
        // Pulse's 30 % reads as 19660 / 65536.
        StepCase{"UpFromServer30", 19660.0f / 65536, false, Key::volumeUp, false, 0.375f, false},
        StepCase{"FineDownFrom30", 0.30f, false, Key::volumeDown, true, 0.28125f, false},
        StepCase{"DownToZeroKeepsSound", 0.05f, false, Key::volumeDown, false, 0.0f, false},
        StepCase{"DownWhileMutedStaysMuted", 0.05f, true, Key::volumeDown, false, 0.0f, true},
        StepCase{"UpWhileMutedUnmutes", 0.0f, true, Key::volumeUp, false, 0.0625f, false},
        StepCase{"UpAtTheTopStays", 1.0f, false, Key::volumeUp, false, 1.0f, false},
        StepCase{"MuteMutes", 0.4f, false, Key::mute, false, 0.4f, true},
        StepCase{"MuteUnmutes", 0.4f, true, Key::mute, false, 0.4f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, MuteTwiceReturnsAndShowsTheVolumeEachTime) {
  AppModel& app = startedModel();
  ASSERT_TRUE(app.handleKey(Key::mute, false));
  EXPECT_TRUE(app.transient()->muted());
  ASSERT_TRUE(app.handleKey(Key::mute, false));
  EXPECT_FALSE(audio->muted);
  // 0.3 is the level the fake starts with; muting leaves it as it was, so unmuting has nothing to
  // restore.
  EXPECT_EQ(*app.transient(), TransientActivity::volume(0.3f, false));
  EXPECT_EQ(app.transientID(), 1);  // one volume message, updated in place
}

// ---- what is served and what is taken -----------------------------------------------------

TEST_F(KeysTest, WithoutAnOutputTheVolumeKeysAreLeftToTheDesktop) {
  AppModel& app = startedModel();
  EXPECT_TRUE(mediaKeys->isGrabbed(kVolumeUp));
  audio->available = false;
  // Assigning the fake's field notifies nobody, so the test calls the hook that makes the model
  // look at its grabs again.
  audio->onAvailabilityChange();
  for (Key key : {Key::volumeUp, Key::volumeDown, Key::mute}) {
    // False means the model did not serve the key. It has to agree with the grab: a key grabbed
    // but not served would be lost to the desktop as well.
    EXPECT_FALSE(app.handleKey(key, false));
    EXPECT_FALSE(mediaKeys->isGrabbed(MediaKeyTap::keysym(key)));
  }
  app.glide(Key::volumeUp, 0.2f);
  EXPECT_FALSE(app.transient()) << "no 0 is shown for a volume that is not there";
  EXPECT_TRUE(audio->writes.empty());

  audio->available = true;
  audio->onAvailabilityChange();
  EXPECT_TRUE(mediaKeys->isGrabbed(kVolumeUp));
  EXPECT_TRUE(mediaKeys->isGrabbed(kMute));
}

TEST_F(KeysTest, LevelsThatCannotBeReadAreLeftToTheDesktop) {
  AppModel& app = startedModel();
  EXPECT_FALSE(app.handleKey(Key::brightnessUp, false));
  EXPECT_FALSE(app.handleKey(Key::keyboardDown, true));
  // The volume keys are grabbed by the same start, so grabs are decided for each control and not
  // for all keys together.
  EXPECT_FALSE(mediaKeys->isGrabbed(kBrightnessUp));
  EXPECT_FALSE(mediaKeys->isGrabbed(kKeyboardUp));
  EXPECT_FALSE(app.transient());
}

TEST_F(KeysTest, WithTheHudOffNothingIsTakenOrChanged) {
  AppModel& app = startedModel();
  ASSERT_TRUE(mediaKeys->isGrabbed(kVolumeDown));
  prefs->setHudEnabled(false);
  EXPECT_TRUE(mediaKeys->grabbed.empty());
  for (Key key : {Key::volumeUp, Key::volumeDown, Key::mute, Key::brightnessUp, Key::brightnessDown,
                  Key::keyboardUp, Key::keyboardDown}) {
    // Calling the model directly goes round the grabs, so this shows that handleKey and glide
    // check the preference themselves.
    EXPECT_FALSE(app.handleKey(key, false));
    app.glide(key, 0.1f);
  }
  EXPECT_TRUE(audio->writes.empty());
  EXPECT_FALSE(app.transient());

  // Turning the preference back on takes the keys again without another start().
  prefs->setHudEnabled(true);
  EXPECT_TRUE(mediaKeys->isGrabbed(kVolumeDown));
}

TEST_F(KeysTest, AKeyHeldByAnotherClientStaysWithItUntilItLetsGo) {
  keysAvailability = Availability::available;
  AppModel& app = makeModel();
  // Has to sit between makeModel, which creates the fake, and start(), which makes the first
  // attempt at the grabs.
  mediaKeys->heldElsewhere.insert(kVolumeUp);
  app.start();
  EXPECT_FALSE(mediaKeys->isGrabbed(kVolumeUp));
  EXPECT_TRUE(mediaKeys->isGrabbed(kVolumeDown));
  // Grabbed with any modifiers, so that the fine step with Shift and Alt arrives through the same
  // grab.
  EXPECT_EQ(mediaKeys->grabbed[kVolumeDown], KeyGrab::Modifiers::any);

  // Nothing tells when the other client lets go; the key is asked for again a while later.
  scheduler.advance(5000);
  // This retry failed too, so it must have scheduled the next one; otherwise the key would never
  // be taken after the other client lets go.
  EXPECT_FALSE(mediaKeys->isGrabbed(kVolumeUp));
  mediaKeys->heldElsewhere.clear();
  scheduler.advance(5000);
  EXPECT_TRUE(mediaKeys->isGrabbed(kVolumeUp));
  // Every key taken: nothing is asked again.
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// ---- the glide ----------------------------------------------------------------------------

TEST_F(KeysTest, AHeldKeyGlidesFromATenthOfASecondUntilTheRelease) {
  startedModel();
  // The press itself makes one step at once, 0.30 to 0.375; the glide then starts from there.
  ASSERT_TRUE(mediaKeys->press(kVolumeUp));
  EXPECT_FLOAT_EQ(audio->level, 0.375f);
  scheduler.advance(100);
  EXPECT_FLOAT_EQ(audio->level, 0.375f);  // the glide has not ticked yet
  // Auto-repeats change nothing: the glide runs on its own ticks.
  mediaKeys->press(kVolumeUp, false, false, /*repeat=*/true);
  EXPECT_FLOAT_EQ(audio->level, 0.375f);
  scheduler.advance(250);
  // 0.25 s of gliding: ∫(0.4 + 1.2 t) dt = 0.1 + 0.0375.
  EXPECT_NEAR(audio->level, 0.375f + 0.1375f, 0.02f);
  // The release has to cancel the glide's ticks, since nothing else would stop them before the top
  // or the time limit.
  mediaKeys->lift(kVolumeUp);
  const float released = audio->level;
  scheduler.advance(1000);
  EXPECT_FLOAT_EQ(audio->level, released);
  EXPECT_EQ(scheduler.pendingCount(), 1u) << "only the message's clearing is left";
}

TEST_F(KeysTest, AFineGlideMovesAtAQuarterOfTheSpeed) {
  startedModel();
  ASSERT_TRUE(mediaKeys->press(kVolumeDown, /*shift=*/true, /*alt=*/true));
  EXPECT_FLOAT_EQ(audio->level, 0.28125f);
  // 0.45 and not the 0.6 of an unbroken ramp: the speed climbs from 0.4 by 1.2 per second and
  // stays at 1.0 after half a second, which adds 0.15 + 0.3. A quarter of 0.85 is 0.2125, which
  // ends near 0.069, so the bottom of the range does not cut the glide short.
  scheduler.advance(100 + 1000);
  // One second of gliding at full speed is 0.4 + 0.45 of the range; fine is a quarter of it.
  EXPECT_NEAR(audio->level, 0.28125f - 0.2125f, 0.01f);
}

TEST_F(KeysTest, AGlideStopsAtTheTopAndAfterFourSeconds) {
  AppModel& app = startedModel();
  // 0.85 × 16 = 13.6 rounds to 14, so the press lands on 15/16 = 0.9375 and the glide has only
  // 0.0625 left to cover.
  audio->level = 0.85f;
  ASSERT_TRUE(mediaKeys->press(kVolumeUp));
  scheduler.advance(2000);
  EXPECT_FLOAT_EQ(audio->level, 1.0f);
  EXPECT_EQ(*app.transient(), TransientActivity::volume(1.0f, false));
  // Brings the hold to 5 s, past the limit. At the top a running glide would not show, so the
  // level is then lowered by hand to leave it room to move.
  scheduler.advance(3000);
  // Past the limit the glide is over though the key is still down.
  audio->level = 0.5f;
  scheduler.advance(500);
  EXPECT_FLOAT_EQ(audio->level, 0.5f);
}

TEST_F(KeysTest, AShortPressOrMuteDoesNotGlide) {
  startedModel();
  ASSERT_TRUE(mediaKeys->press(kVolumeUp));
  // Released within the 100 ms before the glide begins, so only the step of the press remains.
  scheduler.advance(50);
  mediaKeys->lift(kVolumeUp);
  scheduler.advance(1000);
  EXPECT_FLOAT_EQ(audio->level, 0.375f);

  ASSERT_TRUE(mediaKeys->press(kMute));
  scheduler.advance(1000);
  // The list holds every write in order, so one entry for each press proves that holding mute for
  // a second neither glided nor toggled again.
  EXPECT_EQ(audio->writes, (std::vector<std::string>{"volume 0.375000", "mute"}));
}

// ---- the space key ------------------------------------------------------------------------

TEST_F(KeysTest, TheSpaceKeyIsTakenOnlyOverTheOpenIslandWithATrack) {
  AppModel& app = startedModel();
  const quint32 space = SpaceKeyTap::kSpace;
  EXPECT_FALSE(spaceKey->isGrabbed(space));

  // The grab needs an open island, the pointer over it, a track, and no text being typed. The test
  // adds these one after another, then takes them away one at a time.
  notch->anyOpen = true;
  notch->pointerOver = true;
  app.pointerMoved();
  EXPECT_FALSE(spaceKey->isGrabbed(space)) << "no track";

  nowPlaying->track = true;
  scheduler.advance(200);  // the open island is watched
  ASSERT_TRUE(spaceKey->isGrabbed(space));
  // Only the bare key is grabbed, so Space with a modifier stays with the window in front.
  EXPECT_EQ(spaceKey->grabbed[space], KeyGrab::Modifiers::none);
  ASSERT_TRUE(spaceKey->press(space));
  // A held key must not toggle playback over and over, hence the single send counted below.
  spaceKey->press(space, false, false, /*repeat=*/true);
  EXPECT_EQ(std::count(log.begin(), log.end(), "nowPlaying.send(playpause)"), 1);

  // Taken, then the pointer leaves before the release: the release is still swallowed.
  notch->pointerOver = false;
  app.pointerMoved();
  EXPECT_TRUE(spaceKey->isGrabbed(space));
  // Only this release ends the grab; dropping it earlier would send the window in front a release
  // whose press it never saw.
  spaceKey->lift(space);
  EXPECT_FALSE(spaceKey->isGrabbed(space));

  // Each round restores the good state and then breaks one condition through a member pointer. The
  // comparison is true for typing, which sets typing, and false for anyOpen, which closes the
  // island.
  for (auto condition : {&FakeNotch::typing, &FakeNotch::anyOpen}) {
    notch->pointerOver = true;
    notch->anyOpen = true;
    notch->typing = false;
    app.pointerMoved();
    ASSERT_TRUE(spaceKey->isGrabbed(space));
    (*notch).*condition = condition == &FakeNotch::typing;
    // No pointer movement is reported here, so the periodic check has to notice the change.
    scheduler.advance(200);
    EXPECT_FALSE(spaceKey->isGrabbed(space));
  }

  notch->anyOpen = true;
  notch->typing = false;
  // A flag on the model itself, apart from the typing state the notch reports; either one keeps
  // the key free.
  app.isEditingText = true;
  app.pointerMoved();
  EXPECT_FALSE(spaceKey->isGrabbed(space));
}

TEST_F(KeysTest, ASpacePressNotTakenReachesTheWindowInFront) {
  AppModel& app = startedModel();
  const quint32 space = SpaceKeyTap::kSpace;
  nowPlaying->track = true;
  notch->anyOpen = true;
  notch->pointerOver = true;
  auto toggles = [&] { return std::count(log.begin(), log.end(), "nowPlaying.send(playpause)"); };

  // Held down since before the pointer came: left to the window that has its press until it
  // is up, then offered again.
  spaceKey->down.insert(space);
  app.pointerMoved();
  // Long enough for several checks, each of which has to leave the held key alone.
  scheduler.advance(600);
  EXPECT_FALSE(spaceKey->isGrabbed(space));
  spaceKey->down.clear();
  scheduler.advance(200);
  ASSERT_TRUE(spaceKey->isGrabbed(space));

  // The pointer left and no check has run since; so does a press with Shift.
  notch->pointerOver = false;
  // The grab can be up to one check out of date, so the conditions are looked at again at the
  // press itself, and a press that fails them is passed on.
  EXPECT_FALSE(spaceKey->press(space));
  notch->pointerOver = true;
  scheduler.advance(200);
  ASSERT_TRUE(spaceKey->isGrabbed(space));
  EXPECT_FALSE(spaceKey->press(space, /*shift=*/true));
  EXPECT_EQ(toggles(), 0);

  // After a refused press the next check has to leave the key grabbed and working, so a plain
  // press toggles again.
  scheduler.advance(200);
  EXPECT_TRUE(spaceKey->press(space));
  EXPECT_EQ(toggles(), 1);
}

TEST_F(KeysTest, NothingWatchesTheSpaceKeyWhileEveryIslandIsClosedAndThePointerStill) {
  AppModel& app = startedModel();
  nowPlaying->track = true;
  app.pointerMoved();
  scheduler.advance(1200);
  // An idle app must not keep waking up: with no island open, moving the pointer leaves no
  // repeating check behind.
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// ---- trust --------------------------------------------------------------------------------

TEST_F(KeysTest, WithoutX11NoTapRunsAndNothingPolls) {
  // Unlike notYet, this answer is final, so the model must not start waiting for a change that
  // cannot come.
  keysAvailability = Availability::never;
  AppModel& app = makeModel();
  app.start();
  EXPECT_FALSE(app.hasAccessibility());
  EXPECT_FALSE(app.keyTap().isRunning());
  EXPECT_FALSE(app.spaceTap().isRunning());
  EXPECT_FALSE(app.isWaitingForTrust());
}

TEST_F(KeysTest, AServerNotReachableYetIsPolledUntilItIs) {
  keysAvailability = Availability::notYet;
  AppModel& app = makeModel();
  app.start();
  EXPECT_FALSE(app.hasAccessibility());
  ASSERT_TRUE(app.isWaitingForTrust());
  scheduler.advance(2000);
  // A poll that finds the server still unreachable has to keep the wait going.
  EXPECT_TRUE(app.isWaitingForTrust());

  // Both taps have their own fake, so both have to become available before the model counts as
  // trusted.
  mediaKeys->available = spaceKey->available = Availability::available;
  scheduler.advance(2000);
  EXPECT_FALSE(app.isWaitingForTrust());
  EXPECT_TRUE(app.hasAccessibility());
  EXPECT_TRUE(app.keyTap().isRunning());
  EXPECT_TRUE(app.spaceTap().isRunning());
  // The poll that succeeds also starts the taps and takes the grabs; start() is not called again.
  EXPECT_TRUE(mediaKeys->isGrabbed(kVolumeUp));
}

}  // namespace
