#include "Support/ShortTime.h"

#include <gtest/gtest.h>

TEST(ShortTime, LeavesOutSecondsInEveryLocale) {
  const struct {
    const char* locale;
    const char* expected;
  } cases[] = {
      {"C", "14:30"},         // "HH:mm:ss" as its short format
      {"en_US", "2:30\u202fPM"},
      {"de_DE", "14:30"},
      {"fi_FI", "14.30"},
  };
  for (const auto& c : cases) {
    const QLocale locale(QString::fromLatin1(c.locale));
    const QString text = shortTime(locale, QTime(14, 30, 45));
    // Locales differ in the space before AM/PM between CLDR versions.
    EXPECT_EQ(QString(text).replace(QChar(0x202f), ' '),
              QString::fromUtf8(c.expected).replace(QChar(0x202f), ' '))
        << c.locale;
  }
}
