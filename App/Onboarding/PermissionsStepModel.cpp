/*
 * Turns the guide's status into the rows of the Permissions step, and presses on their buttons
 * back into requests. A change signal from the status leads to rebuild(), which gathers one set of
 * readings, lets the static buildRows() make rows from it and hands them to the row list, which
 * signals only what differs. buildRows() needs no live status, only the readings it is given. Row
 * keys and action names are plain strings shared with act(), so a button works only if act() knows
 * its pair of key and action.
 */
#include "Onboarding/PermissionsStepModel.h"

#include "Platform/AppIcon.h"
#include "Platform/DefaultApplication.h"
#include "Services/MediaServices.h"

namespace {

using Status = SetupRowData::Status;

// Built at the first call and then shared; a row that shows the steps copies them. SetupRowList
// numbers them by position, so the installation must stay before the sign-in.
const Instructions& ghMissingSteps() {
  static const Instructions steps = {
      {"Install the GitHub CLI in a terminal:", QStringLiteral("sudo apt install gh")},
      {"Sign in:", QStringLiteral("gh auth login")}};
  return steps;
}

const Instructions& ghSignedOutSteps() {
  static const Instructions steps = {
      {"Sign in to the GitHub CLI in a terminal:", QStringLiteral("gh auth login")}};
  return steps;
}

// Shared by both calendar rows. The action must stay equal to the string that act() compares.
const SetupRowData::Button kTryAgain{QStringLiteral("Try Again"), QStringLiteral("tryAgain")};

// Any state other than on gets the pending row with its button. buildRows() leaves out notNeeded
// before it calls this, so that state never shows an offer here.
SetupRowData waylandKeysRow(XWaylandKeyboardGrabs::State state) {
  SetupRowData row;
  row.key = QStringLiteral("waylandKeys");
  row.title = QStringLiteral("Card keys over Wayland windows");
  row.symbol = QStringLiteral("keyboard");
  if (state == XWaylandKeyboardGrabs::State::on) {
    row.status = Status::done;
    row.statusText = QStringLiteral("Allowed");
    return row;
  }
  row.status = Status::pending;
  row.statusText = QStringLiteral("Optional. Ctrl+Y and Ctrl+N over a Wayland window.");
  row.buttons = {{QStringLiteral("Turn On"), QStringLiteral("turnOn")}};
  row.instructions = {{"Turn it on here, or in a terminal:", XWaylandKeyboardGrabs::command()}};
  return row;
}

// One builder for the calendar and the reminders row, which differ only in their names, symbol and
// the fallback text noLists. For example, reminders in state noLists with an empty reason show "No
// reminder lists found", with attention and Try Again.
SetupRowData calendarRow(const QString& key, const QString& title, const QString& symbol,
                         const CalendarAccess& access, const QString& noLists) {
  SetupRowData row;
  row.key = key;
  row.title = title;
  row.symbol = symbol;
  // Each state must set both status and text: one without a case here would leave the row pending
  // with an empty status line.
  switch (access.state) {
    case CalendarAccess::State::available:
      row.status = Status::done;
      row.statusText = QStringLiteral("Allowed");
      break;
    case CalendarAccess::State::noLists:
      row.status = Status::attention;
      // A reason from the source wins over the general text. ServiceCalendarAccess gives a reason
      // only for reminders that do not answer, so with it this state shows noLists.
      row.statusText = access.reason.isEmpty() ? noLists : access.reason;
      row.buttons = {kTryAgain};
      break;
    case CalendarAccess::State::notAnswering:
      row.status = Status::attention;
      row.statusText = access.reason.isEmpty() ? CalendarPort::notAnsweringText() : access.reason;
      row.buttons = {kTryAgain};
      break;
  }
  return row;
}

}  // namespace

PermissionsStepModel::PermissionsStepModel(SetupStatus& status, QObject* parent)
    : QObject(parent), status_(status), rows_(this) {
  // The braced list deduces a single pointer type, so all these signals need the same signature.
  // Several of them in a row do no harm, because setRows() signals nothing for equal rows.
  for (auto changed : {&SetupStatus::keyboardKeysChanged, &SetupStatus::calendarChanged,
                       &SetupStatus::remindersChanged, &SetupStatus::bluetoothChanged,
                       &SetupStatus::githubChanged, &SetupStatus::waylandKeysChanged}) {
    connect(&status_, changed, this, &PermissionsStepModel::rebuild);
  }
  // A player installed while the guide is open shows its icon at the next refresh.
  connect(&status_, &SetupStatus::refreshed, this, &PermissionsStepModel::rebuild);
  // Fills the list from what the status already knows, so the view has rows before the first
  // signal.
  rebuild();
}

// Returns the entry ID, not the icon. An ID without an icon counts as none, and the row then falls
// back to its symbol.
QString PermissionsStepModel::musicPlayerIcon() {
  const QString player = DefaultApplication::forMimeType(QStringLiteral("audio/mpeg"));
  return AppIcon::forDesktopEntry(player).isNull() ? QString() : player;
}

