/*
 * Runs the setup guide: it keeps the current step, owns the status and the step models that read
 * it, and hands the closing actions to callbacks. Buttons, go() and jumpTo() all change the step
 * through show(), which checks the range, prepares the step and then signals. setShown() starts
 * and stops the status with the window. The launch-at-login value is a copy of the system's state,
 * which only readLaunchAtLogin() updates.
 */
#include "Onboarding/SetupGuide.h"

#include <QVariantMap>

#include "Preferences/Preferences.h"

namespace {

// A null title leaves the key out of the map, as for the entries of tips().
QVariantMap entry(const char* symbol, const char* title, const char* text) {
  QVariantMap map{{QStringLiteral("symbol"), QString::fromUtf8(symbol)},
                  {QStringLiteral("text"), QString::fromUtf8(text)}};
  if (title) map.insert(QStringLiteral("title"), QString::fromUtf8(title));
  return map;
}

}  // namespace

SetupGuide::SetupGuide(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  // Made first, because the step models below keep using it; it is also declared before them, so
  // it is destroyed after them. From here on only services_ may be read, as the parameter has been
  // moved from.
  status_ = std::make_unique<SetupStatus>(services_.status);
  agents_ = std::make_unique<AgentsStepModel>(*status_, services_.agentActions);
  limits_ = std::make_unique<LimitsStepModel>(*status_, services_.tracker);
  permissions_ = std::make_unique<PermissionsStepModel>(*status_);
  readLaunchAtLogin();
}

SetupGuide::~SetupGuide() = default;

QString SetupGuide::primaryTitle() const {
  if (step_ == welcomeStep) return QStringLiteral("Get Started");
  if (step_ == doneStep) return QStringLiteral("Start Using Tamberlyn");
  return QStringLiteral("Continue");
}

void SetupGuide::go(int step) { show(step, true); }

void SetupGuide::jumpTo(const QVariantList& arguments) {
  if (arguments.size() != 1) return;
  // Integers of every width, but no text, no truth value and no fraction.
  switch (arguments.first().metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
      break;
    default:
      return;
  }
  // Compared at 64 bits before the cast to int. Otherwise 4294967297 would wrap to 1 and show the
  // Agents step.
  const qlonglong step = arguments.first().toLongLong();
  if (step < welcomeStep || step > doneStep) return;
  show(int(step), false);
}

void SetupGuide::show(int step, bool animated) {
  // The buttons rely on this check: back() on Welcome asks for -1 and skip() on Done for 5, and
  // both change nothing. Asking for the current step does not prepare it again either.
  if (step < welcomeStep || step > doneStep || step == step_) return;
  step_ = step;
  stepAnimated_ = animated;
  // Each step is shown anew: the Agents step forgets its last error, the Done step reads the
  // login item again.
  if (step_ == agentsStep) agents_->reset();
  if (step_ == doneStep) readLaunchAtLogin();
  // Comes last, so that bindings which react to it find the step, the animation flag and the
  // step's data already set.
  Q_EMIT stepChanged();
}

// On Done the step stays as it is: finish runs first, then showIsland, and a callback that is not
// set is skipped.
void SetupGuide::primary() {
  if (step_ != doneStep) return go(step_ + 1);
  if (services_.finish) services_.finish();
  if (services_.showIsland) services_.showIsland();
}

void SetupGuide::copyCommand(const QString& command) {
  if (services_.copy) services_.copy(command);
}

void SetupGuide::setShown(bool shown) {
  if (shown) {
    // The login item may have changed elsewhere while the window was hidden.
    readLaunchAtLogin();
    status_->start();
  } else {
    status_->stop();
  }
}

void SetupGuide::setLaunchAtLogin(bool enabled) {
  if (!services_.prefs) return;
  services_.prefs->setLaunchAtLogin(enabled);
  // A registration that failed leaves the switch where the system really is.
  readLaunchAtLogin();
}

// Without preferences the switch reads as off. It signals only a real change, so it can be called
// at every show.
void SetupGuide::readLaunchAtLogin() {
  const bool enabled = services_.prefs && services_.prefs->launchAtLogin();
  if (enabled == launchAtLogin_) return;
  launchAtLogin_ = enabled;
  Q_EMIT launchAtLoginChanged();
}

QVariantList SetupGuide::features() {
  return {
      entry("terminal.fill", "Agents", "See Claude Code, Codex and more. Approve from the notch."),
      entry("music.note", "Now Playing", "Control your music players."),
      entry("square.grid.2x2.fill", "Widgets", "See your calendar, reminders and pull requests."),
      entry("tray.full.fill", "Shelf", "Drop files on the notch to keep them."),
      entry("sun.max.fill", "Your computer", "Control volume, brightness and keyboard light.")};
}

QVariantList SetupGuide::tips() {
  return {
      entry("cursorarrow.motionlines", nullptr,
            "Move the pointer to the notch to open the island."),
      entry("terminal.fill", nullptr, "The island opens when an agent needs you."),
      entry("arrow.up.right", nullptr, "Click a session to go back to it."),
      entry("tray.and.arrow.down", nullptr, "Drag files to the notch to keep them on the shelf."),
      entry("square.stack", nullptr, "Right-click a stack of files to split it."),
      entry("hand.draw", nullptr, "Swipe with two fingers to change the widget.")};
}
