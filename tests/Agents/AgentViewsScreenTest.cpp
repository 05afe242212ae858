// The agents tab as drawn: offscreen grabs with the software renderer, checked by geometry
// and sampled colours with room for antialiasing. Every test saves its grab in its own
// folder (AgentViewGrab::save).

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QTest>
#include <functional>

#include "AgentViewGrab.h"
#include "Agents/Usage/UsageTracker.h"
#include "Agents/ViewModels/AgentViewsFixture.h"
#include "Harness/EventLoopWait.h"
#include "Harness/QStringPrinters.h"
#include "Notch/IslandViews.h"
#include "Notch/NotchViewModel.h"
#include "Notch/QuickIslandSurface.h"
#include "ViewsModule.h"

using nlohmann::json;

namespace {

// Whether a text edit below `from` shows a plain text that `matches` accepts; the first such
// item in `found` when given.
bool shownTextWhere(QQuickItem* from, const std::function<bool(const QString&)>& matches,
                    QQuickItem** found = nullptr) {
  for (QQuickItem* item : AgentViewGrab::itemsWith(from, "readOnly", true)) {
    QString shown;
    QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                              Q_ARG(int, item->property("length").toInt()));
    if (matches(shown)) {
      if (found) *found = item;
      return true;
    }
  }
  return false;
}

class AgentViewsScreenTest : public AgentViewsTest {
 protected:
  std::unique_ptr<AgentViewGrab> grabTab(int width = 600) {
    auto grab = std::make_unique<AgentViewGrab>(
        QStringLiteral("Agents/Views/AgentsTab.qml"),
        QVariantMap{{"tab", QVariant::fromValue(static_cast<QObject*>(tab_.get()))}}, width);
    EXPECT_TRUE(grab->ok()) << grab->errors().toStdString();
    return grab;
  }

  AgentSession* start(AgentKind agent, const char* id, AgentStatus status) {
    clock_.advance(1000);
    send(agent, event("SessionStart", {{"cwd", std::string("/home/alice/") + id}}, id));
    AgentSession* session = find(agent, id);
    session->setStatus(status);
    return session;
  }

  // A plan waiting for approval, shown on a grab of the tab.
  struct ShownPlan {
    std::unique_ptr<FakeBridge> bridge;  // waits for the answer while the test runs
    std::unique_ptr<AgentViewGrab> grab;
    QQuickItem* markdown = nullptr;      // the plan's text view; null when not shown
  };

  ShownPlan showPlan(const std::string& plan) {
    ShownPlan shown;
    shown.bridge = request(AgentKind::claude, "s1",
                           {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", plan}}}});
    drainEvents();
    shown.grab = grabTab();
    if (!shown.grab->ok()) return shown;
    shown.grab->grab();
    shown.markdown =
        AgentViewGrab::itemsWith(shown.grab->root(), "markdown", QString::fromStdString(plan))
            .value(0);
    return shown;
  }

  // The session row showing `project`.
  static QQuickItem* row(const AgentViewGrab& grab, const QString& project) {
    for (QQuickItem* item : AgentViewGrab::itemsWith(grab.root(), "projectName", project)) {
      if (item->property("decisions").isValid()) return item;
    }
    return nullptr;
  }
};

TEST_F(AgentViewsScreenTest, RowInEachBadgeState) {
  start(AgentKind::codex, "needs", AgentStatus::needsAttention());
  AgentSession* work = start(AgentKind::codex, "work", AgentStatus::thinking());
  work->setLastPrompt(QStringLiteral("refactor the parser"));
  work->setActivity(QStringLiteral("Reading Markdown.cpp"));
  start(AgentKind::codex, "done", AgentStatus::done())
      ->setLastMessage(QStringLiteral("All green."));
  start(AgentKind::codex, "idle", AgentStatus::idle());
  drainEvents();

  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  grab->save("badges");

  struct Expect {
    const char* project;
    std::function<bool(QColor)> badgePixel;
  };
  const Expect expectations[] = {{"needs", isOrangeish}, {"work", isBright}, {"done", isGreenish}};
  for (const Expect& e : expectations) {
    QQuickItem* r = row(*grab, e.project);
    ASSERT_TRUE(r) << e.project;
    QQuickItem* mark = AgentViewGrab::itemsWith(r, "agent", "codex").value(0);
    ASSERT_TRUE(mark) << e.project;
    const QRect m = AgentViewGrab::rectIn(mark);
    // The badge sits over the mark's bottom-trailing corner, reaching past it.
    const QRect badgeArea(m.x() + 11, m.y() + 10, 14, 14);
    // The working spinner is a canvas, painted on a later frame than the rest.
    QRect box = grab->boxOf(badgeArea, e.badgePixel);
    for (int attempt = 0; attempt < 50 && box.isEmpty(); ++attempt) {
      grab->grab();
      box = grab->boxOf(badgeArea, e.badgePixel);
    }
    EXPECT_FALSE(box.isEmpty()) << e.project;
  }
  // No badge on the idle row: nothing but the mark's own blue and the card around it.
  QQuickItem* idle = row(*grab, "idle");
  ASSERT_TRUE(idle);
  const QRect m = AgentViewGrab::rectIn(AgentViewGrab::itemsWith(idle, "agent", "codex")[0]);
  const QRect outside(m.right() - 1, m.bottom() - 1, 6, 6);
  EXPECT_TRUE(
      grab->boxOf(outside, [](QColor c) { return isBright(c) || isGreenish(c) || isOrangeish(c); })
          .isEmpty());

  // The card that needs the user is tinted orange, the others are neutral.
  const auto tint = [&](const char* project) {
    const QRect r = AgentViewGrab::rectIn(row(*grab, project));
    return grab->pixel(r.right() - 4, r.center().y());
  };
  EXPECT_GT(tint("needs").red() - tint("needs").blue(), 8);
  EXPECT_LT(std::abs(tint("idle").red() - tint("idle").blue()), 4);

  // The texts of the rows.
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "Approve this in Codex"));
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "\u203A refactor the parser"));
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "Reading Markdown.cpp"));
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "~/idle"));
}

