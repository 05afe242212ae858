#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

#include "Onboarding/SetupRows.h"
#include "Onboarding/SetupSources.h"
#include "Onboarding/SetupStatus.h"

// The guide's Permissions step: the six things optional features need, in a fixed order
// (keyboard keys, calendar, reminders, music players, Bluetooth, GitHub), each with what this
// desktop really offers, read from the guide's status; on GNOME with Wayland a seventh after
// the keyboard keys, the card keys over Wayland windows. Main thread only.
class PermissionsStepModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the setup guide")
  Q_PROPERTY(SetupRowList* rows READ rows CONSTANT)

 public:
  explicit PermissionsStepModel(SetupStatus& status, QObject* parent = nullptr);

  // The desktop entry ID of the desktop's default player of audio files, when its icon can be
  // found; else empty. The music row's icon on this desktop.
  static QString musicPlayerIcon();

  SetupRowList* rows() { return &rows_; }

  struct Readings {
    bool keyboardKeys = false;
    CalendarAccess calendar;
    CalendarAccess reminders;
    SetupStatus::Bluetooth bluetooth = SetupStatus::Bluetooth::unknown;
    PullRequestsPort::State github = PullRequestsPort::State::loading;
    XWaylandKeyboardGrabs::State waylandKeys = XWaylandKeyboardGrabs::State::notNeeded;
    QString musicPlayer;  // a desktop entry ID with an icon; empty: none
  };
  static std::vector<SetupRowData> buildRows(const Readings& readings);

  // "tryAgain" on the calendar or reminders row: asks the calendar store again and refreshes;
  // "turnOn" on the Wayland keys row allows them.
  Q_INVOKABLE void act(const QString& key, const QString& action);
  void rebuild();

 private:
  SetupStatus& status_;
  SetupRowList rows_;
};
