/*
 * Turns the stored widget list, the access callbacks and the reminders service into values for the
 * settings page, and its choices back into stored preferences. Setters write only to the
 * preferences, and the page hears of the result through the preferences' change signals. Access is
 * cached: it is read at construction, when the page is shown and at each poll tick, and only a
 * difference is announced. The callbacks and the reminders service may be absent, and the getters
 * then fall back to fixed values.
 */
#include "Settings/WidgetSettingsModel.h"

#include <QColor>
#include <algorithm>

#include "Preferences/Preferences.h"
#include "Services/MediaServices.h"
#include "Services/WidgetServices.h"

namespace {

constexpr double kAccessPollSeconds = 1.5;

// The match is exact and case-sensitive; with any other text setWidget changes nothing.
std::optional<HomeWidget> widgetFrom(const QString& raw) {
  for (HomeWidget widget : kAllHomeWidgets) {
    if (raw.toStdString() == rawValue(widget)) return widget;
  }
  return std::nullopt;
}

}  // namespace

WidgetSettingsModel::WidgetSettingsModel(const SettingsServices& services, QObject* parent)
    : QObject(parent),
      services_(services),
      poll_(services.scheduler, kAccessPollSeconds, [this] { readAccess(); }) {
  connect(services_.prefs, &Preferences::homeWidgetsChanged, this,
          &WidgetSettingsModel::widgetsChanged);
  // Whoever changed the stored list, the reminders follow it once per change.
  connect(services_.prefs, &Preferences::remindersListIDChanged, this, [this] {
    // The reload is asked for before the signal, so that it precedes the page's new look at the
    // lists.
    if (services_.reminders) services_.reminders->reload();
    Q_EMIT reminderListsChanged();
  });
  if (services_.reminders) {
    connect(services_.reminders, &RemindersPort::listsChanged, this,
            &WidgetSettingsModel::reminderListsChanged);
  }
  // Whether the lists show depends on reminders access too, but that property notifies only
  // through reminderListsChanged.
  connect(this, &WidgetSettingsModel::accessChanged, this,
          &WidgetSettingsModel::reminderListsChanged);
  readAccess();
}

bool WidgetSettingsModel::has(HomeWidget widget) const {
  const auto& stored = services_.prefs->homeWidgets();
  return std::find(stored.begin(), stored.end(), widget) != stored.end();
}

// Switching on rebuilds the list from kAllHomeWidgets, which also mends its order and drops
// duplicates. If the full order is A, B, C, switching B on in {C, A} gives {A, B, C}, while
// switching C off gives {A}. Switching off keeps the remaining entries in their stored order.
std::vector<HomeWidget> WidgetSettingsModel::switched(const std::vector<HomeWidget>& stored,
                                                      HomeWidget widget, bool on) {
  std::vector<HomeWidget> rest;
  std::copy_if(stored.begin(), stored.end(), std::back_inserter(rest),
               [widget](HomeWidget w) { return w != widget; });
  if (!on) return rest;
  std::vector<HomeWidget> result;
  for (HomeWidget w : kAllHomeWidgets) {
    if (w == widget || std::find(rest.begin(), rest.end(), w) != rest.end()) result.push_back(w);
  }
  return result;
}

void WidgetSettingsModel::setWidget(const QString& raw, bool on) {
  const auto widget = widgetFrom(raw);
  if (!widget) return;
  services_.prefs->setHomeWidgets(switched(services_.prefs->homeWidgets(), *widget, on));
}

QString WidgetSettingsModel::notAnsweringText() { return CalendarPort::notAnsweringText(); }

void WidgetSettingsModel::requestCalendar() {
  if (services_.requestCalendar) services_.requestCalendar();
}

void WidgetSettingsModel::requestReminders() {
  if (services_.requestReminders) services_.requestReminders();
}

bool WidgetSettingsModel::gitHubReady() const { return gitHubState_ == QLatin1String("ready"); }

QString WidgetSettingsModel::gitHubText() const { return gitHubTextFor(gitHubState_); }

QString WidgetSettingsModel::gitHubTextFor(const QString& state) {
  if (state == QLatin1String("ready")) return QStringLiteral("Signed in with gh");
  if (state == QLatin1String("ghMissing")) {
    return QStringLiteral("Install the GitHub CLI: sudo apt install gh");
  }
  if (state == QLatin1String("signedOut")) return QStringLiteral("Run gh auth login in a terminal");
  if (state == QLatin1String("failed")) return QStringLiteral("Cannot connect to GitHub");
  // Covers every other state, including the empty one held when no callback is set.
  return QStringLiteral("Checking\u2026");
}

bool WidgetSettingsModel::showsReminderLists() const {
  return remindersAllowed_ && services_.reminders && !services_.reminders->lists().isEmpty();
}

QStringList WidgetSettingsModel::reminderListTitles() const {
  QStringList titles{QStringLiteral("All lists")};
  if (services_.reminders) {
    for (const auto& list : services_.reminders->lists()) titles << list.title;
  }
  return titles;
}

QVariantList WidgetSettingsModel::reminderListColors() const {
  // The transparent first entry stands for "All lists", so that colors and titles line up by
  // index.
  QVariantList colors{QColor(Qt::transparent)};
  if (services_.reminders) {
    for (const auto& list : services_.reminders->lists()) colors << list.color;
  }
  return colors;
}

// Choices are one higher than list positions because 0 means "All lists": a stored ID found at
// position 1 gives 2. Without a reminders service, a stored ID cannot be looked up and gives -1.
int WidgetSettingsModel::reminderListChoice() const {
  const QString stored = services_.prefs->remindersListID();
  if (stored.isEmpty()) return 0;
  if (!services_.reminders) return -1;
  const auto& lists = services_.reminders->lists();
  for (qsizetype i = 0; i < lists.size(); ++i) {
    if (lists[i].id == stored) return int(i) + 1;
  }
  return -1;
}

void WidgetSettingsModel::chooseReminderList(int index) {
  QString id;
  // Index 2 takes the list at position 1, and an index equal to the list count is still valid.
  // Zero and negative values leave the ID empty, which selects all lists.
  if (index > 0) {
    if (!services_.reminders || index > services_.reminders->lists().size()) return;
    id = services_.reminders->lists()[index - 1].id;
  }
  if (id != services_.prefs->remindersListID()) services_.prefs->setRemindersListID(id);
}

void WidgetSettingsModel::pageShown() {
  // Read at once, so that the page need not wait for a poll tick to be current.
  readAccess();
  poll_.start();
}

void WidgetSettingsModel::pageHidden() { poll_.stop(); }

void WidgetSettingsModel::readAccess() {
  const bool calendar = services_.calendarAllowed && services_.calendarAllowed();
  const bool reminders = services_.remindersAllowed && services_.remindersAllowed();
  const QString gitHub = services_.gitHubState ? services_.gitHubState() : QString();
  if (calendar == calendarAllowed_ && reminders == remindersAllowed_ && gitHub == gitHubState_) {
    return;
  }
  // All three values are stored before the signal, so a listener never sees a mix of old and new.
  calendarAllowed_ = calendar;
  remindersAllowed_ = reminders;
  gitHubState_ = gitHub;
  Q_EMIT accessChanged();
}