TEST_F(AgentViewsScreenTest, PermissionCardsShowDetailHintsAndButtons) {
  std::string longCommand;
  for (int i = 0; i < 30; ++i) longCommand += "echo line " + std::to_string(i) + "\n";
  auto first =
      request(AgentKind::claude, "first",
              bashRequest(longCommand,
                          {{"permission_suggestions", json::array({{{"type", "addRules"}}})}}));
  clock_.advance(1000);
  auto second =
      request(AgentKind::codex, "second",
              {{"tool_name", "WebFetch"}, {"tool_input", {{"url", "https://example.com"}}}});
  drainEvents();

  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  const auto shownHints = [&](const QString& text) {
    int shown = 0;
    for (QQuickItem* hint : AgentViewGrab::itemsWith(grab->root(), "text", text)) {
      if (hint->isVisible() && hint->opacity() > 0) ++shown;
    }
    return shown;
  };
  const auto buttonRects = [&] {
    std::vector<QRect> rects;
    for (const char* title : {"Deny", "Terminal", "Always allow", "Allow"}) {
      for (QQuickItem* button : AgentViewGrab::itemsWith(grab->root(), "text", title)) {
        if (button->property("kind").isValid() && button->isVisible()) {
          rects.push_back(AgentViewGrab::rectIn(button));
        }
      }
    }
    return rects;
  };
  EXPECT_EQ(shownHints("Ctrl+Y"), 0);
  const std::vector<QRect> before = buttonRects();
  ASSERT_EQ(before.size(), 7u);  // "Always allow" on the first card only

  // The keys work (the pointer rests on the open island): only the first card in display
  // order shows the shortcuts, and no button moves or changes size under the pointer.
  list().permissionShortcutOwner()->setShortcutsActive(true);
  grab->grab();
  grab->save("permission");
  EXPECT_EQ(shownHints("Ctrl+Y"), 1);
  EXPECT_EQ(shownHints("Ctrl+N"), 1);
  EXPECT_EQ(buttonRects(), before);

  // "Always allow" only on the Claude Code card with suggestions.
  EXPECT_EQ(AgentViewGrab::visibleButtons(grab->root(), "Always allow"), 1);

  // The long command scrolls inside a box at most 120 high.
  QQuickItem* detail = AgentViewGrab::textItem(grab->root(), QString::fromStdString(longCommand));
  ASSERT_TRUE(detail);
  QQuickItem* box = detail->parentItem()->parentItem()->parentItem();
  EXPECT_LE(box->height(), 120.0);
  EXPECT_GT(detail->height(), box->height());

  // The prominent Allow button is a white capsule.
  QQuickItem* allow = AgentViewGrab::button(grab->root(), "Allow");
  ASSERT_TRUE(allow);
  const QRect r = AgentViewGrab::rectIn(allow);
  EXPECT_TRUE(isBright(grab->pixel(r.x() + 6, r.center().y())));
}

