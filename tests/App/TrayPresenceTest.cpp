// The status notifier watcher as the application finds it at its start: answering promptly
// while the main thread is busy, or hung.
#include <gtest/gtest.h>

#include <QThread>
#include <memory>

#include "App/TrayWatcher.h"
#include "Harness/LogCapture.h"
#include "Platform/TrayPresence.h"

namespace {

bool toldSlow(const LogCapture& log) {
  return log.lines().join(u'\n').contains(QLatin1String("answers slowly or not at all"));
}

// The main thread is busy for a second right after asking, as it is while the application
// starts; the watcher has answered within milliseconds all the same, and counts at once.
TEST(TrayPresence, APromptWatcherCountsThoughTheMainThreadIsBusy) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  TrayWatcher watcher(bus);
  ASSERT_TRUE(watcher.start());
  LogCapture log;
  TrayPresence tray(bus.connection("tray"));
  QThread::msleep(1000);
  ASSERT_TRUE(waitUntil([&] { return tray.isPresent(); }, 30000));
  EXPECT_FALSE(toldSlow(log)) << log.lines().join(u'\n').toStdString();
}

// A hung watcher gets no icon, which would have Qt wait for it on the main thread; nothing
// waits for it, and a presence that goes away while its question is out leaves nothing behind.
TEST(TrayPresence, AHungWatcherCountsAsNoTrayAndHoldsNothing) {
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  TrayWatcher watcher(bus);
  ASSERT_TRUE(watcher.start());
  SystemBus::HungService hung(bus.connection("hang"), TrayWatcher::kService);
  ASSERT_TRUE(hung.hang());
  LogCapture log;
  TrayPresence tray(bus.connection("tray"));
  auto gone = std::make_unique<TrayPresence>(bus.connection("gone"));
  gone.reset();
  EXPECT_FALSE(tray.isPresent());
  ASSERT_TRUE(waitUntil([&] { return toldSlow(log); }, 30000));
  EXPECT_FALSE(tray.isPresent());

  // Going on, it is asked again and counts.
  ASSERT_TRUE(hung.resume());
  EXPECT_TRUE(waitUntil([&] { return tray.isPresent(); }, 30000));
}

}  // namespace
