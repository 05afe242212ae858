/*
 * Checks the state model behind the island: its sizes, radii, tabs and change signals. A fixture
 * gives its tests a fresh closed model, while the parameterized suites build their own model or
 * call a static function, with one row per case. Signal tests attach a QSignalSpy after any setup,
 * so its count covers only the steps that follow. Expected values are written out as literals, so
 * changing a default size or radius in the model means changing them here too.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <ostream>

#include "Notch/NotchViewModel.h"
#include "NotchFakes.h"

namespace {

class NotchViewModelTest : public ::testing::Test {
 protected:
  // Built anew for each test, so no state carries over. The 200 passed here and the 32 passed to
  // makeScreen come back as the 200 × 32 notch size.
  NotchViewModel model{makeScreen(7, QRectF(0, 0, 1440, 900), 32), 200};
};

TEST_F(NotchViewModelTest, StartsClosedOnHomeAtTheNotchSize) {
  EXPECT_EQ(model.screenID(), 7u);
  EXPECT_EQ(model.notchSize(), QSizeF(200, 32));
  EXPECT_EQ(model.closedSize(), QSizeF(200, 32));
  EXPECT_FALSE(model.hasPhysicalNotch());
  EXPECT_FALSE(model.isOpen());
  EXPECT_EQ(model.tab(), NotchTab::home);
  EXPECT_EQ(model.tabName(), "home");
  // The primary tab is optional and starts unset, in which case its name reads as an empty string.
  EXPECT_FALSE(model.primaryTab());
  EXPECT_EQ(model.primaryTabName(), "");
  EXPECT_EQ(model.targetSize(), QSizeF(200, 32));
}

// With nothing measured yet, each tab falls back to a default: home is 186 tall, the other two
// 160. The overload taking a tab name must agree with the enum one.
TEST_F(NotchViewModelTest, OpenSizesDefaultPerTab) {
  EXPECT_EQ(model.openSize(NotchTab::home), QSizeF(668, 186));
  EXPECT_EQ(model.openSize(NotchTab::agents), QSizeF(668, 160));
  EXPECT_EQ(model.openSize(NotchTab::shelf), QSizeF(668, 160));
  EXPECT_EQ(model.openSize(QStringLiteral("agents")), QSizeF(668, 160));
}

// One second measurement, with whether it should replace the first. The name also becomes part of
// the test name, so it must be unique and hold only letters, digits and underscores, hence 0_6 for
// 0.6.
struct ToleranceCase {
  const char* name;
  QSizeF next;
  bool stored;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Failures then show the case name instead of raw bytes.
void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

class OpenSizeTolerance : public ::testing::TestWithParam<ToleranceCase> {};

// A stored size of 668 × 230 is replaced only by a measurement that differs by more than
// half a point in some dimension.
TEST_P(OpenSizeTolerance, IgnoresHalfPointChanges) {
  NotchViewModel model(makeScreen(1, QRectF(0, 0, 1440, 900)), 200);
  // The first measurement goes in before the spy exists, so the count below reflects only the
  // second one.
  model.setOpenSize(QSizeF(668, 230), NotchTab::agents);
  QSignalSpy sizes(&model, &NotchViewModel::openSizesChanged);
  model.setOpenSize(GetParam().next, NotchTab::agents);
  EXPECT_EQ(sizes.count(), GetParam().stored ? 1 : 0);
  EXPECT_EQ(model.openSize(NotchTab::agents),
            GetParam().stored ? GetParam().next : QSizeF(668, 230));
}

// The limit is strict: 668.5 × 230.5 is off by exactly 0.5 both ways and is ignored, while 0.6 in
// one dimension, larger or smaller, is enough. Halves are exact in binary, so the boundary case
// does not depend on rounding.
INSTANTIATE_TEST_SUITE_P(Sizes, OpenSizeTolerance,
                         ::testing::Values(ToleranceCase{"same", {668, 230}, false},
                                           ToleranceCase{"halfPointBoth", {668.5, 230.5}, false},
                                           ToleranceCase{"fractionHigher", {668, 230.4}, false},
                                           ToleranceCase{"widerBy0_6", {668.6, 230}, true},
                                           ToleranceCase{"lowerBy0_6", {668, 229.4}, true},
                                           ToleranceCase{"muchTaller", {668, 300}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tolerance applies between measurements, not against the default: 186.2 is only 0.2 from 186,
// yet it is stored and signalled.
TEST_F(NotchViewModelTest, FirstOpenSizeIsAlwaysStored) {
  QSignalSpy sizes(&model, &NotchViewModel::openSizesChanged);
  model.setOpenSize(QSizeF(668, 186.2), NotchTab::home);  // near the default, but measured
  EXPECT_EQ(sizes.count(), 1);
  EXPECT_EQ(model.openSizes().count(NotchTab::home), 1u);
  // An unknown tab name stores nothing and emits nothing, so the count stays at 1.
  model.setOpenSize(QSizeF(600, 100), QStringLiteral("nonsense"));
  EXPECT_EQ(sizes.count(), 1);
}

// The target is the closed size while closed, whatever was measured for the open island.
TEST_F(NotchViewModelTest, TargetSizeFollowsTheState) {
  model.setOpenSize(QSizeF(668, 230), NotchTab::home);
  EXPECT_EQ(model.targetSize(), QSizeF(200, 32));
  QSignalSpy target(&model, &NotchViewModel::targetSizeChanged);
  // Three changes of target follow: opening goes from 200 × 32 to 668 × 230, the agents tab falls
  // back to 668 × 160, and its new measurement gives 668 × 260.
  model.setOpen(true);
  EXPECT_EQ(model.targetSize(), QSizeF(668, 230));
  model.setTab(NotchTab::agents);
  EXPECT_EQ(model.targetSize(), QSizeF(668, 160));
  model.setOpenSize(QSizeF(668, 260), NotchTab::agents);
  EXPECT_EQ(model.targetSize(), QSizeF(668, 260));
  EXPECT_EQ(target.count(), 3);
  // A change that leaves the target where it is says nothing.
  model.setClosedSize(QSizeF(288, 32));
  // The shelf is not the current tab, so its size cannot move the target.
  model.setOpenSize(QSizeF(668, 500), NotchTab::shelf);
  EXPECT_EQ(target.count(), 3);
}

// Every property notifies once per real change and never for an equal value.
TEST_F(NotchViewModelTest, NotifiesOnlyOnChange) {
  QSignalSpy open(&model, &NotchViewModel::isOpenChanged);
  QSignalSpy hovering(&model, &NotchViewModel::isHoveringChanged);
  QSignalSpy tab(&model, &NotchViewModel::tabChanged);
  QSignalSpy automatic(&model, &NotchViewModel::openedAutomaticallyChanged);
  QSignalSpy primary(&model, &NotchViewModel::primaryTabChanged);
  QSignalSpy secondaries(&model, &NotchViewModel::secondariesChanged);
  QSignalSpy notch(&model, &NotchViewModel::notchSizeChanged);
  QSignalSpy drop(&model, &NotchViewModel::isDropTargetedChanged);
  // The first pass changes every value from its initial state; the second repeats the same values
  // and must add no signal.
  for (int i = 0; i < 2; ++i) {
    model.setOpen(true);
    model.setHovering(true);
    model.setTab(NotchTab::shelf);
    model.setOpenedAutomatically(true);
    model.setPrimaryTab(NotchTab::agents);
    model.setSecondaries({"music"});
    model.setNotchSize(QSizeF(180, 30));
    model.setDropTargeted(true);
  }
  for (QSignalSpy* spy :
       {&open, &hovering, &tab, &automatic, &primary, &secondaries, &notch, &drop}) {
    EXPECT_EQ(spy->count(), 1);
  }
  // Clearing the optional counts as a real change too, taking the count from 1 to 2.
  model.setPrimaryTab(std::nullopt);
  EXPECT_EQ(primary.count(), 2);
}

struct ModelRadiiCase {
  const char* name;
  bool open, hovering;
  double top, bottom;
};
void PrintTo(const ModelRadiiCase& c, std::ostream* os) { *os << c.name; }

class IslandRadii : public ::testing::TestWithParam<ModelRadiiCase> {};

TEST_P(IslandRadii, FollowTheForm) {
  NotchViewModel model(makeScreen(1, QRectF(0, 0, 1440, 900)), 200);
  model.setOpen(GetParam().open);
  model.setHovering(GetParam().hovering);
  EXPECT_EQ(model.topRadius(), GetParam().top);
  EXPECT_EQ(model.bottomRadius(), GetParam().bottom);
}

// Hovering while closed rounds only the bottom corners further, from 10 to 13; opening changes
// both radii.
INSTANTIATE_TEST_SUITE_P(Forms, IslandRadii,
                         ::testing::Values(ModelRadiiCase{"closed", false, false, 6, 10},
                                           ModelRadiiCase{"hovering", false, true, 6, 13},
                                           ModelRadiiCase{"open", true, false, 14, 36}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClosedSizeCase {
  const char* name;
  double wing;
  bool hovering;
  QSizeF expected;
};
void PrintTo(const ClosedSizeCase& c, std::ostream* os) { *os << c.name; }

class ClosedSize : public ::testing::TestWithParam<ClosedSizeCase> {};

// With a 200 × 32 notch.
TEST_P(ClosedSize, GrowsByTheWingsAndTheHover) {
  EXPECT_EQ(NotchViewModel::closedSizeFor(QSizeF(200, 32), GetParam().wing, GetParam().hovering),
            GetParam().expected);
}

// A wing counts on both sides with 4 extra each: 200 + 2 × (40 + 4) = 288, and 200 + 2 × (118 + 4)
// = 444. With no wing the extra is absent too. Hovering adds 18 to the width and 5 to the height.
INSTANTIATE_TEST_SUITE_P(Contents, ClosedSize,
                         ::testing::Values(ClosedSizeCase{"empty", 0, false, {200, 32}},
                                           ClosedSizeCase{"music", 40, false, {288, 32}},
                                           ClosedSizeCase{"volume", 118, false, {444, 32}},
                                           ClosedSizeCase{"emptyHovering", 0, true, {218, 37}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