// The header is one text that wraps inside the card, a plug-in's long tool name included, and
// each button is a capsule that fits its title, the title in its middle, whether the key
// hints show or not.
TEST_F(AgentViewsScreenTest, PermissionHeaderWrapsAndButtonsFitTheirTitles) {
  const std::string tool =
      "NotebookEditWithAVeryLongCustomToolNameFromAPluginThatNobodyShortenedBeforeShippingIt";
  auto bridge = request(AgentKind::claude, "plugin",
                        {{"tool_name", tool}, {"tool_input", {{"notebook", "a.ipynb"}}}});
  drainEvents();
  auto grab = grabTab(420);
  ASSERT_TRUE(grab->ok());
  grab->grab();
  grab->save("permission-long-tool");

  // The text that names the tool.
  QQuickItem* header = nullptr;
  const std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
    if (item->property("text").toString().contains(QString::fromStdString(tool))) header = item;
    for (QQuickItem* child : item->childItems()) find(child);
  };
  find(grab->root());
  ASSERT_TRUE(header);
  QQuickItem* allow = AgentViewGrab::button(grab->root(), "Allow");
  QQuickItem* deny = AgentViewGrab::button(grab->root(), "Deny");
  ASSERT_TRUE(allow && deny);
  const QRect headerRect = AgentViewGrab::rectIn(header);
  const int cardLeft = AgentViewGrab::rectIn(deny).left();
  const int cardRight = AgentViewGrab::rectIn(allow).right();
  EXPECT_LE(headerRect.right(), cardRight);
  EXPECT_GE(header->height(), 2 * 14.0);  // two lines at least
  // Nothing of the header is drawn right of the card.
  EXPECT_TRUE(grab->boxOf(QRect(cardRight + 2, headerRect.top(), grab->image().width() -
                                                                     cardRight - 2,
                                headerRect.height()),
                          isBright)
                  .isEmpty());
  EXPECT_GE(AgentViewGrab::rectIn(header).left(), cardLeft);

  const auto checkCapsules = [&](const char* when) {
    SCOPED_TRACE(when);
    for (QQuickItem* button : {deny, allow}) {
      const QRect capsule = AgentViewGrab::rectIn(button);
      SCOPED_TRACE(button->property("text").toString().toStdString());
      // The title's pixels: red on the destructive capsule, black on the white one.
      const bool prominent = button == allow;
      const QRect title = grab->boxOf(capsule.adjusted(4, 6, -4, -6), [&](QColor c) {
        return prominent ? c.lightness() < 90 : (c.red() > 150 && c.green() < 140);
      });
      ASSERT_FALSE(title.isEmpty());
      const int left = title.left() - capsule.left();
      const int right = capsule.right() - title.right();
      EXPECT_NEAR(left, 12, 3);
      EXPECT_NEAR(right, 12, 3);
    }
  };
  checkCapsules("hints hidden");
  const QRect allowBefore = AgentViewGrab::rectIn(allow);
  list().permissionShortcutOwner()->setShortcutsActive(true);
  grab->grab();
  grab->save("permission-long-tool-hints");
  checkCapsules("hints shown");
  EXPECT_EQ(AgentViewGrab::rectIn(allow), allowBefore);
  QQuickItem* hint = AgentViewGrab::textItem(grab->root(), "Ctrl+Y");
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->isVisible());
}

TEST_F(AgentViewsScreenTest, QuestionCardEnablesSubmitWhenComplete) {
  auto bridge = request(
      AgentKind::claude, "s1",
      questionRequest({{{"question", "Which colours?"},
                        {"header", "Paint"},
                        {"multiSelect", true},
                        {"options",
                         {{{"label", "Red"}, {"description", "A warm colour for <b>walls</b>"}},
                          {{"label", "Blue"}}}}}}));
  drainEvents();
  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();

  QQuickItem* submit = AgentViewGrab::button(grab->root(), "Submit");
  ASSERT_TRUE(submit);
  EXPECT_FALSE(submit->isEnabled());
  QRect r = AgentViewGrab::rectIn(submit);
  EXPECT_FALSE(isBright(grab->pixel(r.x() + 6, r.center().y())));  // drawn at 0.45

  auto* card = cardAs<QuestionCardModel>(AgentKind::claude);
  card->toggle(0, QStringLiteral("Red"));
  grab->grab();
  grab->save("question");
  EXPECT_TRUE(submit->isEnabled());
  EXPECT_TRUE(isBright(grab->pixel(r.x() + 6, r.center().y())));
  // The chosen option's mark is orange; the agent's markup is shown as text.
  QQuickItem* red = AgentViewGrab::textItem(grab->root(), "Red");
  const QRect redRow = AgentViewGrab::rectIn(red->parentItem()->parentItem());
  EXPECT_FALSE(
      grab->boxOf(QRect(redRow.x(), redRow.y(), 16, redRow.height()), isOrangeish).isEmpty());
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "A warm colour for <b>walls</b>"));
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "PAINT"));
}

