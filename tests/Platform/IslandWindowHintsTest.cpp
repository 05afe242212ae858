/*
 * Puts the hints and shapes of IslandWindowHints on real windows of a private X server and looks
 * at what comes of them. Native requests go out on the window's own connection. Their effect is
 * then read back as window properties, as client messages caught at the root, as clicks that land
 * on one window or another, or as pixels of a screenshot. After each shape request the tests call
 * sync() before the bench clicks or grabs, so that the new shape is in force by then. The last
 * test needs no server: it calls the QWindow overloads where Qt does not run on X11.
 */
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QRegion>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "Platform/IslandWindowHints.h"
#include "Platform/XcbConnection.h"
#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"

namespace {

// Gives a property's 32-bit items as a list, at most 64 of them. A property that is absent, or
// stored in 8- or 16-bit items, gives an empty list, so callers assert the size before they index.
std::vector<uint32_t> property(XcbConnection& connection, uint32_t window, const char* name) {
  xcb_connection_t* c = connection.get();
  // WM_HINTS is one of the atoms the X protocol predefines, so it needs no lookup. Building a
  // std::string makes this compare the text and not two pointers.
  const xcb_atom_t atom =
      name == std::string("WM_HINTS") ? xcb_atom_t{XCB_ATOM_WM_HINTS} : connection.atom(name);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  std::vector<uint32_t> values;
  // An absent property still gets a reply, with format 0; a failed request gets none.
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The length is in bytes: 16 bytes are 4 values.
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  // The caller owns an xcb reply; free also takes the null of a failed request.
  free(reply);
  return values;
}

bool contains(const std::vector<uint32_t>& values, uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

class IslandWindowHintsTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the tests use the bench without
  // asking again.
  void SetUp() override { XVFB_BENCH_OR_SKIP(bench); }
  XvfbBench bench;
};

TEST_F(IslandWindowHintsTest, AsksTheWindowManagerForAnUnfocusedOverlayOnEveryWorkspace) {
  BenchWindow window(bench, {100, 0, 300, 200}, Qt::white);
  XcbConnection& x = window.connection();
  IslandWindowHints::Native::apply(x.get(), window.window(), false);
  // A second call (the controller re-applies after a screen change) adds nothing twice.
  IslandWindowHints::Native::apply(x.get(), window.window(), false);

  const std::vector<uint32_t> types = property(x, window.window(), "_NET_WM_WINDOW_TYPE");
  // Two calls and still one type: the property is replaced, not appended to.
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0], x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));

  const std::vector<uint32_t> states = property(x, window.window(), "_NET_WM_STATE");
  // Four entries that include four different states leave no room for a duplicate.
  EXPECT_EQ(states.size(), 4u);
  for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_TRUE(contains(states, x.atom(state))) << state;
  }
  // 0xFFFFFFFF is the desktop number that stands for all desktops.
  EXPECT_EQ(property(x, window.window(), "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});

  const std::vector<uint32_t> hints = property(x, window.window(), "WM_HINTS");
  ASSERT_GE(hints.size(), 2u);
  // The first word holds the flags, and bit 0 says that the input field in the second word counts.
  // Without it a window manager would ignore the 0 there.
  EXPECT_TRUE(hints[0] & 1) << "input hint given";
  EXPECT_EQ(hints[1], 0u) << "input false: never focused";

  const std::vector<uint32_t> motif = property(x, window.window(), "_MOTIF_WM_HINTS");
  // The five words are flags, functions, decorations, input mode and status; bit 4 of the
  // functions is moving.
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[2], 0u) << "no decorations";
  EXPECT_FALSE(motif[1] & 4) << "not movable";
}

