/*
 * Turns a widget into its settings text and back; the way back searches through rawValue(), so
 * each spelling stands in one place.
 */
#include "Preferences/HomeWidget.h"

std::string_view rawValue(HomeWidget widget) {
  switch (widget) {
    case HomeWidget::calendar:
      return "calendar";
    case HomeWidget::pullRequests:
      return "pullRequests";
    case HomeWidget::reminders:
      return "reminders";
  }
  return {};
}

std::optional<HomeWidget> homeWidgetFromRaw(std::string_view raw) {
  for (HomeWidget widget : kAllHomeWidgets) {
    if (rawValue(widget) == raw) return widget;
  }
  return std::nullopt;
}