TEST_F(AgentViewsScreenTest, PlanCardScrollsAndOpensFeedback) {
  std::string plan = "# Refactor\nIntro with **bold** and <script>x</script>.\n";
  for (int i = 1; i <= 40; ++i) plan += std::to_string(i) + ". Step " + std::to_string(i) + "\n";
  const ShownPlan card = showPlan(plan);
  ASSERT_TRUE(card.markdown);
  AgentViewGrab* grab = card.grab.get();
  QQuickItem* markdown = card.markdown;
  QQuickItem* box = markdown->parentItem();
  EXPECT_LE(box->height(), 240.0);
  EXPECT_GT(markdown->property("contentHeight").toDouble(), 240.0);

  // The paragraph shows the agent's tags as text.
  EXPECT_TRUE(shownTextWhere(markdown, [](const QString& shown) {
    return shown == QStringLiteral("Intro with bold and <script>x</script>.");
  }));

  cardAs<PlanCardModel>(AgentKind::claude)->keepPlanning();
  grab->grab();
  grab->save("plan");
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "Send feedback"));
  EXPECT_EQ(AgentViewGrab::itemsWith(grab->root(), "placeholderText", "What should change?").size(),
            1);
}

// A long plan reads as Markdown to its end: a paragraph longer than a first screen shows whole
// after the first frame, and scrolled to the end, the last of 231 items is a list item with
// its bold word, not the Markdown it was written in.
TEST_F(AgentViewsScreenTest, ALongPlanReadsAsMarkdownToItsEnd) {
  std::string plan = "# Long plan\nOpening";
  for (int k = 0; k < 400; ++k) plan += " more *words*";
  plan += " end of the opening.\n\n";
  for (int i = 1; i <= 231; ++i) plan += "- item " + std::to_string(i) + " **done**\n";
  ASSERT_LT(plan.size(), 16000u);  // within what a card shows
  const ShownPlan card = showPlan(plan);
  ASSERT_TRUE(card.markdown);
  AgentViewGrab* grab = card.grab.get();
  QQuickItem* markdown = card.markdown;
  grab->grab();
  EXPECT_TRUE(shownTextWhere(markdown, [](const QString& shown) {
    return shown.startsWith(QStringLiteral("Opening more words")) &&
           shown.endsWith(QStringLiteral("end of the opening."));
  }));

  for (int pass = 0; pass < 4; ++pass) {
    QMetaObject::invokeMethod(markdown, "positionViewAtEnd");
    grab->grab();
  }
  grab->save("long-plan");
  for (const char* item : {"item 231 done", "item 225 done"}) {
    SCOPED_TRACE(item);
    QQuickItem* shown = nullptr;
    shownTextWhere(markdown, [&](const QString& text) { return text == QLatin1String(item); },
                   &shown);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    // Drawn within the plan's box, after its "•" marker.
    const QRect rect = AgentViewGrab::rectIn(shown);
    EXPECT_TRUE(AgentViewGrab::rectIn(markdown).intersects(rect));
    QQuickItem* marker = shown->parentItem()->childItems().value(0);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->property("text"), QStringLiteral("\u2022"));
  }
  EXPECT_FALSE(shownTextWhere(markdown, [](const QString& text) {
    return text.contains(QStringLiteral("**"));
  }));
}

// Items below `from` that have `property`, whatever its value.
int itemsHaving(QQuickItem* from, const char* property) {
  int count = 0;
  for (QQuickItem* child : from->childItems())
    count += int(child->property(property).isValid()) + itemsHaving(child, property);
  return count;
}

