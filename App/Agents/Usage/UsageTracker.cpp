/*
 * Reads usage figures off the main thread and publishes them on it. Timers, or callers of the
 * refresh methods, post a job to one serial queue; the job calls a source and posts its result
 * back to the main thread, where a setter or a comparison stores it and signals only a real
 * change. Claude probes are also guarded by a flag that is raised before posting and lowered when
 * the result arrives, so two never overlap. Status lines skip the queue and replace the same
 * Claude meters a probe fills, so the later arrival wins.
 */
#include "Agents/Usage/UsageTracker.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include "Agents/Sessions/AgentActivity.h"
#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Usage/CodexLimits.h"
#include "Agents/Usage/OtherUsage.h"
#include "Platform/FileChecks.h"
#include "Runtime/MainThread.h"
#include "Runtime/SerialQueue.h"
#include "Support/JsonValues.h"

using nlohmann::json;

namespace {

constexpr int kCodexIntervalMs = 60 * 1000;
constexpr int kClaudeIntervalMs = 300 * 1000;
constexpr int kOthersIntervalMs = 600 * 1000;
constexpr qint64 kClaudeMinimumGapMs = 60 * 1000;

// The only agents that can have meters, in the island's order.
constexpr AgentKind kIslandCandidates[] = {AgentKind::claude, AgentKind::codex, AgentKind::amp,
                                           AgentKind::opencode};

bool isIslandCandidate(AgentKind agent) {
  return std::find(std::begin(kIslandCandidates), std::end(kIslandCandidates), agent) !=
         std::end(kIslandCandidates);
}

// The agent's program as the probe of the agents' locations found it, if it did.
std::optional<QString> locatedProgram(AgentKind agent) {
  const AgentEnvironment::Locations locations = AgentEnvironment::current();
  const auto found = locations.clis.find(agent);
  if (found == locations.clis.end()) return std::nullopt;
  return found->second;
}

// The internet date-time form, with fractional seconds first, then without them.
std::optional<QDateTime> internetDate(const QString& value) {
  static const QRegularExpression fractional(
      QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d+(Z|[+-]\d{2}:\d{2})$)"));
  static const QRegularExpression plain(
      QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
  // The shape is checked first because Qt's ISO parser also takes looser forms, such as a date
  // alone or a time without a zone, which it would read as local time. Text of the right shape can
  // still name no real moment (month 13), hence the validity test after parsing.
  if (!fractional.match(value).hasMatch() && !plain.match(value).hasMatch()) return std::nullopt;
  const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return parsed;
}

}  // namespace

UsageTracker::Sources UsageTracker::Sources::standard() {
  Sources sources;
  sources.findClaude = [] { return ClaudeUsageProbe::findCLI(); };
  sources.fetchClaude = [](const QString& cli) { return ClaudeUsageProbe::fetch(cli); };
  sources.readCodex = [] { return UsageTracker::readCodexLimits(); };
  sources.amp = [](const QString& cli) { return OtherUsage::amp(cli); };
  sources.openCode = [](const QString& database, const QDateTime& now) {
    return OtherUsage::openCode(database, now);
  };
  return sources;
}

UsageTracker::UsageTracker(QObject* parent)
    : UsageTracker(Sources::standard(), Clock::system(), parent) {}

// The sources sit behind a shared pointer so that each posted job holds its own reference and need
// not read the member from the queue's thread.
UsageTracker::UsageTracker(Sources sources, const Clock& clock, QObject* parent)
    : QObject(parent),
      sources_(std::make_shared<const Sources>(std::move(sources))),
      clock_(clock),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("tamberlyn.usage"))) {}

UsageTracker::~UsageTracker() {
  // Stop the queue first, while this object is still whole: a probe that is running finishes
  // and its result is posted against an object about to go, which drops it.
  queue_.reset();
}

