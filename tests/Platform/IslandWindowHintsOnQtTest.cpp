#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegion>
#include <QWindow>
#include <cstdio>
#include <iostream>
#include <string>

#include "Platform/IslandWindowHints.h"
#include "Platform/XcbConnection.h"
#include "Harness/EventLoopWait.h"
#include "Harness/XvfbBench.h"

namespace {

// This test runs its own program a second time on the bench's display with Qt's xcb
// platform (the tests' own process is offscreen); that run shows the window and waits.
constexpr char kChildVariable[] = "TAMBERLYN_HINTS_ON_QT_CHILD";

void runChild() {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QWindow window;
  window.setGeometry(100, 0, 200, 100);
  IslandWindowHints::apply(&window);
  IslandWindowHints::setInputRegion(&window, QRegion(50, 0, 100, 40));
  window.show();
  // Let Qt map the window, then report it and stay until the parent closes our input.
  waitUntil([&] { return window.isExposed(); }, 20000);
  QCoreApplication::processEvents();
  std::cout << "READY " << window.winId() << std::endl;
  std::string line;
  std::getline(std::cin, line);
}

TEST(IslandWindowHintsOnQt, MarksAndShapesAQtWindowInDevicePixels) {
  if (qEnvironmentVariableIsSet(kChildVariable)) return runChild();
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  BenchWindow below(bench, {0, 0, 800, 400}, Qt::darkGray);

  QProcess child;
  QProcessEnvironment environment = bench.environment();
  environment.insert(kChildVariable, "1");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  // Logical coordinates are twice the device pixels.
  environment.insert("QT_SCALE_FACTOR", "2");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=IslandWindowHintsOnQt.MarksAndShapesAQtWindowInDevicePixels"});
  QByteArray output;
  ASSERT_TRUE(waitUntil(
      [&] {
        output += child.readAllStandardOutput();
        return output.contains("READY ") && output.endsWith('\n');
      },
      60000))
      << output.toStdString();
  const uint32_t window = output.mid(output.indexOf("READY ") + 6).trimmed().toUInt();
  ASSERT_NE(window, 0u);

  XcbConnection x(bench.display());
  xcb_connection_t* c = x.get();
  xcb_get_property_reply_t* type = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
      nullptr);
  ASSERT_TRUE(type && xcb_get_property_value_length(type) >= 4);
  // Qt's own types for a frameless tool window may follow; ours comes first.
  EXPECT_EQ(static_cast<const uint32_t*>(xcb_get_property_value(type))[0],
            x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
  free(type);
  EXPECT_EQ(bench.windowGeometry(window), QRect(200, 0, 400, 200));

  // The region (50, 0, 100, 40) is (100, 0, 200, 80) in device pixels of the window.
  ASSERT_TRUE(bench.click({200 + 150, 40}));  // inside: the island takes it
  ASSERT_TRUE(bench.click({200 + 20, 150}));  // on the window, outside the region
  ASSERT_TRUE(below.waitForPresses(1));
  EXPECT_EQ(below.presses().size(), 1);
  EXPECT_EQ(below.presses()[0].rootPosition, QPoint(220, 150));

  child.closeWriteChannel();
  EXPECT_TRUE(child.waitForFinished(30000));
  EXPECT_EQ(child.exitCode(), 0);
}

}  // namespace
