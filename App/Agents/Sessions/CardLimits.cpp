#include "Agents/Sessions/CardLimits.h"

#include "Agents/Sessions/Graphemes.h"

namespace CardLimits {

std::optional<QString> planStart(const QString& markdown) {
  if (markdown.size() <= kPlanLength) return std::nullopt;
  // Cut between lines, so that the last block shown is whole; a plan of very long lines is
  // cut within one.
  const qsizetype lineEnd = markdown.lastIndexOf(QLatin1Char('\n'), kPlanLength);
  return markdown.left(lineEnd > kPlanLength / 2 ? lineEnd : kPlanLength);
}

std::optional<QString> textStart(const QString& text, qsizetype limit) {
  if (auto cut = Graphemes::cutAfter(text, limit)) return *cut + QChar(0x2026);
  return std::nullopt;
}

}  // namespace CardLimits
