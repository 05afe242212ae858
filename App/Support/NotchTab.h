#pragma once

#include <array>
#include <optional>
#include <string_view>

// The open island's tabs, in the order the tab bar shows them.
enum class NotchTab { home, agents, shelf };

inline constexpr std::array<NotchTab, 3> kAllNotchTabs = {NotchTab::home, NotchTab::agents,
                                                          NotchTab::shelf};

// The raw value, "home", "agents" or "shelf": the tab's identity wherever it is stored or
// passed by name.
constexpr std::string_view rawValue(NotchTab tab) {
  switch (tab) {
    case NotchTab::home:
      return "home";
    case NotchTab::agents:
      return "agents";
    case NotchTab::shelf:
      return "shelf";
  }
  return {};
}

// Exactly the three raw values, case-sensitive; nothing for any other text.
constexpr std::optional<NotchTab> notchTabFromRaw(std::string_view raw) {
  for (NotchTab tab : kAllNotchTabs) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}
