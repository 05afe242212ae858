#pragma once

// Readable failure messages for Qt text in GoogleTest. Found by argument-dependent lookup;
// inline, so every test file of the binary may include them.

#include <QString>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const std::optional<QString>& text, std::ostream* os) {
  if (text) {
    PrintTo(*text, os);
  } else {
    *os << "nothing";
  }
}
