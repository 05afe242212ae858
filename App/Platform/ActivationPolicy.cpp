/*
 * Keeps the last policy in one process-wide variable, empty until the first set().
 */
#include "Platform/ActivationPolicy.h"

namespace {

std::optional<ActivationPolicy::Policy> lastPolicy;

}  // namespace

namespace ActivationPolicy {

void set(Policy policy) { lastPolicy = policy; }

std::optional<Policy> current() { return lastPolicy; }

}  // namespace ActivationPolicy
