#pragma once

#include <QDateTime>
#include <QString>

#include "Runtime/Clock.h"
#include "Shared/ZizoduProtocol.h"

// Prompts per agent per local calendar day, kept for the last 14 days in the user settings
// under "activity." and the agent's raw value ("activity.claude"), as a map from day key
// ("2025-03-07") to count. An agent's counts are read from the settings once and then kept in
// memory; each prompt hands them to the settings writer (SettingsWriter), which writes them
// at most about once a second and at quit. A stored value that is not a map of whole numbers
// reads as empty.
//
// Main thread.
namespace AgentActivity {

// Counts one prompt on the local day of `at`, and drops the agent's days 14 or more days
// before it.
void recordPrompt(AgentKind agent, const QDateTime& at);
inline void recordPrompt(AgentKind agent, const Clock& clock = Clock::system()) {
  recordPrompt(agent, clock.now());
}

// The prompts of the `days` local days ending with the day of `now` (7 gives today and the 6
// days before); 0 days counts only days after today.
int prompts(AgentKind agent, int days, const QDateTime& now);
inline int prompts(AgentKind agent, int days, const Clock& clock = Clock::system()) {
  return prompts(agent, days, clock.now());
}

// Drops the counts held in memory, so that the next call reads them from the settings again,
// as at a new start.
void forgetCounts();

// The settings key: "activity." followed by the agent's raw value.
QString key(AgentKind agent);
// The local day of `moment` as "%04d-%02d-%02d".
QString day(const QDateTime& moment);

}  // namespace AgentActivity
