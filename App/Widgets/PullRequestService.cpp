/*
 * Fetches pull request lists by running a command-line tool on a background queue, and publishes
 * them as state and signals on the main thread. A fetch goes from refresh() to queue_, where the
 * tool is looked up and run, and returns through postToMain() to apply(). fetching_ covers that
 * whole trip and is touched only on the main thread, so it needs no lock.
 */
#include "Widgets/PullRequestService.h"

#include <QFileInfo>
#include <QPointer>
#include <QFile>
#include <QStandardPaths>

#include "Platform/ProcessRunner.h"
#include "Runtime/Clock.h"
#include "Runtime/MainThread.h"
#include "Runtime/Scheduler.h"

namespace {
constexpr double kPeriod = 180.0;
constexpr qint64 kThrottleMs = 60'000;
}  // namespace

PullRequestService::PullRequestService() : PullRequestService(Options()) {}

PullRequestService::PullRequestService(Options options)
    : clock_(options.clock ? *options.clock : Clock::system()),
      scheduler_(options.scheduler ? *options.scheduler : Scheduler::main()),
      findGH_(options.findGH ? std::move(options.findGH) : &PullRequestService::defaultGhPath),
      timeout_(options.timeout) {}

PullRequestService::~PullRequestService() {
  if (timer_) timer_->cancel();
}

void PullRequestService::start() {
  refresh(true);
  scheduleTick();
}

// Each run arms the next one, even when its refresh is declined. If the widget fetched at 150 s,
// the tick at 180 s is throttled and the next comes at 360 s.
void PullRequestService::scheduleTick() {
  QPointer<PullRequestService> self(this);
  timer_ = scheduler_.after(kPeriod, [self] {
    if (!self) return;
    self->refresh(false);
    self->scheduleTick();
  });
}

// force skips the throttle but not the check for a running fetch; a call made during one is
// dropped, not queued.
void PullRequestService::refresh(bool force) {
  if (fetching_) return;
  const QDateTime now = clock_.now();
  if (!force && lastFetch_.isValid() && lastFetch_.msecsTo(now) <= kThrottleMs) return;
  fetching_ = true;
  lastFetch_ = now;
  QPointer<PullRequestService> self(this);
  // Copied so that the work on the queue reads no members of the service.
  const std::function<QString()> find = findGH_;
  const auto timeout = timeout_;
  queue_.post([self, find, timeout] {
    const QString gh = find();
    PullRequests::Outcome outcome =
        gh.isEmpty() ? PullRequests::Outcome(PullRequests::Failure::ghMissing) : fetch(gh, timeout);
    postToMain([self, outcome = std::move(outcome)] {
      // The pointer is tested here, on the main thread, and not on the queue, where the service
      // could go away between the test and the call.
      if (self) self->apply(outcome);
    });
  });
}

// A failure changes only the state, so the lists of the last good fetch stay. On success the lists
// are replaced before stateChanged is emitted, so its listeners already see the new ones.
void PullRequestService::apply(const PullRequests::Outcome& outcome) {
  fetching_ = false;
  State next = State::ready;
  if (const auto* failure = std::get_if<PullRequests::Failure>(&outcome)) {
    switch (*failure) {
      case PullRequests::Failure::ghMissing:
        next = State::ghMissing;
        break;
      case PullRequests::Failure::signedOut:
        next = State::signedOut;
        break;
      case PullRequests::Failure::failed:
        next = State::failed;
        break;
    }
  } else {
    const auto& lists = std::get<PullRequests::Lists>(outcome);
    if (mine_ != lists.mine) {
      mine_ = lists.mine;
      Q_EMIT mineChanged();
    }
    if (reviewRequested_ != lists.reviewRequested) {
      reviewRequested_ = lists.reviewRequested;
      Q_EMIT reviewRequestedChanged();
    }
  }
  if (state_ != next) {
    state_ = next;
    Q_EMIT stateChanged();
  }
}

QString PullRequestService::defaultGhPath() {
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("gh"));
  if (!onPath.isEmpty()) return onPath;
  for (const char* path : {"/usr/local/bin/gh", "/usr/bin/gh"}) {
    const QFileInfo info(QString::fromLatin1(path));
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return {};
}

PullRequests::Outcome PullRequestService::fetch(const QString& gh,
                                                std::chrono::milliseconds timeout) {
  ProcessRunner::Request request;
  request.executable = QFile::encodeName(gh).toStdString();
  request.arguments = {"api", "graphql", "-f", PullRequests::queryArgument().toStdString()};
  // An inherited entry is left out, so the variable appears once, with the value set below.
  for (std::string& entry : ProcessRunner::currentEnvironment()) {
    if (entry.rfind("GH_PROMPT_DISABLED=", 0) != 0) request.environment.push_back(std::move(entry));
  }
  request.environment.push_back("GH_PROMPT_DISABLED=1");
  request.timeout = timeout;
  request.separateErrors = true;
  request.outputLimit = kOutputLimit;
  const ProcessRunner::Result result = ProcessRunner::run(request);
  // Only a run that did not exit normally fails here; a positive exit code goes on to outcomeOf()
  // together with both outputs.
  if (result.status != ProcessRunner::Result::Status::exited || result.exitCode < 0) {
    return PullRequests::Failure::failed;
  }
  return PullRequests::outcomeOf(result.exitCode, QByteArray::fromStdString(result.output),
                                 QByteArray::fromStdString(result.errors));
}
