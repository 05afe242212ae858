/*
 * Checks which window server calls LockScreenSpace makes and in what order, when it retries a
 * failed creation, and what it leaves alone when functions are lacking. FakeSpaces turns each call
 * into a line of text, so comparing the list also checks the order. The space takes ownership of
 * the fake, so each test takes a reference before the move and may use it only while the space
 * lives.
 */
#include <gtest/gtest.h>

#include <QWindow>
#include <set>

#include "LockScreen/LockScreenSpace.h"

namespace {

using Function = WindowServerSpaces::Function;

// A window server that records every call; functions can be taken away, and space creation
// can be made to fail a number of times.
class FakeSpaces : public WindowServerSpaces {
 public:
  bool has(Function function) const override { return !missing.count(function); }
  int32_t mainConnectionID() override { return 77; }
  uint64_t spaceCreate(int32_t connection, int32_t type, int32_t options) override {
    calls.push_back("create " + std::to_string(connection) + " " + std::to_string(type) + " " +
                    std::to_string(options));
    // Zero stands for failure. The count drops on every call: with failCreates at 1 the first call
    // returns 0, and later ones return 9001 as the count goes below zero.
    return failCreates-- > 0 ? 0 : 9001;
  }
  void spaceSetAbsoluteLevel(int32_t, uint64_t space, int32_t level) override {
    calls.push_back("level " + std::to_string(space) + " " + std::to_string(level));
  }
  void showSpaces(int32_t, const std::vector<uint64_t>& spaces) override {
    calls.push_back("show " + std::to_string(spaces.size()) + " " + std::to_string(spaces[0]));
  }
  void addWindowsAndRemoveFromSpaces(int32_t connection, uint64_t space,
                                     const std::vector<uint64_t>& windows,
                                     int32_t options) override {
    // Reads as connection, space, number of windows, first window, options: "add 77 9001 1:2 7"
    // adds the single window 2. The list must not be empty, as its first entry is read.
    calls.push_back("add " + std::to_string(connection) + " " + std::to_string(space) + " " +
                    std::to_string(windows.size()) + ":" + std::to_string(windows[0]) + " " +
                    std::to_string(options));
  }
  void removeWindowsFromSpaces(int32_t, const std::vector<uint64_t>& windows,
                               const std::vector<uint64_t>& spaces) override {
    calls.push_back("remove " + std::to_string(windows[0]) + " " + std::to_string(spaces[0]));
  }
  void allowWithoutLogin(uint64_t window) override {
    calls.push_back("unlocked " + std::to_string(window));
  }

  std::set<Function> missing;
  int failCreates = 0;
  std::vector<std::string> calls;
};

TEST(LockScreenSpaceTest, LinuxHasNoSpaceAboveTheLocker) {
  LockScreenSpace& space = LockScreenSpace::shared();
  EXPECT_EQ(&space, &LockScreenSpace::shared());
  EXPECT_EQ(space.handle(), nullptr);
  EXPECT_FALSE(space.isAvailable());
  EXPECT_FALSE(space.ensureSpace());

  QWindow window;
  // Asking a QWindow for its winId() would create the native window, so the null handle checked
  // below shows that neither call did.
  space.attach(&window);
  space.detach(&window);
  EXPECT_EQ(window.handle(), nullptr);  // left as it was, not even made native
  EXPECT_EQ(space.space(), 0u);
}

TEST(LockScreenSpaceTest, OneSpaceServesEveryPanel) {
  auto owned = std::make_unique<FakeSpaces>();
  FakeSpaces& fake = *owned;
  LockScreenSpace space(std::move(owned));
  EXPECT_TRUE(space.isAvailable());
  space.detach(uint64_t(5));  // no space yet: nothing to take out
  for (uint64_t window : {1, 2, 3}) space.attach(window);
  space.detach(uint64_t(2));
  // Creation, level and show appear once, caused by the first attach. Windows 2 and 3 add only
  // their own pair, and each window is allowed without login before it is added to the space.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"create 77 1 0", "level 9001 400", "show 1 9001",
                                                  "unlocked 1", "add 77 9001 1:1 7", "unlocked 2",
                                                  "add 77 9001 1:2 7", "unlocked 3",
                                                  "add 77 9001 1:3 7", "remove 2 9001"}));
}

TEST(LockScreenSpaceTest, AFailedCreationIsTriedAgainLater) {
  auto owned = std::make_unique<FakeSpaces>();
  FakeSpaces& fake = *owned;
  fake.failCreates = 1;
  LockScreenSpace space(std::move(owned));
  space.attach(uint64_t(1));
  EXPECT_EQ(space.space(), 0u);
  // After the failure nothing else may follow: no level, show or add call with a space id of 0.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"create 77 1 0"});
  space.attach(uint64_t(1));
  EXPECT_EQ(space.space(), 9001u);
  EXPECT_EQ(fake.calls.back(), "add 77 9001 1:1 7");
}

TEST(LockScreenSpaceTest, MissingFunctionsLeaveWindowsWhereTheyAre) {
  for (Function function :
       {Function::spaceSetAbsoluteLevel, Function::addWindowsAndRemoveFromSpaces}) {
    auto owned = std::make_unique<FakeSpaces>();
    FakeSpaces& fake = *owned;
    fake.missing = {function};
    LockScreenSpace space(std::move(owned));
    space.attach(uint64_t(1));
    for (const std::string& call : fake.calls) {
      // With position 0, rfind can match only at the start of the text, which makes this a prefix
      // test. Other calls, such as a creation, are not ruled out here.
      EXPECT_EQ(call.rfind("add", 0), std::string::npos) << call;
      EXPECT_EQ(call.rfind("unlocked", 0), std::string::npos) << call;
    }
  }
}

}  // namespace
