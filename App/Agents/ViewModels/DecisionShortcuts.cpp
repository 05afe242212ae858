#include "Agents/ViewModels/DecisionShortcuts.h"

#include "Agents/ViewModels/DecisionCardModel.h"
#include "Agents/ViewModels/QuestionCardModel.h"
#include "Agents/ViewModels/SessionListModel.h"
#include "Agents/ViewModels/TextSelection.h"

DecisionShortcuts::DecisionShortcuts(SessionListModel& sessions, std::unique_ptr<KeyGrab> grab,
                                     QObject* parent)
    : QObject(parent), sessions_(sessions), grab_(std::move(grab)) {
  grab_->onKey = [this](const KeyGrab::KeyEvent& event) { process(event); };
  // Owners are checked after every change of a session's decisions; a burst of requests
  // makes one update, which asks the display where the pointer is, not one each.
  connect(&sessions_, &SessionListModel::shortcutOwnersChanged, this, [this] {
    if (updateQueued_) return;
    updateQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          updateQueued_ = false;
          update();
        },
        Qt::QueuedConnection);
  });
  if (TextSelection* selection = sessions_.selection()) {
    connect(selection, &TextSelection::hasTextChanged, this, &DecisionShortcuts::update);
  }
}

DecisionShortcuts::~DecisionShortcuts() {
  for (quint32 key : {kAllow, kDeny, kSubmit, kKeypadSubmit, kCopy}) grab_->release(key);
}

void DecisionShortcuts::follow(DecisionCardModel* question) {
  if (followed_ == question) return;
  disconnect(completeness_);
  followed_ = question;
  if (auto* card = qobject_cast<QuestionCardModel*>(question)) {
    completeness_ =
        connect(card, &QuestionCardModel::stateChanged, this, &DecisionShortcuts::update);
  }
}

void DecisionShortcuts::take(quint32 keysym, bool wanted) {
  if (wanted) {
    grab_->grab(keysym, KeyGrab::Modifiers::control);
  } else {
    grab_->release(keysym);
  }
}

void DecisionShortcuts::update() {
  DecisionCardModel* permission = sessions_.permissionShortcutOwner();
  DecisionCardModel* question = sessions_.questionShortcutOwner();
  follow(question);
  const TextSelection* selection = sessions_.selection();
  const bool hasSelection = selection && selection->hasText();
  // Where the pointer is costs a round trip to the display: asked only when a card or a
  // selection could take the keys.
  const bool isLive = (permission || question || hasSelection) && live && live() &&
                      grab_->availability() == KeyGrab::Availability::available;
  const bool answersPermission = isLive && permission && !permission->answered();
  const auto* asked = qobject_cast<QuestionCardModel*>(question);
  const bool answersQuestion = isLive && asked && !asked->answered() && asked->isComplete();
  take(kAllow, answersPermission);
  take(kDeny, answersPermission);
  take(kSubmit, answersQuestion);
  take(kKeypadSubmit, answersQuestion);
  take(kCopy, isLive && hasSelection);

  // The hints follow the keys that are really taken.
  DecisionCardModel* showPermission =
      grab_->isGrabbed(kAllow) && grab_->isGrabbed(kDeny) ? permission : nullptr;
  DecisionCardModel* showQuestion = grab_->isGrabbed(kSubmit) ? question : nullptr;
  if (shownPermission_ && shownPermission_ != showPermission) {
    shownPermission_->setShortcutsActive(false);
  }
  if (shownQuestion_ && shownQuestion_ != showQuestion) shownQuestion_->setShortcutsActive(false);
  shownPermission_ = showPermission;
  shownQuestion_ = showQuestion;
  if (showPermission) showPermission->setShortcutsActive(true);
  if (showQuestion) showQuestion->setShortcutsActive(true);
}

void DecisionShortcuts::process(const KeyGrab::KeyEvent& event) {
  if (!event.pressed || event.repeat || !event.control) return;
  // The pointer may have left since the last check: such a press is lost, and the keys go
  // back at once.
  if (!live || !live()) {
    update();
    return;
  }
  if (event.keysym == kAllow || event.keysym == kDeny) {
    auto* card = qobject_cast<PermissionCardModel*>(sessions_.permissionShortcutOwner());
    if (!card) return;
    if (event.keysym == kAllow) {
      card->allow();
    } else {
      card->deny();
    }
  } else if (event.keysym == kSubmit || event.keysym == kKeypadSubmit) {
    auto* card = qobject_cast<QuestionCardModel*>(sessions_.questionShortcutOwner());
    if (card && card->isComplete()) card->submit();
  } else if (event.keysym == kCopy) {
    if (const TextSelection* selection = sessions_.selection()) selection->copy();
  }
}