// A session with a burst of waiting plans keeps the cards of the plans near the list's view
// only, not a card with its laid out text for each: scrolled to the end, the last plan's card
// is made and the first plan's is gone. Every plan keeps waiting, and the one shown is
// answered from its card.
TEST_F(AgentViewsScreenTest, ABurstOfPlansKeepsCardsOnlyNearTheView) {
  constexpr int kPlans = 40;
  std::vector<std::unique_ptr<FakeBridge>> bridges;
  std::vector<QString> plans;
  for (int i = 0; i < kPlans; ++i) {
    std::string plan = "# Plan " + std::to_string(i) + "\n";
    for (int line = 1; line <= 200; ++line)
      plan += "step " + std::to_string(line) + " of something\n";
    plans.push_back(QString::fromStdString(plan));
    bridges.push_back(request(AgentKind::claude, "s1",
                              {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", plan}}}}));
  }
  drainEvents();
  ASSERT_EQ(list().count(), 1);
  ASSERT_EQ(list().decisionsAt(0)->count(), kPlans);
  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  // A plan's view has "framed"; the list shows at most 400 points, a plan card about 300.
  EXPECT_GE(itemsHaving(grab->root(), "framed"), 1);
  EXPECT_LE(itemsHaving(grab->root(), "framed"), 8);
  EXPECT_EQ(AgentViewGrab::itemsWith(grab->root(), "markdown", plans.front()).size(), 1);

  QQuickItem* view = AgentViewGrab::itemsWith(grab->root(), "reuseItems", true).value(0);
  ASSERT_TRUE(view);
  // Cards made on the way may differ from the height their places had before.
  for (int pass = 0; pass < 4; ++pass) {
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    grab->grab();
  }
  grab->save("plans-burst-end");
  EXPECT_LE(itemsHaving(grab->root(), "framed"), 8);
  EXPECT_EQ(AgentViewGrab::itemsWith(grab->root(), "markdown", plans.back()).size(), 1);
  EXPECT_TRUE(AgentViewGrab::itemsWith(grab->root(), "markdown", plans.front()).isEmpty());

  auto* last = qobject_cast<PlanCardModel*>(list().decisionsAt(0)->cards().back());
  ASSERT_TRUE(last);
  last->approve();
  drainEvents();
  EXPECT_EQ(decisionOf(bridges.back()->read()), json({{"behavior", "allow"}}));
  EXPECT_EQ(bridges.front()->read(0).state, BridgeView::State::open);
  EXPECT_EQ(list().decisionsAt(0)->count(), kPlans - 1);
}

// Text selected in a plan or in a permission's detail is the tab's one selection: a selection
// in another text clears it, a right-click on it offers "Copy", which puts it on the
// clipboard, and a right-click beside it still opens the row's menu.
TEST_F(AgentViewsScreenTest, SelectedTextCopiesFromItsMenu) {
  auto plan =
      request(AgentKind::claude, "s1",
              {{"tool_name", "ExitPlanMode"},
               {"tool_input", {{"plan", "# Plan\n\nMove the parser into its own file.\n"}}}});
  clock_.advance(1000);
  auto bash = request(AgentKind::claude, "s1", bashRequest("git push --force origin main"));
  drainEvents();
  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  QQuickItem* paragraph = nullptr;
  shownTextWhere(
      grab->root(),
      [](const QString& shown) {
        return shown == QLatin1String("Move the parser into its own file.");
      },
      &paragraph);
  QQuickItem* detail = AgentViewGrab::textItem(grab->root(), "git push --force origin main");
  ASSERT_TRUE(paragraph && detail);
  QQuickWindow* window = grab->window();
  // The visible menu row titled `title`; null when none shows.
  const auto menuRow = [&](const char* title) -> QQuickItem* {
    for (QQuickItem* item : AgentViewGrab::itemsWith(window->contentItem(), "text", title)) {
      if (item->property("highlighted").isValid() && item->isVisible()) return item;
    }
    return nullptr;
  };
  const auto closeMenus = [&] {
    QTest::keyClick(window, Qt::Key_Escape);
    grab->grab();
  };

  struct Case {
    QQuickItem* edit;
    QString selected;
  };
  QClipboard* clipboard = QGuiApplication::clipboard();
  QQuickItem* before = nullptr;
  for (const Case& c : {Case{paragraph, QStringLiteral("Move the parser")},
                        Case{detail, QStringLiteral("git push")}}) {
    SCOPED_TRACE(c.selected.toStdString());
    clipboard->clear(QClipboard::Clipboard);
    QMetaObject::invokeMethod(c.edit, "select", Q_ARG(int, 0), Q_ARG(int, c.selected.size()));
    if (before) {
      EXPECT_EQ(before->property("selectedText").toString(), QString());
    }
    grab->grab();
    const QRect text = AgentViewGrab::rectIn(c.edit);
    QTest::mouseClick(window, Qt::RightButton, {}, text.topLeft() + QPoint(12, 7));
    grab->grab();
    EXPECT_FALSE(menuRow("Jump to Session"));
    QQuickItem* copy = menuRow("Copy");
    ASSERT_TRUE(copy);
    QTest::mouseClick(window, Qt::LeftButton, {}, AgentViewGrab::rectIn(copy).center());
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard), c.selected);
    closeMenus();
    before = c.edit;
  }

  // Beside the selection, past the end of the command, the right-click is the row's.
  const QRect text = AgentViewGrab::rectIn(detail);
  QTest::mouseClick(window, Qt::RightButton, {}, QPoint(text.right() - 12, text.top() + 7));
  grab->grab();
  grab->save("copy-row-menu");
  EXPECT_TRUE(menuRow("Jump to Session"));
  EXPECT_FALSE(menuRow("Copy"));
  closeMenus();
}

// A plan's card is made anew when the list brings its row back into view: the plan reads on
// where it was left, as its typed feedback does.
TEST_F(AgentViewsScreenTest, PlanKeepsItsReadingPlaceWhenItsCardIsMadeAgain) {
  std::string text = "# Plan\n";
  for (int i = 1; i <= 40; ++i) text += std::to_string(i) + ". Step " + std::to_string(i) + "\n";
  const ShownPlan plan = showPlan(text);
  ASSERT_TRUE(plan.markdown);
  for (int i = 0; i < 16; ++i)
    start(AgentKind::claude, ("idle" + std::to_string(i)).c_str(), AgentStatus::idle());
  drainEvents();
  AgentViewGrab* grab = plan.grab.get();
  grab->grab();
  QPointer<QQuickItem> markdown = plan.markdown;
  // Step 27 at the top of the box, scrolled 5 points into it.
  QMetaObject::invokeMethod(markdown, "positionViewAtIndex", Q_ARG(int, 27), Q_ARG(int, 0));
  markdown->setProperty("contentY", markdown->property("contentY").toDouble() + 5);
  grab->grab();
  // The block at the top of the box and how far the box is scrolled into it.
  const auto place = [](QQuickItem* view) {
    const double y = view->property("contentY").toDouble();
    int top = -1;
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, top), Q_ARG(qreal, 0),
                              Q_ARG(qreal, y));
    QQuickItem* block = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, block),
                              Q_ARG(int, top));
    return std::pair<int, double>(top, block ? y - block->y() : -1);
  };
  ASSERT_EQ(place(markdown), (std::pair<int, double>(27, 5)));

  QQuickItem* rows = AgentViewGrab::itemsWith(grab->root(), "reuseItems", true).value(0);
  ASSERT_TRUE(rows);
  for (int pass = 0; pass < 4; ++pass) {
    QMetaObject::invokeMethod(rows, "positionViewAtEnd");
    grab->grab();
  }
  ASSERT_TRUE(markdown.isNull()) << "the card stayed made";
  for (int pass = 0; pass < 4; ++pass) {
    QMetaObject::invokeMethod(rows, "positionViewAtBeginning");
    grab->grab();
  }
  grab->save("plan-place");
  QQuickItem* again =
      AgentViewGrab::itemsWith(grab->root(), "markdown", QString::fromStdString(text)).value(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(place(again), (std::pair<int, double>(27, 5)));
}