TEST_F(IslandWindowHintsTest, AsksARunningWindowManagerThroughClientMessages) {
  BenchWindow window(bench, {0, 0, 100, 100}, Qt::white);
  // Play the window manager: whoever redirects the root's substructure gets the requests.
  XcbConnection manager(bench.display());
  xcb_connection_t* m = manager.get();
  const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  // The server grants this mask on the root to one client at a time. The checked request brings a
  // refusal back as an error, so the test stops here if a window manager already runs.
  xcb_generic_error_t* error = xcb_request_check(
      m, xcb_change_window_attributes_checked(m, manager.root(), XCB_CW_EVENT_MASK, &redirect));
  ASSERT_EQ(error, nullptr);
  std::vector<std::vector<uint32_t>> messages;
  manager.listen([&](const xcb_generic_event_t& event) {
    // The top bit marks an event that a client sent, as these are: 161 & 0x7f is 33, a client
    // message.
    if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    if (message.window != window.window()) return;
    messages.push_back(
        {message.type, message.data.data32[0], message.data.data32[1], message.data.data32[2]});
  });

  IslandWindowHints::Native::apply(window.connection().get(), window.window(), true);
  // One state message carries at most two states, so four states take two messages and the desktop
  // a third.
  ASSERT_TRUE(waitUntil([&] { return messages.size() >= 3; }, 20000));
  const uint32_t state = manager.atom("_NET_WM_STATE");
  const uint32_t kAdd = 1;
  // Atoms belong to the server and not to a connection, so those looked up by the manager match
  // those the window's connection sent.
  EXPECT_EQ(messages[0], (std::vector<uint32_t>{state, kAdd, manager.atom("_NET_WM_STATE_ABOVE"),
                                                manager.atom("_NET_WM_STATE_STICKY")}));
  EXPECT_EQ(messages[1],
            (std::vector<uint32_t>{state, kAdd, manager.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                   manager.atom("_NET_WM_STATE_SKIP_PAGER")}));
  EXPECT_EQ(messages[2][0], manager.atom("_NET_WM_DESKTOP"));
  EXPECT_EQ(messages[2][1], 0xFFFFFFFFu);
}

TEST_F(IslandWindowHintsTest, ClicksOutsideTheInputRegionReachTheWindowBelow) {
  BenchWindow below(bench, {0, 0, 600, 400}, Qt::darkGray);
  BenchWindow island(bench, {100, 0, 400, 300}, Qt::white);
  // The region counts from the window's corner. With the window at (100, 0) it covers x 200 to 399
  // and y 0 to 59 of the screen, which takes in (250, 30) but not (120, 200).
  IslandWindowHints::Native::setInputRegion(island.connection().get(), island.window(),
                                            QRegion(100, 0, 200, 60));
  island.sync();

  ASSERT_TRUE(bench.click({250, 30}));   // in the region
  ASSERT_TRUE(bench.click({120, 200}));  // on the island's window, outside the region
  ASSERT_TRUE(bench.click({550, 350}));  // beside the island's window
  ASSERT_TRUE(below.waitForPresses(2));
  ASSERT_TRUE(island.waitForPresses(1));
  EXPECT_EQ(island.presses().size(), 1);
  EXPECT_EQ(island.presses()[0].rootPosition, QPoint(250, 30));
  ASSERT_EQ(below.presses().size(), 2);
  EXPECT_EQ(below.presses()[0].rootPosition, QPoint(120, 200));
  EXPECT_EQ(below.presses()[1].rootPosition, QPoint(550, 350));

  // An empty region lets everything through.
  IslandWindowHints::Native::setInputRegion(island.connection().get(), island.window(), QRegion());
  island.sync();
  ASSERT_TRUE(bench.click({250, 30}));
  ASSERT_TRUE(below.waitForPresses(3));
  // The window below has its third press by now, so an unchanged count here means the click passed
  // through.
  EXPECT_EQ(island.presses().size(), 1);
}

TEST_F(IslandWindowHintsTest, VisibleShapeClipsTheDrawingAndAnEmptyShapeResetsIt) {
  BenchWindow island(bench, {100, 50, 300, 200}, Qt::red);
  XcbConnection& x = island.connection();
  // With the window at (100, 50) the shape covers x 100 to 199 and y 50 to 129 of the screen:
  // (150, 100) is inside, while (300, 200) is in the window but cut away.
  IslandWindowHints::Native::setVisibleShape(x.get(), island.window(), QRegion(0, 0, 100, 80));
  island.sync();
  QImage screen = bench.grabScreen();
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(screen.pixelColor(150, 100), QColor(Qt::red));
  EXPECT_EQ(screen.pixelColor(300, 200), QColor(Qt::black)) << "outside the shape: the root";

  // An empty region means the opposite of what it does for input: the whole window shows again.
  IslandWindowHints::Native::setVisibleShape(x.get(), island.window(), QRegion());
  island.sync();
  screen = bench.grabScreen();
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(screen.pixelColor(300, 200), QColor(Qt::red));
}

TEST(IslandWindowHints, DoNothingOffX11) {
  QWindow window;
  IslandWindowHints::apply(&window);
  IslandWindowHints::setInputRegion(&window, QRegion(0, 0, 10, 10));
  IslandWindowHints::setVisibleShape(&window, QRegion(0, 0, 10, 10));
  // A null window must be accepted; the call passes by returning.
  IslandWindowHints::apply(nullptr);
  EXPECT_FALSE(window.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

}  // namespace
