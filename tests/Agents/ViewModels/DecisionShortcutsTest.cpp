// The decision cards' keys: taken from the desktop only while the island says the pointer rests
// on it and a card (or, for Ctrl+C, a selection) takes them, given back otherwise, and
// answering the card that owns them or copying the selection.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <set>

#include "Agents/ViewModels/AgentViewsFixture.h"
#include "Agents/ViewModels/DecisionShortcuts.h"
#include "Agents/ViewModels/TextSelection.h"

namespace {

using nlohmann::json;

// Records grabs; presses are sent through onKey as the server would.
class FakeKeyGrab final : public KeyGrab {
 public:
  Availability availability() override { return Availability::available; }
  bool grab(quint32 keysym, Modifiers modifiers) override {
    grabbed.insert(keysym);
    lastModifiers = modifiers;
    return true;
  }
  void release(quint32 keysym) override { grabbed.erase(keysym); }
  bool isGrabbed(quint32 keysym) const override { return grabbed.count(keysym) != 0; }

  void press(quint32 keysym, bool control = true) {
    KeyEvent event;
    event.keysym = keysym;
    event.pressed = true;
    event.control = control;
    onKey(event);
  }

  std::set<quint32> grabbed;
  Modifiers lastModifiers = Modifiers::any;
};

class DecisionShortcutsTest : public AgentViewsTest {
 protected:
  DecisionShortcutsTest() {
    auto grab = std::make_unique<FakeKeyGrab>();
    keys = grab.get();
    shortcuts = std::make_unique<DecisionShortcuts>(list(), std::move(grab));
    shortcuts->live = [this] { return pointerOver; };
  }

  bool pointerOver = false;
  FakeKeyGrab* keys = nullptr;
  std::unique_ptr<DecisionShortcuts> shortcuts;
};

TEST_F(DecisionShortcutsTest, AllowAndDenyKeysFollowThePointerAndTheFirstCard) {
  auto first = request(AgentKind::claude, "a", bashRequest("one"));
  clock_.advance(1000);
  auto second = request(AgentKind::codex, "b", bashRequest("two"));
  drainEvents();
  auto* owner = cardAs<PermissionCardModel>(AgentKind::codex, "b");
  ASSERT_TRUE(owner && owner->takesShortcuts());

  // Pointer elsewhere: nothing is taken from the window the user types in.
  shortcuts->update();
  EXPECT_TRUE(keys->grabbed.empty());
  EXPECT_FALSE(owner->shortcutsActive());

  pointerOver = true;
  shortcuts->update();
  EXPECT_EQ(keys->grabbed, (std::set<quint32>{DecisionShortcuts::kAllow, DecisionShortcuts::kDeny}));
  EXPECT_EQ(keys->lastModifiers, KeyGrab::Modifiers::control);
  EXPECT_TRUE(owner->shortcutsActive());

  keys->press(DecisionShortcuts::kAllow);
  EXPECT_EQ(decisionOf(second->read()), (json{{"behavior", "allow"}}));
  drainEvents();
  // The next card takes the keys over, and its hints show.
  auto* next = cardAs<PermissionCardModel>(AgentKind::claude, "a");
  ASSERT_TRUE(next && next->takesShortcuts());
  EXPECT_TRUE(next->shortcutsActive());

  // The pointer left: a press that still arrives answers nothing, and the keys go back.
  pointerOver = false;
  keys->press(DecisionShortcuts::kDeny);
  EXPECT_TRUE(keys->grabbed.empty());
  EXPECT_FALSE(next->shortcutsActive());
  EXPECT_FALSE(next->answered());

  pointerOver = true;
  shortcuts->update();
  keys->press(DecisionShortcuts::kDeny);
  EXPECT_EQ(decisionOf(first->read())["behavior"], "deny");
  drainEvents();
  EXPECT_TRUE(keys->grabbed.empty());  // no card left
}

TEST_F(DecisionShortcutsTest, SubmitKeyIsTakenOnlyForACompleteQuestion) {
  auto ask = request(AgentKind::claude, "q",
                     questionRequest({{{"question", "Which?"},
                                       {"multiSelect", true},
                                       {"options", {{{"label", "A"}}, {{"label", "B"}}}}}}));
  drainEvents();
  auto* card = cardAs<QuestionCardModel>(AgentKind::claude, "q");
  ASSERT_TRUE(card);
  pointerOver = true;
  shortcuts->update();
  EXPECT_TRUE(keys->grabbed.empty());  // nothing chosen yet
  EXPECT_FALSE(card->shortcutsActive());

  card->toggle(0, QStringLiteral("B"));
  ASSERT_TRUE(card->isComplete());
  EXPECT_TRUE(keys->grabbed.count(DecisionShortcuts::kSubmit));
  EXPECT_TRUE(card->shortcutsActive());
  keys->press(DecisionShortcuts::kSubmit);
  EXPECT_TRUE(card->answered());
  EXPECT_EQ(ask->read().state, BridgeView::State::answered);
}

// Ctrl+C is taken while text is selected in the cards and the pointer rests on the island,
// and puts the selection on the clipboard, its paragraphs as lines.
TEST_F(DecisionShortcutsTest, CopyKeyFollowsTheSelectionAndCopiesIt) {
  TextSelection* selection = list().selection();
  ASSERT_TRUE(selection);
  QObject edit;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear(QClipboard::Clipboard);
  pointerOver = true;
  shortcuts->update();
  EXPECT_FALSE(keys->isGrabbed(DecisionShortcuts::kCopy));

  selection->note(&edit, QStringLiteral("git push\u2029--force"));
  EXPECT_EQ(keys->grabbed, std::set<quint32>{DecisionShortcuts::kCopy});
  keys->press(DecisionShortcuts::kCopy);
  EXPECT_EQ(clipboard->text(QClipboard::Clipboard), QStringLiteral("git push\n--force"));

  pointerOver = false;
  shortcuts->update();
  EXPECT_TRUE(keys->grabbed.empty());
  pointerOver = true;
  shortcuts->update();
  EXPECT_TRUE(keys->isGrabbed(DecisionShortcuts::kCopy));
  selection->note(&edit, QString());
  EXPECT_TRUE(keys->grabbed.empty());
}

}  // namespace
