#pragma once

#include <array>
#include <optional>
#include <string_view>

// The widgets the Home tab pages between, in the order every list of them uses.
enum class HomeWidget { calendar, pullRequests, reminders };

inline constexpr std::array<HomeWidget, 3> kAllHomeWidgets = {
    HomeWidget::calendar, HomeWidget::pullRequests, HomeWidget::reminders};

// The raw value: "calendar", "pullRequests", "reminders". Doubles as the key in the settings.
std::string_view rawValue(HomeWidget widget);
// Exactly the three raw values, case-sensitive; nothing for any other text.
std::optional<HomeWidget> homeWidgetFromRaw(std::string_view raw);
