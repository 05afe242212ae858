#include "Runtime/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "Runtime/Clock.h"

namespace {

class MainLoopScheduler final : public Scheduler {
 public:
  std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> task) override {
    auto work = std::make_shared<ScheduledWork>(std::move(task));
    const int ms = seconds > 0 ? int(std::lround(seconds * 1000.0)) : 0;
    // The work item decides whether the task still runs, so a cancelled timer needs no
    // bookkeeping: it fires once and finds nothing to do.
    // Waits of a second or more may slip by up to 5 % (whole seconds from 20 s on), so that
    // the services' periodic passes fall on the same wakeups instead of one each.
    const Qt::TimerType type = ms >= 1000 ? Qt::CoarseTimer : Qt::PreciseTimer;
    QTimer::singleShot(ms, type, QCoreApplication::instance(), [work] { work->run(); });
    return work;
  }
};

}  // namespace

Scheduler& Scheduler::main() {
  static MainLoopScheduler* const instance = new MainLoopScheduler;
  return *instance;
}

std::shared_ptr<ScheduledWork> ManualScheduler::after(double seconds, std::function<void()> task) {
  auto work = std::make_shared<ScheduledWork>(std::move(task));
  const qint64 ms = seconds > 0 ? std::llround(seconds * 1000.0) : 0;
  entries_.push_back({clock_.now().addMSecs(ms), nextOrder_++, work});
  return work;
}

void ManualScheduler::advance(qint64 milliseconds) {
  const QDateTime end = clock_.now().addMSecs(milliseconds);
  for (;;) {
    std::erase_if(entries_, [](const Entry& entry) { return entry.work->isCancelled(); });
    auto next =
        std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
          return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
    if (next == entries_.end() || next->due > end) break;
    const Entry entry = *next;
    entries_.erase(next);
    if (entry.due > clock_.now()) clock_.set(entry.due);
    entry.work->run();
  }
  clock_.set(end);
}

size_t ManualScheduler::pendingCount() const {
  return size_t(std::count_if(entries_.begin(), entries_.end(),
                              [](const Entry& entry) { return !entry.work->isCancelled(); }));
}
