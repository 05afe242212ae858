#pragma once

#include <QLocale>
#include <QTime>

// A clock time in `locale`'s short format, without seconds: some locales (the C locale among
// them) put seconds into their short format, which a calendar or a reminder never needs.
QString shortTime(const QLocale& locale, QTime time);
