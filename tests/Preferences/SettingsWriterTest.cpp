// Settings written often: kept in memory, written about once a second on a thread of the
// writer's own, and all of it written when the writer goes.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTest>

#include "Preferences/SettingsWriter.h"

namespace {

// The settings file's text as it is on disk now.
QByteArray onDisk() {
  QFile file(QSettings().fileName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SettingsWriterTest, WritesManyChangesOnceAfterAWhile) {
  SettingsWriter writer;
  for (int i = 1; i <= 300; ++i) writer.setValue(QStringLiteral("burst"), i);
  EXPECT_EQ(writer.value(QStringLiteral("burst")).toInt(), 300);
  EXPECT_FALSE(onDisk().contains("burst=")) << "written before the interval";
  EXPECT_TRUE(QTest::qWaitFor([] { return onDisk().contains("burst=300"); }, 10000))
      << onDisk().toStdString();
  EXPECT_EQ(QSettings().value(QStringLiteral("burst")).toInt(), 300);

  // A value never given reads from the file.
  QSettings().setValue(QStringLiteral("elsewhere"), QStringLiteral("kept"));
  EXPECT_EQ(writer.value(QStringLiteral("elsewhere")).toString(), QStringLiteral("kept"));
  EXPECT_EQ(writer.value(QStringLiteral("missing"), 7).toInt(), 7);
}

TEST(SettingsWriterTest, WritesWhatIsLeftWhenItGoes) {
  {
    SettingsWriter writer;
    writer.setValue(QStringLiteral("atQuit"), QStringLiteral("first"));
    writer.flush();
    EXPECT_TRUE(onDisk().contains("atQuit=first"));
    writer.setValue(QStringLiteral("atQuit"), QStringLiteral("last"));
  }
  EXPECT_TRUE(onDisk().contains("atQuit=last")) << onDisk().toStdString();
}

}  // namespace
