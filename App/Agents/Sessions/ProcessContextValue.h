#pragma once

#include <QString>
#include <optional>

#include "Shared/ZizoduProtocol.h"

// The application's lookup of one variable in a context's environment: nothing when the
// context has no environment map or the map lacks the name.
inline std::optional<QString> contextValue(const ProcessContext& context, const char* name) {
  if (!context.environment) return std::nullopt;
  const auto found = context.environment->find(name);
  if (found == context.environment->end()) return std::nullopt;
  return QString::fromStdString(found->second);
}