// On the island's 560-point panel the Codex notice, the list at its full 400 points and the
// meters do not fit: the list gives way, so that the meters and the island's rounded bottom
// stay on the panel, and scrolls.
TEST_F(AgentViewsScreenTest, InTheIslandTheListGivesWayToTheNoticeAndMeters) {
  codexFiles_ = CodexHookStatus::needsApproval;
  store_->refreshCodexApproval();
  UsageTracker tracker(UsageTracker::Sources{}, clock_);
  tracker.ingestClaudeStatusLine(
      {{"rate_limits",
        {{"limits",
          {{{"kind", "session"}, {"percent", 40}}, {{"kind", "weekly_all"}, {"percent", 20}}}}}}});
  constexpr int kSessions = 9;
  for (int i = 0; i < kSessions; ++i) {
    start(AgentKind::claude, ("project" + std::to_string(i)).c_str(), AgentStatus::done())
        ->setLastMessage(QStringLiteral("Moved the parser into its own file and ran every test "
                                        "again; all of them pass, the slow ones included."));
  }
  drainEvents();

  ScreenInfo screen;
  screen.id = 1;
  screen.frame = QRectF(0, 0, 1440, 900);
  screen.visibleFrame = screen.frame.adjusted(0, 32, 0, 0);
  NotchViewModel model(screen, 200);
  QQmlEngine engine;
  ViewsModule::addTo(engine);
  IslandViews::Sources sources;
  sources.store = store_.get();
  sources.tracker = &tracker;
  QuickIslandSurface surface(engine, model, std::make_unique<IslandViews>(model, sources));
  surface.place(IslandSurface::frameFor(screen.frame), nullptr);
  surface.orderFront();
  model.setTab(NotchTab::agents);
  model.setOpen(true);
  auto* window = qobject_cast<QQuickWindow*>(surface.window());
  ASSERT_TRUE(window);
  QQuickItem* list = nullptr;
  QQuickItem* meters = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    list = AgentViewGrab::itemsWith(window->contentItem(), "reuseItems", true).value(0);
    meters = AgentViewGrab::textItem(window->contentItem(), "CLAUDE");
    // The island measures its content again once the tab learns its room.
    return list && meters && meters->isVisible() && list->property("count").toInt() == kSessions &&
           model.targetSize().height() <= IslandSurface::kHeight;
  }));
  QQuickItem* panel = nullptr;  // the island's 820 × 560 panel
  for (QQuickItem* child : window->contentItem()->childItems()) {
    if (child->height() == IslandSurface::kHeight) panel = child;
  }
  ASSERT_TRUE(panel);
  const double island = model.targetSize().height();
  EXPECT_LE(island, IslandSurface::kHeight);
  // The meters' block lies inside the island, above its rounded bottom.
  QQuickItem* block = meters->parentItem();
  const double metersBottom = block->mapToItem(panel, QPointF(0, block->height())).y();
  EXPECT_LE(metersBottom, island - 20);
  EXPECT_LT(list->height(), list->property("contentHeight").toDouble());
  EXPECT_GT(list->height(), 100.0);
}