// A QTimer first fires after a full interval, so each source is also read once here; without that,
// Amp and OpenCode would show nothing for ten minutes.
void UsageTracker::start() {
  refreshCodex();
  timer_ = new QTimer(this);
  timer_->setInterval(kCodexIntervalMs);
  connect(timer_, &QTimer::timeout, this, &UsageTracker::refreshCodex);
  timer_->start();

  claudeTimer_ = new QTimer(this);
  claudeTimer_->setInterval(kClaudeIntervalMs);
  // Not forced, so a tick gives way to a probe started within the last minute.
  connect(claudeTimer_, &QTimer::timeout, this, [this] { refreshClaude(false); });
  claudeTimer_->start();

  refreshClaude(true);

  // A coarse timer: a minute either way does not matter for these figures.
  othersTimer_ = new QTimer(this);
  othersTimer_->setTimerType(Qt::VeryCoarseTimer);
  othersTimer_->setInterval(kOthersIntervalMs);
  connect(othersTimer_, &QTimer::timeout, this, [this] { refreshOthers(std::nullopt); });
  othersTimer_->start();

  refreshOthers(std::nullopt);
}

void UsageTracker::refreshClaude(bool force) {
  if (probing_) return;
  const QDateTime now = clock_.now();
  // The gap counts from the start of the last probe, whatever came of it: 60,000 ms later is still
  // refused, 60,001 ms later goes through. Forcing skips this test but not the one for a probe
  // under way.
  if (!force && lastClaudeProbe_ && lastClaudeProbe_->msecsTo(now) <= kClaudeMinimumGapMs) {
    return;
  }
  // Raised before posting and lowered only in finishClaudeProbe. The job therefore has to post a
  // result on each path, even when it finds no program; otherwise no later probe could start.
  probing_ = true;
  lastClaudeProbe_ = now;
  // The probe of the agents' locations asked an interactive login shell, which also reads
  // ~/.bashrc, where npm's user prefix or nvm often put claude on the PATH.
  queue_->post(
      [this, sources = sources_, cached = claudeCLI_, located = locatedProgram(AgentKind::claude)] {
        // A program remembered from the last probe is used without a new search. The located one
        // comes last and is tested again, since it was found earlier and may have gone since.
        std::optional<QString> cli = cached ? cached : sources->findClaude();
        if (!cli && located && isExecutableFile(*located)) cli = located;
        ClaudeUsageProbe::FetchResult result;
        if (cli) {
          result = sources->fetchClaude(*cli);
        } else {
          result.failure = ClaudeUsageProbe::Failure::cliNotFound;
        }
        // The program travels back with the result, so that claudeCLI_ is written on the main
        // thread alone; an empty one makes the next probe search again.
        postToMain(this, [this, cli, result] { finishClaudeProbe(cli, result); });
      });
}

void UsageTracker::locationsResolved() {
  // Amp's meters are read only once its program is known, which may be only now.
  if (!extra_.count(AgentKind::amp) && locatedProgram(AgentKind::amp)) {
    refreshOthers(AgentKind::amp);
  }
  // The running probe copied the located program when it was posted and cannot see a new one, and
  // refreshClaude would return at once. The flag leaves the retry to finishClaudeProbe.
  if (probing_) {
    recheckMissingClaude_ = true;
  } else if (claudeState_ == ClaudeUsageState::cliNotFound) {
    refreshClaude(true);
  }
}

void UsageTracker::finishClaudeProbe(std::optional<QString> cli,
                                     const ClaudeUsageProbe::FetchResult& result) {
  // Lowered before anything else, because the forced retry below would otherwise be refused. The
  // recheck flag is cleared for every outcome, so one change of locations leads to one retry at
  // most.
  probing_ = false;
  const bool recheck = std::exchange(recheckMissingClaude_, false);
  claudeCLI_ = std::move(cli);
  if (result.succeeded()) {
    // Meters go in before the state, so a listener told that the state is live already finds the
    // new figures.
    setClaude(fresh(result.meters));
    setClaudeState(ClaudeUsageState::live);
    return;
  }
  if (result.failure == ClaudeUsageProbe::Failure::cliNotFound) {
    setClaudeState(ClaudeUsageState::cliNotFound);
    // This probe asked the locations known before they were resolved.
    if (recheck) refreshClaude(true);
  } else if (result.failure == ClaudeUsageProbe::Failure::notSignedIn) {
    setClaudeState(ClaudeUsageState::notSignedIn);
  } else if (claudeState_ != ClaudeUsageState::live) {
    setClaudeState(ClaudeUsageState::unavailable);
  }
}