// The order of the push_back calls is the order on screen. The keys are the same for all readings
// except for the optional Wayland row, so most updates change rows in place.
std::vector<SetupRowData> PermissionsStepModel::buildRows(const Readings& readings) {
  std::vector<SetupRowData> rows;

  SetupRowData keys;
  keys.key = QStringLiteral("keyboard");
  keys.title = QStringLiteral("Keyboard keys");
  keys.symbol = QStringLiteral("keyboard");
  if (readings.keyboardKeys) {
    keys.status = Status::done;
    keys.statusText = QStringLiteral("Allowed");
  } else {
    // Unavailable and not attention: the row has no button, as there is nothing the user could do
    // here.
    keys.status = Status::unavailable;
    keys.statusText = QStringLiteral("Not available on Wayland");
  }
  rows.push_back(keys);
  // When this row comes or goes, the list changes between six and seven rows, and setRows() resets
  // it instead of updating in place.
  if (readings.waylandKeys != XWaylandKeyboardGrabs::State::notNeeded) {
    rows.push_back(waylandKeysRow(readings.waylandKeys));
  }

  rows.push_back(calendarRow(QStringLiteral("calendar"), QStringLiteral("Calendar"),
                             QStringLiteral("calendar"), readings.calendar,
                             QStringLiteral("No calendars found")));
  rows.push_back(calendarRow(QStringLiteral("reminders"), QStringLiteral("Reminders"),
                             QStringLiteral("checklist"), readings.reminders,
                             QStringLiteral("No reminder lists found")));

  SetupRowData players;
  players.key = QStringLiteral("players");
  players.title = QStringLiteral("Music players");
  // Both are set because the application icon is drawn first; with an empty musicPlayer the symbol
  // below takes its place.
  players.appIcon = readings.musicPlayer;
  players.symbol = QStringLiteral("music.note");
  players.status = Status::done;
  players.statusText = QStringLiteral("No permission needed");
  rows.push_back(players);

  SetupRowData bluetooth;
  bluetooth.key = QStringLiteral("bluetooth");
  bluetooth.title = QStringLiteral("Bluetooth");
  bluetooth.symbol = QStringLiteral("airpods.max");
  bluetooth.iconSize = 17;
  switch (readings.bluetooth) {
    case SetupStatus::Bluetooth::present:
      bluetooth.status = Status::done;
      bluetooth.statusText = QStringLiteral("Allowed");
      break;
    case SetupStatus::Bluetooth::missing:
      bluetooth.status = Status::unavailable;
      bluetooth.statusText = QStringLiteral("The Bluetooth service (BlueZ) is not running");
      break;
    // Kept apart from missing, so that an answer still to come is not shown as a service that is
    // not running.
    case SetupStatus::Bluetooth::unknown:
      bluetooth.status = Status::pending;
      bluetooth.statusText = QStringLiteral("Checking…");
      break;
  }
  rows.push_back(bluetooth);

  SetupRowData github;
  github.key = QStringLiteral("github");
  github.title = QStringLiteral("GitHub");
  github.symbol = QStringLiteral("arrow.triangle.pull");
  github.iconSize = 17;
  github.iconColor = QStringLiteral("purple");
  // GitHub is optional, so a missing or signed-out gh stays pending and gets no exclamation mark;
  // only a failed connection asks for attention. The two pending cases share their text and differ
  // in the steps: two to install and sign in, one to sign in. No case adds a button, since act()
  // has no action for this row.
  switch (readings.github) {
    case PullRequestsPort::State::loading:
      github.status = Status::pending;
      github.statusText = QStringLiteral("Checking…");
      break;
    case PullRequestsPort::State::ready:
      github.status = Status::done;
      github.statusText = QStringLiteral("Signed in with gh");
      break;
    case PullRequestsPort::State::ghMissing:
      github.status = Status::pending;
      github.statusText = QStringLiteral("Optional. Shows your pull requests.");
      github.instructions = ghMissingSteps();
      break;
    case PullRequestsPort::State::signedOut:
      github.status = Status::pending;
      github.statusText = QStringLiteral("Optional. Shows your pull requests.");
      github.instructions = ghSignedOutSteps();
      break;
    case PullRequestsPort::State::failed:
      github.status = Status::attention;
      github.statusText = QStringLiteral("Cannot connect to GitHub now");
      break;
  }
  rows.push_back(github);
  return rows;
}

void PermissionsStepModel::rebuild() {
  // The braces fill Readings by position, so the order must follow the fields in the struct.
  // Calendar and reminders have the same type: swapping them would still compile and would put
  // each answer on the wrong row.
  rows_.setRows(buildRows({status_.keyboardKeys(), status_.calendar(), status_.reminders(),
                           status_.bluetooth(), status_.github(), status_.waylandKeys(),
                           status_.musicPlayer()}));
}

// Pairs of key and action that are not handled here are ignored without a signal.
void PermissionsStepModel::act(const QString& key, const QString& action) {
  if (key == QLatin1String("waylandKeys") && action == QLatin1String("turnOn")) {
    status_.allowWaylandKeys();
    return;
  }
  if (action != QLatin1String("tryAgain")) return;
  if (key != QLatin1String("calendar") && key != QLatin1String("reminders")) return;
  // retry() is not told which row was pressed, so either button asks for both. An answer that
  // comes after the refresh below shows at a later one.
  status_.calendarSource().retry();
  status_.refresh();
}
