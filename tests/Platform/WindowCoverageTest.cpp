// Whether a window is covered, on a private X server with and without a compositing manager.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <optional>
#include <vector>

#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"
#include "Platform/WindowCoverage.h"
#include "Platform/XcbConnection.h"

namespace {

const QRect kIsland(300, 0, 200, 40);

// A window with an alpha channel (32 bits deep) on a connection of its own, mapped at once;
// `fullscreen` marks it full-screen first. Invalid when the server offers no such visual.
class SeeThroughWindow {
 public:
  SeeThroughWindow(const XvfbBench& bench, const QRect& geometry, bool fullscreen)
      : connection_(bench.display()) {
    xcb_connection_t* c = connection_.get();
    if (!c) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_visualid_t visual = 0;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !visual;
         xcb_depth_next(&depths)) {
      if (depths.data->depth != 32) continue;
      auto visuals = xcb_depth_visuals_iterator(depths.data);
      if (visuals.rem) visual = visuals.data->visual_id;
    }
    if (!visual) return;
    const xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, connection_.root(), visual);
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {0, 0, colormap};
    xcb_create_window(c, 32, window_, connection_.root(), int16_t(geometry.x()),
                      int16_t(geometry.y()), uint16_t(geometry.width()),
                      uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    if (fullscreen) {
      const xcb_atom_t state = connection_.atom("_NET_WM_STATE_FULLSCREEN");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, connection_.atom("_NET_WM_STATE"),
                          XCB_ATOM_ATOM, 32, 1, &state);
    }
    xcb_map_window(c, window_);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // waits for the map
  }

  bool isValid() const { return window_ != 0; }

 private:
  XcbConnection connection_;
  xcb_window_t window_ = 0;
};

// A window mapped above and containing ours covers it, with or without a compositor (which
// makes the server call every window unobscured); raised again, ours is uncovered.
TEST(WindowCoverage, AWindowAboveThatContainsItCoversIt) {
  for (const bool compositor : {false, true}) {
    SCOPED_TRACE(compositor ? "compositor" : "no compositor");
    XvfbBench bench({.compositor = compositor});
    XVFB_BENCH_OR_SKIP(bench);
    BenchWindow island(bench, kIsland, Qt::black);
    island.sync();
    WindowCoverage coverage(bench.display(), island.window(), nullptr);
    ASSERT_TRUE(coverage.isActive());
    QSignalSpy changes(&coverage, &WindowCoverage::coveredChanged);

    // A window over a part of it only never covers it.
    BenchWindow part(bench, QRect(250, 0, 100, 40), Qt::blue);
    part.sync();
    auto whole = std::make_unique<BenchWindow>(bench, QRect(0, 0, 800, 600), Qt::red);
    ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));

    island.raise();
    ASSERT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
    part.raise();
    whole->raise();
    ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));
    whole.reset();
    ASSERT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
    EXPECT_EQ(changes.count(), 4);
  }
}

// An overlay with an alpha channel may let the island show through and does not cover it;
// a full-screen one does.
TEST(WindowCoverage, ASeeThroughWindowCoversItOnlyWhenFullScreen) {
  XvfbBench bench({.compositor = true});
  XVFB_BENCH_OR_SKIP(bench);
  BenchWindow island(bench, kIsland, Qt::black);
  island.sync();
  WindowCoverage coverage(bench.display(), island.window(), nullptr);
  SeeThroughWindow overlay(bench, QRect(0, 0, 800, 600), /*fullscreen=*/false);
  if (!overlay.isValid()) GTEST_SKIP() << "the X server has no 32-bit visual";
  auto fullscreen = std::make_unique<SeeThroughWindow>(bench, QRect(0, 0, 800, 600), true);
  ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));
  fullscreen.reset();
  ASSERT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
}

// Under many windows that do not cover it, a window that does is found wherever it lies among
// them; with none, the island is not covered.
TEST(WindowCoverage, FindsACoverAnywhereUnderManyWindows) {
  constexpr int kWindows = 150;
  struct Case {
    const char* name;
    std::optional<int> coverAfter;  // windows mapped before the cover; none: no cover
  };
  const Case cases[] = {{"right above the island", 0},
                        {"among the windows", kWindows / 2},
                        {"on top", kWindows},
                        {"no cover", std::nullopt}};
  XvfbBench bench({.compositor = true});
  XVFB_BENCH_OR_SKIP(bench);
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    BenchWindow island(bench, kIsland, Qt::black);
    island.sync();
    WindowCoverage coverage(bench.display(), island.window(), nullptr);
    std::vector<std::unique_ptr<BenchWindow>> windows;
    std::unique_ptr<BenchWindow> cover;
    for (int i = 0; i <= kWindows; ++i) {
      if (item.coverAfter == i) {
        cover = std::make_unique<BenchWindow>(bench, QRect(0, 0, 800, 600), Qt::red);
      }
      if (i == kWindows) break;
      // Each over a part of the island only.
      windows.push_back(std::make_unique<BenchWindow>(bench, QRect(250 + i, 0, 100, 40), Qt::blue));
    }
    windows.back()->sync();
    if (cover) {
      EXPECT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));
    } else {
      // Covered for a moment from the top; once that goes, nothing else covers it.
      cover = std::make_unique<BenchWindow>(bench, QRect(0, 0, 800, 600), Qt::red);
      ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));
      cover.reset();
      EXPECT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
    }
  }
}

// Without a compositor the server knows what is seen: two windows that each cover half of it
// hide it as much as one.
TEST(WindowCoverage, WithoutACompositorTheServerTellsWhenItIsHidden) {
  XvfbBench bench({.compositor = false});
  XVFB_BENCH_OR_SKIP(bench);
  BenchWindow island(bench, kIsland, Qt::black);
  island.sync();
  WindowCoverage coverage(bench.display(), island.window(), nullptr);
  BenchWindow left(bench, QRect(280, 0, 120, 60), Qt::blue);
  left.sync();
  auto right = std::make_unique<BenchWindow>(bench, QRect(400, 0, 120, 60), Qt::red);
  ASSERT_TRUE(waitUntil([&] { return coverage.isCovered(); }, 20000));
  right.reset();
  ASSERT_TRUE(waitUntil([&] { return !coverage.isCovered(); }, 20000));
}

}  // namespace
