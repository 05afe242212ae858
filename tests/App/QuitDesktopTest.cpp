// The real application ends by itself however it is asked to quit, with album artwork shown: a
// real MPRIS player (mpv) on a private session bus, a StatusNotifier tray for the menu's Quit,
// on a private X server. How long quitting takes is measured by `make bench`.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>

#include "App/TrayWatcher.h"
#include "Media/MpvPlayer.h"
#include "Harness/HomeDesktop.h"

namespace {

enum class Way { sigterm, sigint, menu };

class QuitDesktop : public HomeDesktop, public ::testing::WithParamInterface<Way> {};

TEST_P(QuitDesktop, EndsAfterArtworkWasShown) {
  if (!MpvPlayer::isInstalled()) GTEST_SKIP() << "mpv, mpv-mpris or playerctl is missing";
  PrivateBus bus;
  MOCK_OR_SKIP(bus);
  MpvPlayer mpv(bus);
  ASSERT_TRUE(mpv.start()) << mpv.startFailure();
  TrayWatcher tray(bus);
  ASSERT_TRUE(tray.start());
  startApplication(bus);
  if (HasFatalFailure()) return;

  // The Home tab's now-playing card shows the red cover, loaded by the views' image reader.
  ASSERT_TRUE(openHome()) << keep("quit-home");
  ASSERT_TRUE(waitUntil([&] { return count(kOpenArea, MpvPlayer::kFirstCover, 30) > 100; },
                        kWait))
      << keep("quit-artwork");

  QElapsedTimer timer;
  switch (GetParam()) {
    case Way::sigterm:
    case Way::sigint:
      timer.start();
      ASSERT_EQ(::kill(pid_t(bench.applicationPid()), GetParam() == Way::sigterm ? SIGTERM : SIGINT),
                0);
      break;
    case Way::menu: {
      QString item;
      ASSERT_TRUE(waitUntil(
          [&] {
            item = tray.registeredItem();
            return !item.isEmpty();
          },
          kWait));
      ASSERT_TRUE(bench.movePointer({900, 500}));
      ASSERT_TRUE(tray.activate(item, 900, 500));
      QRect menu;
      ASSERT_TRUE(waitUntil(
          [&] {
            for (uint32_t window : bench.windows("[Tt]amberlyn")) {
              const QRect frame = bench.windowGeometry(window);
              if (frame.height() > 100 && frame.contains(QPoint(905, 505))) menu = frame;
            }
            return !menu.isNull();
          },
          kWait))
          << keep("quit-menu");
      // "Quit Tamberlyn" is the last row.
      timer.start();
      ASSERT_TRUE(bench.click({menu.center().x(), menu.bottom() - 12}));
      break;
    }
  }
  // The fault held the process for good. Its own deadline may end it on a busy machine, where
  // the orderly way takes longer: which way it ended is recorded.
  EXPECT_TRUE(waitForQuit(timer).ended) << bench.applicationOutput().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitDesktop,
                         ::testing::Values(Way::sigterm, Way::sigint, Way::menu),
                         [](const auto& info) {
                           switch (info.param) {
                             case Way::sigterm: return std::string("Sigterm");
                             case Way::sigint: return std::string("Sigint");
                             case Way::menu: return std::string("MenuQuit");
                           }
                           return std::string();
                         });

}  // namespace
