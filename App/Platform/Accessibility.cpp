/*
 * Hands out the installed layer, or a function-local desktop one when the atomic pointer is null;
 * the pointer owns nothing.
 */
#include "Platform/Accessibility.h"

#include <atomic>

namespace {
std::atomic<Accessibility*> overrideLayer{nullptr};
}

Accessibility& Accessibility::shared() {
  static UnavailableAccessibility desktop;
  if (Accessibility* layer = overrideLayer.load()) return *layer;
  return desktop;
}

void Accessibility::setShared(Accessibility* accessibility) { overrideLayer.store(accessibility); }
