#pragma once

#include <optional>

// Whether the application presents itself as an accessory (no task-bar entry, only the
// status item and the island) or as a regular application while one of its windows is shown.
//
// Linux desktops have no per-process switch for this: whether a window appears in the task
// bar is decided window by window. So this layer does nothing but remember the policy last
// set, which lets the callers' transitions be checked. Main thread only.
namespace ActivationPolicy {

enum class Policy { regular, accessory };

// Records `policy` as the application's policy.
void set(Policy policy);
// The policy last set; nothing before the first call.
std::optional<Policy> current();

}  // namespace ActivationPolicy
