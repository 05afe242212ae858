#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "Platform/KeyGrab.h"

class DecisionCardModel;
class SessionListModel;

// The decision cards' keys: Ctrl+Y allows and Ctrl+N denies the permission card that takes
// the shortcuts, Ctrl+Return (or Ctrl+Enter on the keypad) submits the question card that
// takes them once it is complete, and Ctrl+C copies the text selected in the cards
// (TextSelection). The island's window never has the keyboard, so the keys are taken from
// the whole desktop through key grabs; a grabbed key reaches no other window, so each is
// grabbed only while `live` holds (the pointer rests on the open island showing the cards)
// and a card or a selection takes it, and given back at the first update() that finds
// otherwise.
// A card's hints show while its keys are taken (DecisionCardModel::shortcutsActive): where
// the desktop leaves no way to a key, the grab refuses it and its hint does not show.
//
// update() runs by itself on the next turn of the event loop after the owners change, and at
// once when the question's completeness or the selection's presence changes; whoever
// knows the pointer and the island calls it when they change. Main thread only; `sessions`
// must outlive this object.
class DecisionShortcuts : public QObject {
  Q_OBJECT

 public:
  static constexpr quint32 kAllow = 0x79;      // XK_y
  static constexpr quint32 kDeny = 0x6e;       // XK_n
  static constexpr quint32 kSubmit = 0xff0d;   // XK_Return
  static constexpr quint32 kKeypadSubmit = 0xff8d;  // XK_KP_Enter
  static constexpr quint32 kCopy = 0x63;            // XK_c

  DecisionShortcuts(SessionListModel& sessions, std::unique_ptr<KeyGrab> grab,
                    QObject* parent = nullptr);
  ~DecisionShortcuts() override;

  // Whether the cards' keys may be taken now; unset never.
  std::function<bool()> live;

  // Grabs or gives back each key to follow `live` and the cards now.
  void update();

 private:
  void follow(DecisionCardModel* question);
  void take(quint32 keysym, bool wanted);
  void process(const KeyGrab::KeyEvent& event);

  SessionListModel& sessions_;
  const std::unique_ptr<KeyGrab> grab_;
  QPointer<DecisionCardModel> followed_;  // the question whose completeness is watched
  QMetaObject::Connection completeness_;
  QPointer<DecisionCardModel> shownPermission_;  // the cards whose hints show now
  QPointer<DecisionCardModel> shownQuestion_;
  bool updateQueued_ = false;
};
