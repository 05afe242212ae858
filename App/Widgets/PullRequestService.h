#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "Runtime/SerialQueue.h"
#include "Services/WidgetServices.h"

class Clock;
class Scheduler;
class ScheduledWork;

// Keeps the user's open pull requests and those waiting for the user's review, fetched in one
// GraphQL request through the GitHub CLI (`gh api graphql -f query=…`, with GH_PROMPT_DISABLED
// set) at start, every 180 s and when the widget comes into view (unforced: at most once per
// 60 s, counted from the start of the last fetch). At most one `gh` runs at a time, on the
// serial queue "tamberlyn.prs"; a run that has not ended after the time-out is killed and
// counts as failed, so a hung tool never stops later refreshes.
//
// Main thread only; the outcome of a fetch is applied on the main thread and dropped when the
// service is gone by then.
class PullRequestService final : public PullRequestsPort {
  Q_OBJECT

 public:
  struct Options {
    const Clock* clock = nullptr;    // the system clock when null
    Scheduler* scheduler = nullptr;  // the main loop's timers when null
    // The tool to run, or empty when there is none; defaultGhPath() when empty.
    std::function<QString()> findGH;
    std::chrono::milliseconds timeout{60'000};
  };

  PullRequestService();
  explicit PullRequestService(Options options);
  ~PullRequestService() override;

  void start() override;
  void refresh(bool force) override;
  State state() const override { return state_; }
  const QList<PullRequest>& mine() const override { return mine_; }
  const QList<PullRequest>& reviewRequested() const override { return reviewRequested_; }

  // `gh` on PATH, else /usr/local/bin/gh or /usr/bin/gh when executable; empty otherwise.
  static QString defaultGhPath();
  // Runs the tool once on the calling thread and waits at most `timeout` for it. The tool runs
  // in a process group of its own; at the time-out, past kOutputLimit bytes of output, or when
  // the application quits, the whole group is ended and the outcome is a failure.
  static constexpr size_t kOutputLimit = 8 * 1024 * 1024;
  static PullRequests::Outcome fetch(const QString& gh, std::chrono::milliseconds timeout);

 private:
  void apply(const PullRequests::Outcome& outcome);
  void scheduleTick();

  // Set once in the constructor.
  const Clock& clock_;
  Scheduler& scheduler_;
  const std::function<QString()> findGH_;
  const std::chrono::milliseconds timeout_;

  // Main thread.
  State state_ = State::loading;
  QList<PullRequest> mine_;
  QList<PullRequest> reviewRequested_;
  QDateTime lastFetch_;
  bool fetching_ = false;
  std::shared_ptr<ScheduledWork> timer_;

  // Last, so that it is destroyed first: its thread ends before the members above go.
  SerialQueue queue_{QStringLiteral("tamberlyn.prs")};
};
