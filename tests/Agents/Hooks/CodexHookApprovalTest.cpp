/*
 * Tests the code that brings the user to the hooks section of the Codex settings by opening a link
 * and then pressing an item in the app's accessibility tree. Element is an in-memory tree that
 * counts presses, so find() and press() run without a desktop. The opener, the app registry and
 * the accessibility layer are swapped through setShared. Those fakes live on the test's stack, so
 * each test sets the shared pointer back to nullptr before they go away.
 */
#include <gtest/gtest.h>

#include "Agents/Hooks/CodexHookApproval.h"
#include "Platform/Accessibility.h"
#include "Platform/AppRegistry.h"
#include "Platform/UrlOpener.h"

namespace {

struct Element : AccessibleElement, std::enable_shared_from_this<Element> {
  std::map<QString, QString> texts;
  std::vector<std::shared_ptr<AccessibleElement>> kids;
  // Weak, because the parent already owns its children through kids; a strong pointer back would
  // form a cycle that is never freed.
  std::weak_ptr<Element> up;
  bool pressable = false;
  int presses = 0;

  std::optional<QString> text(const QString& attribute) const override {
    const auto it = texts.find(attribute);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::vector<std::shared_ptr<AccessibleElement>>> children() const override {
    return kids;
  }
  std::shared_ptr<AccessibleElement> parent() const override { return up.lock(); }
  bool press() override {
    // Counts failed attempts as well, so a test can tell an element that was tried from one that
    // was passed over.
    ++presses;
    return pressable;
  }
  std::shared_ptr<Element> add(std::map<QString, QString> childTexts = {}) {
    auto child = std::make_shared<Element>();
    child->texts = std::move(childTexts);
    // Needs this element to be held by a shared_ptr already; on a plain stack object
    // shared_from_this() would throw.
    child->up = shared_from_this();
    kids.push_back(child);
    return child;
  }
};

TEST(CodexHookApproval, FindMatchesExactTextInAttributeOrderBreadthFirst) {
  auto root = std::make_shared<Element>();
  auto a = root->add({{"AXTitle", "hooks"}});
  auto deep = a->add({{"AXValue", "Hooks"}});
  auto b = root->add({{"AXTitle", "General"}, {"AXDescription", "Hooks"}});
  // The lower-case "hooks" does not match, and b wins over deep because it is one level higher,
  // though its match is only in AXDescription.
  EXPECT_EQ(CodexHookApproval::find("Hooks", root), b);
  EXPECT_EQ(CodexHookApproval::find("General", root), b);
  EXPECT_EQ(CodexHookApproval::find("Missing", root), nullptr);
}

TEST(CodexHookApproval, SearchStopsAfterSixThousandElements) {
  auto root = std::make_shared<Element>();
  for (int i = 0; i < 6000; ++i) root->add();
  // The root and its 6000 children come first in breadth-first order, so this match is element
  // 6002 and lies past the limit.
  std::static_pointer_cast<Element>(root->kids.front())->add({{"AXTitle", "Hooks"}});
  EXPECT_EQ(CodexHookApproval::find("Hooks", root), nullptr);
}

TEST(CodexHookApproval, PressFallsThroughToAtMostThreeAncestors) {
  auto root = std::make_shared<Element>();
  auto row = root->add();
  auto l1 = row->add();
  auto l2 = l1->add();
  auto text = l2->add({{"AXValue", "Hooks"}});
  // From text the way up is l2, l1, row: the third ancestor, just within reach.
  row->pressable = true;
  EXPECT_TRUE(CodexHookApproval::press(text));
  EXPECT_EQ(row->presses, 1);
  auto l3 = text->add();
  EXPECT_FALSE(CodexHookApproval::press(l3));  // the row is four levels up
  EXPECT_EQ(row->presses, 1);
}

TEST(CodexHookApproval, OpenHandsTheLinkToTheDesktopAndPressesNothingWithoutTrust) {
  FakeUrlOpener opener;
  UrlOpener::setShared(&opener);
  CodexHookApproval::open();
  UrlOpener::setShared(nullptr);
  ASSERT_EQ(opener.opened.size(), 1);
  EXPECT_EQ(opener.opened[0], QUrl("codex://settings"));
  EXPECT_FALSE(Accessibility::shared().isTrusted());

  FakeAppRegistry apps;
  AppRegistry::setShared(&apps);
  EXPECT_FALSE(CodexHookApproval::isAppInstalled());
  apps.installed << "com.openai.codex";
  EXPECT_TRUE(CodexHookApproval::isAppInstalled());
  AppRegistry::setShared(nullptr);
}

TEST(CodexHookApproval, PollPressesTheHooksItemOnceItAppears) {
  struct FakeLayer : Accessibility {
    std::shared_ptr<Element> app;
    int asked = 0;
    bool isTrusted() const override { return true; }
    std::shared_ptr<AccessibleElement> application(const QString& id) override {
      // The id is tested first, so only requests for Codex are counted; the first gets nullptr and
      // the second gets the app.
      if (id != "com.openai.codex" || ++asked < 2) return nullptr;  // starts late
      return app;
    }
  } layer;
  layer.app = std::make_shared<Element>();
  auto item = layer.app->add({{"AXTitle", "Hooks"}});
  item->pressable = true;
  Accessibility::setShared(&layer);
  CodexHookApproval::selectHooksSection(std::chrono::seconds(5));
  Accessibility::setShared(nullptr);
  // Two requests mean that polling went on after the miss and stopped at the press instead of
  // using up the five seconds.
  EXPECT_EQ(layer.asked, 2);
  EXPECT_EQ(item->presses, 1);
}

}  // namespace