void UsageTracker::refreshCodex() {
  queue_->post([this, sources = sources_] {
    std::optional<std::vector<UsageMeter>> meters = sources->readCodex();
    // No value means there was nothing to read and keeps the old meters, whereas an empty list is
    // a reading and clears them.
    if (!meters) return;
    postToMain(this, [this, meters = std::move(*meters)] { setCodex(fresh(meters)); });
  });
}

void UsageTracker::refreshOthers(std::optional<AgentKind> agent) {
  const bool wantsAmp = !agent || *agent == AgentKind::amp;
  const bool wantsOpenCode = !agent || *agent == AgentKind::opencode;
  if (!wantsAmp && !wantsOpenCode) return;
  // Looked up when the job is posted, as is `now`; time spent waiting in the queue does not move
  // either.
  const std::optional<QString> ampCLI = locatedProgram(AgentKind::amp);
  queue_->post([this, sources = sources_, wantsAmp, wantsOpenCode, ampCLI, now = clock_.now()] {
    // Holds only the agents actually read, so the other agent's entry stays untouched. While Amp's
    // program is unknown it gets no entry, which is how locationsResolved can tell that it was
    // never read.
    std::map<AgentKind, std::vector<UsageMeter>> results;
    if (wantsAmp && ampCLI) results[AgentKind::amp] = sources->amp(*ampCLI);
    if (wantsOpenCode) {
      const QString database =
          AgentEnvironment::current().home + QStringLiteral("/.local/share/opencode/opencode.db");
      results[AgentKind::opencode] = sources->openCode(database, now);
    }
    postToMain(this, [this, results = std::move(results)] {
      bool changed = false;
      for (const auto& [kind, meters] : results) {
        // Creates the entry even for an empty reading, which marks the agent as read without a
        // signal. Changes to both agents share one signal.
        auto& slot = extra_[kind];
        if (slot != meters) {
          slot = meters;
          changed = true;
        }
      }
      if (changed) Q_EMIT extraChanged();
    });
  });
}

void UsageTracker::ingestClaudeStatusLine(const json& payload) {
  const json* limits = JsonValues::objectMember(payload, "rate_limits");
  if (!limits) return;
  const auto rows = limits->find("limits");
  if (rows == limits->end() || !rows->is_array()) return;
  // Only a list of objects is a list of limits; anything else in it makes it none.
  for (const json& row : *rows) {
    if (!row.is_object()) return;
  }
  setClaude(fresh(metersFromLimitRows(*rows)));
}

std::vector<UsageMeter> UsageTracker::metersFromLimitRows(const json& rows) {
  std::vector<UsageMeter> meters;
  if (!rows.is_array()) return meters;
  for (const json& row : rows) {
    if (!row.is_object()) continue;
    const auto percent = row.find("percent");
    if (percent == row.end() || !percent->is_number()) continue;
    UsageMeter meter;
    meter.agent = AgentKind::claude;
    meter.percent = percent->get<double>();
    // A row without a kind counts as "usage" and, if its scope gives no name either, is labelled
    // "Weekly · usage".
    const QString kind = JsonValues::string(row, "kind").value_or(QStringLiteral("usage"));
    if (kind == QLatin1String("session")) {
      meter.label = QStringLiteral("5-hour");
    } else if (kind == QLatin1String("weekly_all")) {
      meter.label = QStringLiteral("Weekly");
    } else {
      // The model's name wins over the surface's, and the kind stands in when both are missing: a
      // model named "Large" gives "Weekly · Large", while a nameless "weekly_x" gives "Weekly ·
      // weekly_x".
      std::optional<QString> name;
      if (const json* scope = JsonValues::objectMember(row, "scope")) {
        if (const json* model = JsonValues::objectMember(*scope, "model"))
          name = JsonValues::string(*model, "display_name");
        if (!name) {
          if (const json* surface = JsonValues::objectMember(*scope, "surface")) {
            name = JsonValues::string(*surface, "display_name");
          }
        }
      }
      meter.label = QStringLiteral("Weekly \u00B7 ") + name.value_or(kind);
    }
    // A time that cannot be read leaves the reset empty, and fresh() then keeps the meter.
    if (const auto resets = JsonValues::string(row, "resets_at"))
      meter.resetsAt = internetDate(*resets);
    // The payload's own word is taken as it is; usageSeverity() is not consulted.
    meter.severity = JsonValues::string(row, "severity").value_or(QStringLiteral("normal"));
    meters.push_back(std::move(meter));
  }
  return meters;
}

