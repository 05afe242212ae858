#pragma once

#include <QString>

// The line without leading and trailing spaces and tabs; other white space is kept, since the
// usage commands' columns are laid out with spaces alone.
inline QString trimSpacesAndTabs(const QString& line) {
  qsizetype start = 0;
  qsizetype end = line.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (start < end && blank(line[start])) ++start;
  while (end > start && blank(line[end - 1])) --end;
  return line.mid(start, end - start);
}