TEST_F(AgentViewsScreenTest, EmptyStateWithCodexNotice) {
  codexFiles_ = CodexHookStatus::needsApproval;
  auto grab = grabTab(380);
  ASSERT_TRUE(grab->ok());
  grab->grab();
  grab->save("empty");
  QQuickItem* title = AgentViewGrab::textItem(grab->root(), "No Active Agents");
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->isVisible());
  QQuickItem* explanation = AgentViewGrab::textItem(
      grab->root(),
      "Codex runs only trusted hooks. Start codex in a terminal and choose Trust all and "
      "continue.");
  ASSERT_TRUE(explanation);
  EXPECT_TRUE(explanation->isVisible());
  EXPECT_GT(explanation->height(), 20.0);  // wraps instead of being cut
  EXPECT_LT(grab->root()->height(), 220.0);
  // No meters: they take no room.
  EXPECT_EQ(AgentViewGrab::textItem(grab->root(), "CLAUDE"), nullptr);
}

TEST_F(AgentViewsScreenTest, ListGrowsToItsLimitThenScrolls) {
  start(AgentKind::claude, "only", AgentStatus::idle());
  drainEvents();
  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  QQuickItem* list = AgentViewGrab::itemsWith(grab->root(), "reuseItems", true).value(0);
  ASSERT_TRUE(list);
  const double one = list->height();
  EXPECT_NEAR(one, row(*grab, "only")->height(), 1.0);

  for (int i = 0; i < 10; ++i)
    start(AgentKind::claude, QByteArray::number(i).constData(), AgentStatus::idle());
  drainEvents();
  grab->grab();
  grab->save("long-list");
  EXPECT_EQ(list->height(), 400.0);
}

// A list longer than its limit fades its rows out along both edges while it is scrolled between
// its ends, instead of cutting them with a hard line; at its top the first row shows plain.
TEST_F(AgentViewsScreenTest, AScrolledListFadesAtBothEdges) {
  for (int i = 0; i < 12; ++i)
    start(AgentKind::claude, ("s" + std::to_string(i)).c_str(), AgentStatus::idle());
  drainEvents();
  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  QQuickItem* list = AgentViewGrab::itemsWith(grab->root(), "reuseItems", true).value(0);
  ASSERT_TRUE(list);
  const QRect shown = AgentViewGrab::rectIn(list);
  ASSERT_EQ(shown.height(), 400);
  // The brightest grey of the 3-pixel band of the list around `y` (in the list), once the
  // fades' own animation has come to rest.
  const auto bandBrightness = [&](int y) {
    int last = -1;
    for (int i = 0; i < 40; ++i) {
      grab->grab();
      int brightest = 0;
      for (int row = std::max(0, y - 1); row <= std::min(shown.height() - 1, y + 1); ++row) {
        for (int x = shown.left(); x <= shown.right(); ++x)
          brightest = std::max(brightest, qGray(grab->image().pixel(x, shown.top() + row)));
      }
      if (brightest == last) return brightest;
      last = brightest;
      QTest::qWait(50);
    }
    return last;
  };
  // Scrolls until the middle of `project`'s title lies `y` points below the list's top.
  const auto placeTitle = [&](const QString& project, double y) {
    for (int i = 0; i < 4; ++i) {
      grab->grab();
      QQuickItem* title = AgentViewGrab::textItem(grab->root(), project);
      const double contentY = list->property("contentY").toDouble();
      if (!title || !title->isVisible()) {
        list->setProperty("contentY", contentY + 40);
        continue;
      }
      const double middle = title->mapToItem(list, QPointF(0, title->height() / 2)).y();
      list->setProperty("contentY", contentY + middle - y);
    }
  };

  // At the top, the first row's title is plain.
  grab->grab();
  QQuickItem* first = AgentViewGrab::textItem(grab->root(), "s11");
  ASSERT_TRUE(first);
  const int firstTitle = int(first->mapToItem(list, QPointF(0, first->height() / 2)).y());
  const int plainAtTop = bandBrightness(firstTitle);

  placeTitle("s6", 200);
  const int middle = bandBrightness(200);
  ASSERT_GT(middle, 120) << "no title text in the band";
  EXPECT_GT(plainAtTop, middle * 8 / 10);
  placeTitle("s6", 1.5);
  EXPECT_LT(bandBrightness(1), middle * 4 / 10) << "the top edge cuts the row";
  placeTitle("s6", shown.height() - 1.5);
  EXPECT_LT(bandBrightness(shown.height() - 2), middle * 4 / 10) << "the bottom edge cuts the row";
  grab->save("faded-edges");
}

