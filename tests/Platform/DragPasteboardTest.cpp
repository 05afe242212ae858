#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Platform/DragPasteboard.h"
#include "Platform/XcbConnection.h"
#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"

namespace {

// Plays a drag source: a window of its own that takes the XdndSelection.
class DragSource {
 public:
  explicit DragSource(const XvfbBench& bench) : connection_(bench.display()) {
    xcb_connection_t* c = connection_.get();
    window_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(c);
  }

  void listTypes(std::initializer_list<const char*> types) {
    std::vector<xcb_atom_t> atoms;
    for (const char* type : types) atoms.push_back(connection_.atom(type));
    xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, window_,
                        connection_.atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  }

  void takeSelection(xcb_timestamp_t time = XCB_CURRENT_TIME) {
    xcb_set_selection_owner(connection_.get(), window_, connection_.atom("XdndSelection"), time);
    xcb_flush(connection_.get());
  }

  // The server's time now, read from the notice of a property change on the window.
  xcb_timestamp_t serverTime() {
    xcb_connection_t* c = connection_.get();
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
      const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
      const xcb_timestamp_t time =
          property ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
      free(event);
      if (property) return time;
    }
    return 0;
  }

  void destroy() {
    xcb_destroy_window(connection_.get(), window_);
    xcb_flush(connection_.get());
  }

  XcbConnection& connection() { return connection_; }
  uint32_t window() const { return window_; }

 private:
  XcbConnection connection_;
  uint32_t window_ = 0;
};

TEST(DragPasteboard, CountsEachTakingOfTheDragSelectionAndReadsTheListedTypes) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  DragPasteboard pasteboard(bench.display(), nullptr);
  QSignalSpy changes(&pasteboard, &DragPasteboard::changeCountChanged);
  EXPECT_EQ(pasteboard.changeCount(), 0);
  EXPECT_TRUE(pasteboard.types().isEmpty());

  DragSource source(bench);
  source.listTypes({"text/uri-list", "text/plain", "x-special/gnome-copied-files", "image/png"});
  source.takeSelection();
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, 20000));
  EXPECT_EQ(pasteboard.types(), (QStringList{"text/uri-list", "text/plain",
                                             "x-special/gnome-copied-files", "image/png"}));

  // The next drag from the same source counts again and shows its own types.
  source.listTypes({"application/x-color", "text/x-moz-url", "application/octet-stream",
                    "chromium/x-renderer-taint"});
  source.takeSelection();
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 2; }, 20000));
  EXPECT_EQ(pasteboard.types().first(), "application/x-color");
  EXPECT_EQ(changes.count(), 2);

  // The source going away is no new data.
  source.destroy();
  EXPECT_TRUE(waitUntil([&] { return pasteboard.types().isEmpty(); }, 20000));
  EXPECT_EQ(pasteboard.changeCount(), 2);
}

// A source that starts its drag on a press takes the selection with the press's time: asked as
// of that press, the count is still the one before the drag.
TEST(DragPasteboard, CountsAsOfAServerTime) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  DragPasteboard pasteboard(bench.display(), nullptr);
  DragSource source(bench);
  source.takeSelection();
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, 20000));
  const xcb_timestamp_t press = source.serverTime();
  ASSERT_NE(press, 0u);
  source.takeSelection(press);
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 2; }, 20000));
  EXPECT_EQ(pasteboard.changeCountBefore(press), 1);
  EXPECT_EQ(pasteboard.changeCountBefore(press + 1), 2);
}

// Answers every question for the drag selection's targets with `offered`, `delay` after it
// came, from a thread, as the source's own event loop would while the island goes on.
class TargetsAnswerer {
 public:
  TargetsAnswerer(XcbConnection& x, std::vector<xcb_atom_t> offered, std::chrono::milliseconds delay)
      : thread_([this, &x, offered = std::move(offered), delay] {
          xcb_connection_t* c = x.get();
          const xcb_atom_t targets = x.atom("TARGETS");
          while (!stop_) {
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
              if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                std::this_thread::sleep_for(delay);
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = XCB_ATOM_NONE;
                if (request->target == targets) {
                  xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor,
                                      request->property, XCB_ATOM_ATOM, 32,
                                      static_cast<uint32_t>(offered.size()), offered.data());
                  notify.property = request->property;
                }
                xcb_send_event(c, 0, request->requestor, 0,
                               reinterpret_cast<const char*>(&notify));
                xcb_flush(c);
              }
              free(event);
            }
          }
        }) {}
  ~TargetsAnswerer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

TEST(DragPasteboard, AsksASourceWithoutATypeListForItsTargets) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  DragPasteboard pasteboard(bench.display(), nullptr);
  DragSource source(bench);
  XcbConnection& x = source.connection();
  source.takeSelection();
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, 20000));

  TargetsAnswerer answerer(x, {x.atom("TARGETS"), x.atom("image/png"), x.atom("UTF8_STRING")},
                           std::chrono::milliseconds(0));
  // The question goes out on the first call and its answer is taken as the event loop runs;
  // each call in between answers from what is known.
  QStringList types;
  waitUntil(
      [&] {
        types = pasteboard.types();
        return !types.isEmpty();
      },
      20000);
  EXPECT_EQ(types, (QStringList{"image/png", "UTF8_STRING"}));
}

TEST(DragPasteboard, TakesTheTargetsOfASlowSourceWhenTheyComeWithoutWaitingForThem) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  DragPasteboard pasteboard(bench.display(), nullptr);
  QSignalSpy arrived(&pasteboard, &DragPasteboard::typesArrived);
  DragSource source(bench);
  XcbConnection& x = source.connection();
  source.takeSelection();
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, 20000));

  // Far longer than the island may wait on anyone: the answer still counts when it comes.
  TargetsAnswerer answerer(x, {x.atom("text/uri-list")}, std::chrono::milliseconds(1500));
  EXPECT_TRUE(pasteboard.types().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return arrived.count() > 0; }, 20000));
  EXPECT_EQ(pasteboard.types(), QStringList{"text/uri-list"});

  // The next drag asks its own source; the earlier answer is not its.
  source.takeSelection();
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 2; }, 20000));
  EXPECT_TRUE(pasteboard.types().isEmpty());
}

TEST(DragPasteboard, DroppableContentIsFilesTextOrImages) {
  const std::pair<QStringList, bool> cases[] = {
      {{"text/uri-list"}, true},
      {{"application/x-qt-image", "text/plain;charset=utf-8"}, true},
      {{"UTF8_STRING"}, true},
      {{"STRING"}, true},
      {{"image/png"}, true},
      {{"image/tiff"}, true},
      {{"TEXT/URI-LIST"}, true},
      {{"image/jpeg", "application/x-color"}, false},
      {{"x-special/gnome-copied-files"}, false},
      {{"text/html"}, false},
      {{}, false},
  };
  for (const auto& [types, droppable] : cases) {
    EXPECT_EQ(DragPasteboard::offersDroppableContent(types), droppable)
        << types.join(',').toStdString();
  }
}

TEST(DragPasteboard, StaysEmptyOffX11) {
  DragPasteboard pasteboard;
  EXPECT_EQ(pasteboard.changeCount(), 0);
  EXPECT_TRUE(pasteboard.types().isEmpty());
}

}  // namespace
