#include "Agents/Sessions/Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

qsizetype count(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype n = 0;
  while (finder.toNextBoundary() != -1) ++n;
  return n;
}

std::optional<QString> cutAfter(const QString& text, qsizetype limit) {
  // No text of at most `limit` UTF-16 units can hold more than `limit` clusters.
  if (text.size() <= limit) return std::nullopt;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype position = 0;
  for (qsizetype n = 0; n < limit; ++n) {
    position = finder.toNextBoundary();
    if (position == -1) return std::nullopt;
  }
  if (position >= text.size()) return std::nullopt;
  return text.left(position);
}

}  // namespace Graphemes
