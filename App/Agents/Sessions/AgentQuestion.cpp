/*
 * Boxes each option in a QVariant, keeping order, for QML's property access.
 */
#include "Agents/Sessions/AgentQuestion.h"

QVariantList AgentQuestion::optionList() const {
  QVariantList list;
  list.reserve(options.size());
  for (const Option& option : options) list << QVariant::fromValue(option);
  return list;
}
