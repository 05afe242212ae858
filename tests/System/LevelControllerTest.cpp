#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "System/AdaptivePoll.h"
#include "System/LevelController.h"

namespace {

// A level held in memory, written as the hardware would.
class MemoryLevel final : public LevelController {
 public:
  MemoryLevel(const Clock& clock, Scheduler& scheduler, int value, int max)
      : LevelController(clock, scheduler), value(value), max(max) {}

  int value;
  int max;
  bool readable = true;
  bool writable = true;
  bool forgets = false;
  std::vector<int> writes;

 protected:
  std::optional<Raw> read() const override {
    if (!readable) return std::nullopt;
    return Raw{value, max};
  }
  bool write(int raw) override {
    if (!writable) return false;
    writes.push_back(raw);
    value = raw;
    return true;
  }
  bool forgetsOnReadFailure() const override { return forgets; }
};

struct StepCase {
  const char* name;
  int value;
  int max;
  float delta;
  bool snap;
  int lowest;
  int expected;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class SteppedValue : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteppedValue, LandsOnTheGridAndWithinTheDevice) {
  const StepCase& c = GetParam();
  EXPECT_EQ(LevelController::steppedValue({c.value, c.max}, c.delta, c.snap, c.lowest), c.expected);
}

// Levels in 1600ths so that the sixteenths and sixty-fourths of the grid are whole numbers.
INSTANTIATE_TEST_SUITE_P(
    Grid, SteppedValue,
    ::testing::Values(
        StepCase{"Up", 816, 1600, 0.0625f, true, 0, 900},               // 0.51 → 0.5625
        StepCase{"UpToFull", 1552, 1600, 0.0625f, true, 0, 1600},       // 0.97 → 1
        StepCase{"DownToDark", 48, 1600, -0.0625f, true, 0, 0},         // 0.03 → 0
        StepCase{"DisplayStaysLit", 48, 1600, -0.0625f, true, 1, 1},    // a display stays lit
        StepCase{"FineStep", 800, 1600, 0.015625f, true, 0, 825},       // 0.5 → 0.515625
        StepCase{"GlideClamps", 1584, 1600, 0.02f, false, 0, 1600},     // 0.99 + 0.02 unsnapped
        StepCase{"HalfStepRoundsUp", 50, 1600, 0.0625f, true, 0, 200},  // 1.5 steps round up
        StepCase{"FewStepsUp", 1, 3, 0.0625f, true, 0, 2},              // few steps: one up
        StepCase{"FewStepsDown", 1, 3, -0.0625f, true, 0, 0},           // few steps: one down
        StepCase{"AlreadyFull", 3, 3, 0.0625f, true, 0, 3},             // already full
        StepCase{"GlideMayStay", 1, 3, 0.015625f, false, 0, 1}),        // a glide step may stay
    [](const auto& info) { return std::string(info.param.name); });

class LevelPolling : public ::testing::Test {
 protected:
  LevelPolling() : scheduler(clock), level(clock, scheduler, 800, 1600) {
    level.onExternalChange = [this](float value) { reported.push_back(value); };
  }

  void set(float fraction) { level.value = int(fraction * 1600); }

  ManualClock clock;
  ManualScheduler scheduler;
  MemoryLevel level;
  std::vector<float> reported;
};

TEST_F(LevelPolling, QuickStepAfterASteadyLevelIsReportedAndASlowOneOnlyBoosts) {
  level.schedulePoll(1.0);
  scheduler.advance(1000);  // first reading: the anchor
  set(0.5625f);
  scheduler.advance(1000);  // anchor 1 s old: not reported, but polling gets fast
  EXPECT_TRUE(reported.empty());
  EXPECT_DOUBLE_EQ(level.poller().interval(), 0.1);

  scheduler.advance(700);  // steady for 0.7 s: the anchor follows
  set(0.625f);
  scheduler.advance(100);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_FLOAT_EQ(reported[0], 0.625f);

  scheduler.advance(3000);  // quiet again: back to once a second
  EXPECT_DOUBLE_EQ(level.poller().interval(), 1.0);
}

TEST_F(LevelPolling, TinyMovesAndSlowDriftsAreNeverReported) {
  level.schedulePoll(1.0);
  scheduler.advance(1000);
  level.value += 1;  // 0.000625
  scheduler.advance(1000);
  EXPECT_DOUBLE_EQ(level.poller().interval(), 1.0);
  for (int second = 0; second < 20; ++second) {
    level.value += 16;  // 0.01 a second
    scheduler.advance(1000);
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(LevelPolling, OwnChangeSettlingIsNotReported) {
  level.schedulePoll(1.0);
  scheduler.advance(1000);
  ASSERT_EQ(level.adjust(0.0625f, true), 0.5625f);
  // The hardware animates towards the written level; polls within 0.6 s follow it.
  level.value = 850;
  level.poller().boost();
  scheduler.advance(100);
  level.value = 880;
  scheduler.advance(100);
  level.value = 900;
  scheduler.advance(100);
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(level.writes, std::vector<int>{900});
}

TEST_F(LevelPolling, AChangeThatWasNotAppliedGivesNothing) {
  level.writable = false;
  EXPECT_EQ(level.adjust(0.0625f, true), std::nullopt);
  level.readable = false;
  level.writable = true;
  EXPECT_EQ(level.adjust(0.0625f, true), std::nullopt);
  EXPECT_EQ(level.level(), std::nullopt);
  EXPECT_TRUE(level.writes.empty());
}

TEST_F(LevelPolling, ALevelThatGoesAwayIsReadAfreshWhenItReturns) {
  level.forgets = true;
  level.schedulePoll(1.0);
  scheduler.advance(1000);
  level.readable = false;
  scheduler.advance(1000);
  level.readable = true;
  set(0.75f);  // the first reading after the gap is a new anchor, not a change
  scheduler.advance(1000);
  EXPECT_TRUE(reported.empty());
  EXPECT_DOUBLE_EQ(level.poller().interval(), 1.0);
}

TEST(AdaptivePoll, BoostWhileFastOnlyExtendsTheFastPeriod) {
  ManualClock clock;
  ManualScheduler scheduler(clock);
  int ticks = 0;
  AdaptivePoll poll(clock, scheduler, [&] { ++ticks; });
  poll.schedule(1.0);
  poll.boost();
  EXPECT_EQ(scheduler.pendingCount(), 1u);
  scheduler.advance(1500);
  poll.boost();  // fast until 3.5 s from the start
  EXPECT_EQ(scheduler.pendingCount(), 1u);
  const int before = ticks;
  scheduler.advance(2000);
  EXPECT_GE(ticks - before, 19);
  EXPECT_DOUBLE_EQ(poll.interval(), 0.1);
  scheduler.advance(200);
  EXPECT_DOUBLE_EQ(poll.interval(), 1.0);
}

}  // namespace
