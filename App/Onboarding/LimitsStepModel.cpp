/*
 * Builds the two rows of the guide's Limits step, Codex first and then Claude. Signals from the
 * tracker and from the setup status lead to rebuild(), which reads the current values of both and
 * puts them through the static buildRows(). For Claude the tracker's state picks the text, steps
 * and button; the setup only decides the wording when the program is not found. "Check Again" asks
 * the tracker for a new probe, and its outcome comes back through the same signals.
 */
#include "Onboarding/LimitsStepModel.h"

#include <cmath>

#include "Agents/Usage/ClaudeProgramMissing.h"
#include "Onboarding/SetupStatus.h"

namespace {

using Status = SetupRowData::Status;

// How to get the program the limits come from: `what` is "Claude Code" when nothing of it is
// on this machine, else "the claude command" (Claude Code runs from an editor or the desktop
// app, which have none of their own).
Instructions installSteps(const QString& what) {
  // Made anew on each call because the first step names `what`, unlike the fixed list below.
  return {{QStringLiteral("Open a **terminal** and install %1:").arg(what),
           QString::fromLatin1(LimitsStepModel::kInstallCommand)},
          {QStringLiteral("Run it once and sign in:"), QStringLiteral("claude")},
          {QStringLiteral("Come back here and click **Check Again**."), {}}};
}

const Instructions& notSignedInSteps() {
  static const Instructions steps = {
      {"Open a **terminal** and start Claude Code:", QStringLiteral("claude")},
      {"Sign in with your Claude account:", QStringLiteral("/login")},
      {"Come back here and click **Check Again**.", {}}};
  return steps;
}

}  // namespace

LimitsStepModel::LimitsStepModel(SetupStatus& status, UsageTracker* tracker, QObject* parent)
    : QObject(parent), status_(status), tracker_(tracker), rows_(this) {
  // Needed besides the tracker's signals: Claude Code's setup state can change the row's text
  // while the tracker's state stays the same.
  connect(&status_, &SetupStatus::agentsChanged, this, &LimitsStepModel::rebuild);
  // Without a tracker only the setup status drives the rows.
  if (tracker) {
    connect(tracker, &UsageTracker::claudeStateChanged, this, &LimitsStepModel::rebuild);
    connect(tracker, &UsageTracker::claudeChanged, this, &LimitsStepModel::rebuild);
    connect(tracker, &UsageTracker::codexChanged, this, &LimitsStepModel::rebuild);
  }
  rebuild();
}

QString LimitsStepModel::summary(const std::vector<UsageMeter>& meters) {
  QStringList parts;
  // Stops after two meters; an empty list gives an empty string.
  for (size_t i = 0; i < meters.size() && i < 2; ++i) {
    const double rounded = std::round(meters[i].percent);  // halves away from zero
    // Converting NaN, an infinity or a value outside qint64 to an integer is undefined, so such
    // values show a dash instead. 42.5 becomes "43", NaN becomes "–", and -0.4, rounded to
    // negative zero, becomes "0".
    const QString percent = std::isfinite(rounded) && std::abs(rounded) < 1e15
                                ? QString::number(static_cast<qint64>(rounded))
                                : QStringLiteral("–");
    parts << meters[i].label + QLatin1Char(' ') + percent + QLatin1Char('%');
  }
  return parts.join(QStringLiteral(" · "));
}

// Both rows are there in every state. `claude` is read only in the live state and `claudeSetup`
// only in cliNotFound.
std::vector<SetupRowData> LimitsStepModel::buildRows(ClaudeUsageState claudeState,
                                                     const std::vector<UsageMeter>& claude,
                                                     const std::vector<UsageMeter>& codex,
                                                     AgentSetup::State claudeSetup) {
  SetupRowData codexRow;
  codexRow.key = QStringLiteral("codex");
  codexRow.title = QStringLiteral("Codex");
  codexRow.agent = QStringLiteral("codex");
  codexRow.iconSize = 20;
  codexRow.iconInWindow = false;  // the guide's window is dark like the island
  // Codex has no state of its own here: having meters at all is what makes its row done.
  if (!codex.empty()) {
    codexRow.status = Status::done;
    codexRow.statusText = summary(codex);
  } else {
    codexRow.status = Status::pending;
    codexRow.statusText = QStringLiteral("Shows after you use Codex");
  }

  SetupRowData claudeRow;
  claudeRow.key = QStringLiteral("claude");
  claudeRow.title = QStringLiteral("Claude");
  claudeRow.agent = QStringLiteral("claude");
  claudeRow.iconSize = 22;
  claudeRow.iconInWindow = false;
  const SetupRowData::Button checkAgain{QStringLiteral("Check Again"),
                                        QStringLiteral("checkAgain")};
  switch (claudeState) {
    case ClaudeUsageState::checking:
      claudeRow.status = Status::pending;
      claudeRow.statusText = QStringLiteral("Checking…");
      break;
    case ClaudeUsageState::live:
      claudeRow.status = Status::done;
      claudeRow.statusText = summary(claude);
      break;
    case ClaudeUsageState::cliNotFound:
      claudeRow.status = Status::attention;
      claudeRow.statusText = claudeProgramMissingText(claudeSetup);
      claudeRow.buttons = {checkAgain};
      // In any other setup state, Claude Code counts as present and only its command is missing,
      // so the detail and the first step ask for the command instead of the whole program.
      if (claudeSetup == AgentSetup::State::notInstalled) {
        claudeRow.detailText = QStringLiteral(
            "Tamberlyn gets your limits from Claude Code. Install Claude Code to see them. The "
            "desktop app cannot share them.");
        claudeRow.instructions = installSteps(QStringLiteral("Claude Code"));
      } else {
        claudeRow.detailText = QStringLiteral(
            "Tamberlyn gets your limits from the claude command, which is not in ~/.local/bin "
            "or on your shell's PATH. The desktop app cannot share them.");
        claudeRow.instructions = installSteps(QStringLiteral("the claude command"));
      }
      break;
    // The program was found here, so the steps begin with starting it, not with installing it.
    case ClaudeUsageState::notSignedIn:
      claudeRow.status = Status::attention;
      claudeRow.statusText = QStringLiteral("Claude Code is not signed in");
      claudeRow.buttons = {checkAgain};
      claudeRow.instructions = notSignedInSteps();
      break;
    // No steps for this state: the text explains, and checking again is all the row offers.
    case ClaudeUsageState::unavailable:
      claudeRow.status = Status::attention;
      claudeRow.statusText = QStringLiteral("Cannot read limits now");
      claudeRow.buttons = {checkAgain};
      claudeRow.detailText = QStringLiteral(
          "Claude Code did not send limits. API key accounts have no plan limits. Try again "
          "later.");
      break;
  }
  return {codexRow, claudeRow};
}

void LimitsStepModel::rebuild() {
  const AgentSetup::State claude = status_.agent(AgentKind::claude).state();
  // Also the case once the tracker has been destroyed, as the QPointer is null from then on. Empty
  // meters leave Codex pending, and `checking` leaves Claude pending.
  if (!tracker_) {
    rows_.setRows(buildRows(ClaudeUsageState::checking, {}, {}, claude));
    return;
  }
  rows_.setRows(
      buildRows(tracker_->claudeState(), tracker_->claude(), tracker_->codex(), claude));
}

void LimitsStepModel::act(const QString& key, const QString& action) {
  // Other keys and actions, and a missing tracker, are ignored.
  if (key == QLatin1String("claude") && action == QLatin1String("checkAgain") && tracker_) {
    // True forces the probe. The rows are not rebuilt here but when the tracker reports a change.
    tracker_->refreshClaude(true);
  }
}
