/*
 * Lets a test build a setup status or guide without any real service behind it. The test sets
 * plain fields, passes on what sources() returns, and reads the counters to see which actions were
 * asked for. The returned sources point back into the fixture, so it must stay in place and
 * outlive whatever is built from them.
 */
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Onboarding/SetupGuide.h"
#include "Onboarding/SetupSources.h"
#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"

// Sources the test sets by hand.
class FakeCalendarAccess final : public CalendarAccessSource {
 public:
  CalendarAccess eventsAccess;
  CalendarAccess remindersAccess;
  int retries = 0;
  int eventReloads = 0;
  int reminderReloads = 0;
  CalendarAccess events() const override { return eventsAccess; }
  CalendarAccess reminders() const override { return remindersAccess; }
  void retry() override { ++retries; }
  void reloadEvents() override { ++eventReloads; }
  void reloadReminders() override { ++reminderReloads; }
};

class FakeBluetoothPresence final : public BluetoothPresence {
 public:
  // Has three states: present, absent, and empty for no answer. check() only counts and leaves the
  // answer as it is.
  std::optional<bool> present;
  int checks = 0;
  std::optional<bool> isPresent() const override { return present; }
  void check() override { ++checks; }
};

// The pull-request service's state, set by hand.
class FakePullRequests final : public PullRequestsPort {
 public:
  void start() override {}
  State state() const override { return value; }
  // Stores the state before the signal, so a slot that calls state() reads the new one. Setting
  // the same state again signals too.
  void set(State state) {
    value = state;
    Q_EMIT stateChanged();
  }

 private:
  State value = State::loading;
};

// Everything a SetupStatus or SetupGuide needs, faked, with counters of the side effects.
struct GuideFixture {
  ManualClock clock;
  // Holds on to the clock, which must be declared first because members are built in order of
  // declaration.
  ManualScheduler scheduler{clock};
  FakeCalendarAccess calendar;
  FakeBluetoothPresence bluetooth;
  FakePullRequests github;
  bool keyboardKeys = true;
  XWaylandKeyboardGrabs* waylandKeys = nullptr;  // GNOME's leave for the card keys
  QString musicPlayer;  // the desktop entry of the player whose icon shows
  std::map<AgentKind, AgentSetup> setups;
  int keyTapStarts = 0;
  int codexRefreshes = 0;
  int setupReads = 0;

  // The callbacks read the fields when called, so later changes to them are seen. waylandKeys is
  // copied here and must be set before.
  SetupStatus::Sources sources() {
    SetupStatus::Sources s;
    s.keyboardKeys = [this] { return keyboardKeys; };
    s.waylandKeys = waylandKeys;
    s.calendar = &calendar;
    s.bluetooth = &bluetooth;
    s.github = &github;
    s.lastSeen = [](AgentKind) { return std::optional<QDateTime>(); };
    s.setup = [this](AgentKind kind, std::optional<QDateTime>) {
      ++setupReads;
      const auto found = setups.find(kind);
      return found != setups.end() ? found->second
                                   : AgentSetup::make(AgentSetup::State::notInstalled);
    };
    s.refreshCodexApproval = [this] { ++codexRefreshes; };
    s.startKeyTap = [this] { ++keyTapStarts; };
    s.musicPlayer = [this] { return musicPlayer; };
    s.scheduler = &scheduler;
    return s;
  }
};