// Each second only the rows on screen have their times refreshed: the top row's "now" turns
// to "1m" with its minute, and a row scrolled into view shows the last refresh's text.
TEST_F(AgentViewsScreenTest, TimeTextsOnScreenAndScrolledIntoView) {
  for (int i = 0; i < 12; ++i) {
    start(AgentKind::claude, std::string("s").append(std::to_string(i)).c_str(),
          AgentStatus::idle());
  }
  drainEvents();
  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  QQuickItem* top = row(*grab, "s11");  // the newest first
  ASSERT_TRUE(top);
  EXPECT_TRUE(AgentViewGrab::textItem(top, "now"));
  EXPECT_FALSE(row(*grab, "s0"));  // below the list's limit

  clock_.advance(60'000);
  list().refreshTimes();
  grab->grab();
  EXPECT_TRUE(AgentViewGrab::textItem(top, "1m"));

  clock_.advance(60'000);  // "s0" reads "2m" from here on
  list().refreshTimes();
  QQuickItem* view = AgentViewGrab::itemsWith(grab->root(), "reuseItems", true).value(0);
  ASSERT_TRUE(view);
  view->setProperty("contentY", view->property("contentHeight").toDouble() - view->height());
  grab->grab();
  grab->save("times-scrolled");
  QQuickItem* bottom = row(*grab, "s0");
  ASSERT_TRUE(bottom);
  EXPECT_TRUE(AgentViewGrab::textItem(bottom, "2m"));
}

TEST_F(AgentViewsScreenTest, MetersShowBarsInTheirTones) {
  UsageTracker tracker(UsageTracker::Sources{}, clock_);
  const std::string soon =
      clock_.now().addSecs(2 * 3600 + 60).toUTC().toString(Qt::ISODate).toStdString();
  tracker.ingestClaudeStatusLine({{"rate_limits",
                                   {{"limits",
                                     {{{"kind", "session"}, {"percent", 62.9}, {"resets_at", soon}},
                                      {{"kind", "weekly_all"}, {"percent", 85}}}}}}});
  prefs_->setUsageAgents({AgentKind::claude});
  tab_ = std::make_unique<AgentsTabModel>(store_.get(), &tracker, *prefs_, clock_, scheduler_,
                                          QStringLiteral("/home/alice"));
  auto grab = grabTab();
  ASSERT_TRUE(grab->ok());
  grab->grab();
  grab->save("meters");

  ASSERT_TRUE(AgentViewGrab::textItem(grab->root(), "CLAUDE"));
  ASSERT_TRUE(AgentViewGrab::textItem(grab->root(), "62%"));
  EXPECT_TRUE(AgentViewGrab::textItem(grab->root(), "2h"));
  const auto barColour = [&](const char* label) {
    QQuickItem* text = AgentViewGrab::textItem(grab->root(), label);
    const QRect r = AgentViewGrab::rectIn(text->parentItem());  // the row
    return grab->pixel(r.x() + 42, r.center().y());
  };
  const QColor caution = barColour("5h");
  const QColor critical = barColour("Week");
  EXPECT_GT(caution.green(), 150) << caution.name().toStdString();    // yellow
  EXPECT_LT(critical.green(), 130) << critical.name().toStdString();  // red
  EXPECT_GT(critical.red(), 180);
  grab.reset();
  tab_.reset();  // before the tracker it watches
}

}  // namespace
