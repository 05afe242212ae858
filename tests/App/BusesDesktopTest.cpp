// The real application and its D-Bus buses going wrong: the session bus ends while the
// calendar store is in use on it, and a session or system bus takes connections at the start
// and never answers (its daemon stopped). Either way the application goes on: it keeps
// serving the agents' socket, and a bus that does not answer never holds its island back.
#include <gtest/gtest.h>
#include <signal.h>

#include <QTest>

#include "Harness/EdsBench.h"
#include "Harness/HomeDesktop.h"
#include "Harness/ServingProbe.h"

namespace {

const QColor kCalendarRed(255, 59, 48);

class BusesDesktop : public HomeDesktop {
 protected:
  std::string socketPath() const {
    return (bench.applicationSupportDir() + "/zizodu.sock").toStdString();
  }
};

TEST_F(BusesDesktop, KeepsServingWhenTheSessionBusEnds) {
  // A meeting in 4 minutes: the closed island shows it once the store has been read.
  const QDateTime now = QDateTime::currentDateTime();
  EdsBench::addCalendar("work", QColor(255, 0, 255),
                        Ics::event("standup", "Standup", now.addSecs(4 * 60), 15));
  EdsBench eds;
  EDS_BENCH_OR_SKIP(eds);
  startApplication(eds.bus());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return count(QRect(480, 0, 140, 30), kCalendarRed) >= 8; }, kWait))
      << keep("buses-calendar");

  ASSERT_TRUE(eds.bus().signalDaemon(SIGKILL));
  ASSERT_TRUE(waitUntil(
      [&] {
        return !bench.isApplicationRunning() ||
               bench.applicationOutput().contains("the session bus went away");
      },
      kWait));
  // Some time for whatever else would follow the bus out.
  QTest::qWait(3000);
  ASSERT_TRUE(bench.isApplicationRunning())
      << "ended with " << bench.applicationExitCode() << ": " << keep("buses-gone");
  EXPECT_GE(ServingProbe::roundTripMs(socketPath()), 0) << keep("buses-gone");
  EXPECT_GE(count(QRect(480, 0, 140, 30), Qt::black), 100) << keep("buses-gone");

  const Quitting quitting = quitBySignal();
  EXPECT_TRUE(quitting.ended) << bench.applicationOutput().toStdString();
}

// Which of the two buses is held; the other one is a bus that answers.
struct HeldBus {
  const char* label;
  const char* name;
  const char* variable;
};

class HeldBusDesktop : public BusesDesktop, public ::testing::WithParamInterface<HeldBus> {};

TEST_P(HeldBusDesktop, TheIslandAndTheSocketComeUpAndTheLogSaysSo) {
  PrivateBus live;
  PRIVATE_BUS_OR_SKIP(live);
  PrivateBus held;
  PRIVATE_BUS_OR_SKIP(held);
  ASSERT_TRUE(held.signalDaemon(SIGSTOP));

  QProcessEnvironment environment;
  environment.insert(GetParam().variable, held.address());
  // startApplication waits (kWait) for the island to be drawn and the agents' socket to open;
  // before, both waited on the held bus for good.
  startApplication(live, {}, environment);
  if (HasFatalFailure()) return;
  EXPECT_GE(ServingProbe::roundTripMs(socketPath()), 0) << keep("buses-held");
  const QString logged = QStringLiteral("the %1 bus at %2 does not answer; going on without it")
                             .arg(QLatin1String(GetParam().name), held.address());
  EXPECT_TRUE(bench.applicationOutput().contains(logged)) << keep("buses-held");
  EXPECT_TRUE(sendThroughBridge(
      R"({"hook_event_name":"SessionStart","session_id":"held-bus","cwd":"/tmp"})"));

  held.signalDaemon(SIGCONT);
  const Quitting quitting = quitBySignal();
  EXPECT_TRUE(quitting.ended) << bench.applicationOutput().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Buses, HeldBusDesktop,
    ::testing::Values(HeldBus{"SessionBus", "session", "DBUS_SESSION_BUS_ADDRESS"},
                      HeldBus{"SystemBus", "system", "DBUS_SYSTEM_BUS_ADDRESS"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