std::vector<AgentKind> UsageTracker::islandAgents(const std::vector<AgentKind>& chosen) const {
  std::vector<AgentKind> result;
  // A choice is final: its agents are kept even without meters, and one naming no candidate gives
  // an empty result instead of falling back to the automatic ranking.
  if (!chosen.empty()) {
    for (AgentKind agent : chosen) {
      if (isIslandCandidate(agent) && result.size() < 2) result.push_back(agent);
    }
    return result;
  }
  const QDateTime now = clock_.now();
  std::vector<std::pair<AgentKind, int>> withMeters;
  for (AgentKind agent : kIslandCandidates) {
    if (!meters(agent).empty())
      withMeters.emplace_back(agent, AgentActivity::prompts(agent, 7, now));
  }
  // Stability settles ties in the island's order: with 4 prompts for Claude Code, 9 for Codex and
  // 4 for Amp, the result is Codex, then Claude Code.
  std::stable_sort(withMeters.begin(), withMeters.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& entry : withMeters) {
    if (result.size() == 2) break;
    result.push_back(entry.first);
  }
  return result;
}

std::vector<UsageMeter> UsageTracker::meters(AgentKind agent) const {
  if (agent == AgentKind::claude) return claude_;
  if (agent == AgentKind::codex) return codex_;
  const auto found = extra_.find(agent);
  return found == extra_.end() ? std::vector<UsageMeter>{} : found->second;
}

std::optional<std::vector<UsageMeter>> UsageTracker::readCodexLimits() {
  const AgentEnvironment::Locations locations = AgentEnvironment::current();
  const auto folder = locations.dirs.find(AgentKind::codex);
  // Without a known folder there is no reading at all, so refreshCodex leaves the meters alone.
  if (folder == locations.dirs.end()) return std::nullopt;
  return CodexLimits::read(folder->second, QDateTime::currentDateTimeUtc());
}

// A reset falling exactly on the current moment counts as past; a meter without a reset time is
// kept. This runs when figures arrive, so a meter that expires later stays stored until the next
// reading replaces it.
std::vector<UsageMeter> UsageTracker::fresh(std::vector<UsageMeter> meters) const {
  std::erase_if(meters, [this](const UsageMeter& meter) {
    return meter.resetsAt && *meter.resetsAt <= clock_.now();
  });
  return meters;
}

void UsageTracker::setClaudeState(ClaudeUsageState state) {
  if (claudeState_ == state) return;
  claudeState_ = state;
  Q_EMIT claudeStateChanged();
}

// Lists are compared in order and over every field, so the same meters in another order count as a
// change.
void UsageTracker::setClaude(std::vector<UsageMeter> meters) {
  if (claude_ == meters) return;
  claude_ = std::move(meters);
  Q_EMIT claudeChanged();
}

void UsageTracker::setCodex(std::vector<UsageMeter> meters) {
  if (codex_ == meters) return;
  codex_ = std::move(meters);
  Q_EMIT codexChanged();
}
