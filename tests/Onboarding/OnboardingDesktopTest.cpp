// The real application's first start on a private X server: the setup guide comes up, Return
// steps through it to the end and closes it, Claude Code's hooks are in its own settings file,
// and the next start does not show the guide again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"
#include "Harness/XvfbBench.h"

namespace {

constexpr int kWait = 60000;
const QString kGuideTitle = QStringLiteral("^Tamberlyn Setup$");

QString readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

TEST(OnboardingDesktop, FirstStartShowsTheGuideAndReturnStepsThroughIt) {
  XvfbBench bench;
  XVFB_BENCH_OR_SKIP(bench);
  TempDir home;
  TempDir config;
  const QString homePath = QString::fromStdString(home.path());
  // Claude Code counts as installed once its projects folder exists.
  ASSERT_TRUE(QDir().mkpath(homePath + "/.claude/projects"));
  QProcessEnvironment extra;
  extra.insert("HOME", homePath);
  extra.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
  extra.insert("SHELL", "/bin/sh");
  ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();

  const uint32_t guide =
      bench.waitForWindow(kGuideTitle, XvfbBench::WindowMatch::byName, true, kWait);
  ASSERT_NE(guide, 0u) << bench.applicationOutput().toStdString();
  const QRect frame = bench.windowGeometry(guide);
  EXPECT_EQ(frame.size(), QSize(620, 600));

  // The window takes the keyboard focus when it is brought forward.
  const QString id = QString::number(guide);
  ASSERT_TRUE(waitUntil(
      [&] {
        QString focused;
        return bench.xdotool({"getwindowfocus"}, &focused) && focused.trimmed() == id;
      },
      kWait))
      << bench.applicationOutput().toStdString();

  // Claude Code's hooks reach its own settings file.
  const QString settings = homePath + "/.claude/settings.json";
  ASSERT_TRUE(waitUntil([&] { return readFile(settings).contains("tamberlyn-bridge"); }, kWait))
      << bench.applicationOutput().toStdString();

  // Welcome, Agents, Limits, Permissions, Done: the fifth Return finishes the guide.
  const QImage welcome = bench.grabScreen();
  if (!qEnvironmentVariableIsEmpty("TAMBERLYN_SAVE_GRABS")) welcome.save("/tmp/guide-desktop.png");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(bench.key("Return"));
  ASSERT_TRUE(waitUntil([&] { return bench.grabScreen() != welcome; }, kWait));
  ASSERT_TRUE(bench.windows(kGuideTitle, XvfbBench::WindowMatch::byName).size() == 1);
  ASSERT_TRUE(bench.key("Return"));
  ASSERT_TRUE(waitUntil(
      [&] { return bench.windows(kGuideTitle, XvfbBench::WindowMatch::byName).empty(); }, kWait))
      << bench.applicationOutput().toStdString();

  const QString stored = QString::fromStdString(config.path()) + "/Tamberlyn/Tamberlyn.conf";
  ASSERT_TRUE(waitUntil(
      [&] {
        return QSettings(stored, QSettings::IniFormat).value("didCompleteOnboarding").toBool();
      },
      kWait));
  EXPECT_TRUE(bench.isApplicationRunning());
  ASSERT_TRUE(bench.stopApplication());

  // The second start shows the island but not the guide.
  ASSERT_TRUE(bench.startApplication({}, extra)) << bench.error().toStdString();
  ASSERT_NE(bench.waitForWindow("^Tamberlyn$", XvfbBench::WindowMatch::byName, true, kWait), 0u)
      << bench.applicationOutput().toStdString();
  EXPECT_FALSE(waitUntil(
      [&] { return !bench.windows(kGuideTitle, XvfbBench::WindowMatch::byName).empty(); }, 3000));
}

}  // namespace
