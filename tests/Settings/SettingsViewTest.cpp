// The settings window drawn offscreen: every page loads without a QML warning and shows its
// content, and the window controller fronts the window and returns to the accessory policy.
#include <gtest/gtest.h>

#include <QPainter>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <functional>

#include "Onboarding/PermissionsStepModel.h"
#include "Platform/ActivationPolicy.h"
#include "Settings/AgentSettingsModel.h"
#include "Settings/AppActivation.h"
#include "Settings/MediaSettingsModel.h"
#include "Settings/SettingsFixture.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowController.h"
#include "Settings/SettingsWindowModel.h"
#include "Services/WidgetServices.h"
#include "Harness/EventLoopWait.h"
#include "Harness/KeyboardGrabSetting.h"
#include "Harness/QStringPrinters.h"
#include "Harness/StyleCheck.h"
#include "Harness/ViewGrab.h"
#include "ViewsModule.h"

namespace {

// Collects the warnings Qt reports while it lives.
class WarningLog {
 public:
  // Qt's message handler is a plain function for the whole process, so the instance is reached
  // through a static pointer, set before the handler is installed. For the same reason only one
  // log may live at a time: a second would take over the pointer and clear it when it ends.
  WarningLog() {
    current_ = this;
    previous_ = qInstallMessageHandler(&WarningLog::handle);
  }
  ~WarningLog() {
    // The previous handler is put back before the pointer is cleared, in the reverse order of the
    // constructor.
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList warnings;

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Everything above debug and info is kept, so critical messages count as warnings too. Each
    // message, kept or not, then goes on to the previous handler, so the usual output is not
    // swallowed.
    if (type != QtDebugMsg && type != QtInfoMsg && current_) current_->warnings.append(text);
    if (current_ && current_->previous_) current_->previous_(type, context, text);
  }
  static inline WarningLog* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

const QColor kSidebar(0x16, 0x16, 0x18);
// For example, red is 22 * 0.88 + 255 * 0.12 = 49.96, so 50, and blue is 24 * 0.88 + 30.6 = 51.72,
// so 52.
const QColor kSelected(50, 50, 52);  // white at 0.12 over the sidebar

void keep(const QImage& image, const QString& name) {
  ImageCheck::keepGrab(image, QStringLiteral("settings-") + name);
}

// Searches depth first through the visual children, starting with the item itself, and returns the
// first match or null. Hidden items are found as well, so callers that care must ask isVisible()
// themselves.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// The popups declared below `from`: drop-down lists and menus.
void collectPopups(QQuickItem* from, QList<QObject*>& popups) {
  // A popup is a plain object and not an item, so it is missing from childItems() and has to be
  // looked for among the QObject children.
  for (QObject* child : from->children()) {
    if (child->inherits("QQuickPopup") && !popups.contains(child)) popups << child;
  }
  // A drop-down list holds its popup in a property, where the search through the children may miss
  // it. The list is checked before adding, so a popup reachable both ways is opened only once.
  if (auto* popup = from->property("popup").value<QObject*>(); popup && !popups.contains(popup))
    popups << popup;
  for (QQuickItem* child : from->childItems()) collectPopups(child, popups);
}

// The whole text must match, not a part of it, and hidden branches are skipped, so a page that is
// loaded but not shown does not count. Items without a text property read as empty and cannot
// match a real text.
bool showsText(QQuickItem* from, const QString& text) {
  if (from->isVisible() && from->property("text").toString() == text) return true;
  for (QQuickItem* child : from->childItems()) {
    if (child->isVisible() && showsText(child, text)) return true;
  }
  return false;
}

}  // namespace

class SettingsViewTest : public ::testing::Test {
 protected:
  // The three agents are given different states, connected, not connected and unreadable, so the
  // Agents page draws different kinds of row. The page is set before the model is built, because
  // the navigation is shared and may still hold another test's page.
  SettingsViewTest() {
    f.setups.insert_or_assign(AgentKind::claude, AgentSetup::connected(std::nullopt));
    f.setups.insert_or_assign(AgentKind::codex, AgentSetup::make(AgentSetup::State::notConnected));
    f.setups.insert_or_assign(AgentKind::cursor,
                              AgentSetup::unreadableConfig("/home/u/.cursor/hooks.json"));
    f.present = {AgentKind::claude, AgentKind::codex, AgentKind::cursor};
    SettingsNavigation::shared().setPage(SettingsPage::general);
    model = std::make_unique<SettingsWindowModel>(f.services(), SettingsNavigation::shared());
    model->setWindowVisible(true);
  }
  ~SettingsViewTest() override { SettingsNavigation::shared().setPage(SettingsPage::general); }

  // Declared before the model and so destroyed after it, because the model's services answer from
  // this fixture's state.
  SettingsFixture f;
  std::unique_ptr<SettingsWindowModel> model;
};

TEST_F(SettingsViewTest, EveryPageRendersWithoutWarnings) {
  const std::vector<std::pair<QString, QString>> pages = {
      {"general", "Open Tamberlyn at login"},
      {"agents", "Claude Code"},
      {"widgets", "Pull requests"},
      {"nowPlaying", "Show what's playing in your music players"},
      {"hud", "Show volume and brightness in the island"},
      {"sounds", "Play sounds for agents, meetings and charging"},
      {"system", "Show on the lock screen"},
      {"about", "Quit Tamberlyn"},
  };
  // Installed before the scene is made, so warnings from loading the QML are caught as well as
  // those from switching pages.
  WarningLog log;
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 560});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(model.get()));
  for (const auto& [page, text] : pages) {
    SCOPED_TRACE(page.toStdString());
    model->setPage(page);
    // The page's content may appear some turns of the event loop after the model changes, so the
    // test waits for a text from the page before it takes a picture.
    EXPECT_TRUE(waitUntil([&] { return showsText(view.root(), text); }));
    EXPECT_TRUE(showsText(view.root(), model->pageTitle()));
    const QImage image = view.grabSettled();
    keep(image, page);
    // The sidebar highlights the page's row and no other.
    for (int row = 0; row < 8; ++row) {
      // Samples the ground near each row's left edge, at half the height of a 34-pixel step
      // starting at 14, so row 0 is read at y = 30 and row 7 at y = 268. The selected and plain
      // colours are 28 apart in each channel, far more than the tolerance of 6.
      const QColor ground = ImageCheck::colorAt(image, {13, 14 + row * 34 + 16});
      const bool selected = model->pages()[row].toMap()["id"].toString() == page;
      EXPECT_TRUE(ImageCheck::close(ground, selected ? kSelected : kSidebar, 6))
          << row << " " << ground.name().toStdString();
    }
  }
  EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();
}

// The sidebar is driven by its keys: Tab reaches it and rings its selected row, Down and Up
// select the neighbouring pages and stop at either end.
TEST_F(SettingsViewTest, TheSidebarTakesTabAndTheArrowKeys) {
  const QColor ringOnSidebar(13, 110, 209);  // the focus ring's blue at 0.8 over the sidebar
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 560});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(model.get()));
  view.window()->requestActivate();
  // Keys and the focus ring depend on the window being active, so without activation the presses
  // below would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
  // Counts the ring-coloured pixels in the row's rectangle widened by 5 on each side, since the
  // ring may lie outside the row itself. A row that is not found gives -1, which fails both the
  // comparison with 0 and the later lower bound.
  const auto ringAround = [&](const QString& page) {
    QQuickItem* row = findItem(view.root(), "sidebar-" + page);
    if (!row) return -1;
    const QRect shown =
        row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).toAlignedRect();
    return ImageCheck::countOf(view.grabSettled().copy(shown.adjusted(-5, -5, 5, 5)),
                               ringOnSidebar, 16);
  };
  EXPECT_EQ(ringAround("general"), 0);

  struct Press {
    Qt::Key key;
    int times;
    const char* page;
  };
  // Tab only moves the focus and leaves the page alone. From "agents" the first Up reaches
  // "general" and the second stops there; from "general" seven Downs reach "about", the last of
  // the eight pages, and the eighth stops there.
  const Press presses[] = {
      {Qt::Key_Tab, 1, "general"}, {Qt::Key_Down, 1, "agents"}, {Qt::Key_Up, 2, "general"},
      {Qt::Key_Down, 8, "about"},  {Qt::Key_Up, 1, "system"},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(press.page);
    for (int i = 0; i < press.times; ++i) QTest::keyClick(view.window(), press.key);
    EXPECT_EQ(model->page(), press.page);
    EXPECT_EQ(model->pageTitle(), title(*settingsPageFromRaw(press.page)));
    // 2 * (195 + 32) = 454 is the outline of a rectangle 195 by 32, so the ring must have more
    // pixels than a line one pixel wide around it.
    EXPECT_GT(ringAround(press.page), 2 * (195 + 32));
  }
  keep(view.grabSettled(), "sidebar-keys");
}

// The About page shows the application's own icon, as packaged: the island's bar with its
// orange light over the lines of a list.
TEST_F(SettingsViewTest, TheAboutPageShowsTheApplicationsIcon) {
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 560});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(model.get()));
  model->setPage(QStringLiteral("about"));
  ASSERT_TRUE(waitUntil([&] { return showsText(view.root(), "Quit Tamberlyn"); }));
  const QImage image = view.grabSettled();
  keep(image, "about-icon");
  QQuickItem* icon = findItem(view.root(), QStringLiteral("applicationIcon"));
  ASSERT_TRUE(icon);
  const QRect shown = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toRect();
  // The comparison below needs two pictures of the same size, and the packaged one is scaled to 96
  // by 96.
  ASSERT_EQ(shown.size(), QSize(96, 96));
  // What is drawn there is the packaged picture, as its own smooth scaling draws it: another
  // picture with some of its colours (the guide's mark, say) differs in most of its pixels.
  const QImage packaged = QImage(QStringLiteral(":/tamberlyn/icons/256/tamberlyn.png"))
                              .scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  ASSERT_FALSE(packaged.isNull());
  QImage over(packaged.size(), QImage::Format_ARGB32);
  // The packaged picture may have transparent parts, so it is painted over the page's own ground,
  // sampled 4 pixels outside the icon's corner. Without this the ground showing through would
  // count as a difference.
  over.fill(ImageCheck::colorAt(image, shown.topLeft() + QPoint(-4, -4)));
  // The temporary painter ends with this statement, so the painting is finished before the image
  // is read.
  QPainter(&over).drawImage(0, 0, packaged);
  const QImage drawn = image.copy(shown).convertToFormat(QImage::Format_ARGB32);
  const auto difference = ImageCheck::compare(drawn, over, 40);
  // Of the 96 * 96 = 9216 pixels, at most 460 may differ, which leaves room for small differences
  // in how edges are smoothed.
  EXPECT_LT(difference.fraction, 0.05) << difference.differingPixels << " pixels differ";
}

// With reminders access and lists, the Widgets page offers the list to show.
TEST(SettingsWidgetsView, ReminderListSectionShowsWithAccessAndLists) {
  struct Lists : RemindersPort {
    QList<List> lists_{{"home", "Home", QColor("#34c759")}, {"work", "Work", QColor("#ff9500")}};
    void start() override {}
    const QList<List>& lists() const override { return lists_; }
  } reminders;
  SettingsFixture f;
  // Stored before the model is built, so the picker must open on it without a choice being made.
  // Its index is 2 because "All lists" and "Home" come before "Work".
  f.prefs->setRemindersListID(QStringLiteral("work"));
  SettingsServices services = f.services();
  services.reminders = &reminders;
  services.remindersAllowed = [] { return true; };
  SettingsNavigation::shared().setPage(SettingsPage::widgets);
  SettingsWindowModel model(services, SettingsNavigation::shared());
  model.setWindowVisible(true);
  WarningLog log;
  // The scene is declared after the model it points to, so it is destroyed first and does not
  // outlive what its QML reads.
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 560});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(&model));
  EXPECT_TRUE(waitUntil([&] { return showsText(view.root(), "Pull requests"); }));
  const QImage image = view.grabSettled();
  keep(image, "widgets-reminder-lists");
  QQuickItem* choice = findItem(view.root(), QStringLiteral("reminderListChoice"));
  ASSERT_TRUE(choice);
  EXPECT_TRUE(choice->isVisible());
  EXPECT_EQ(choice->property("currentIndex").toInt(), 2);
  EXPECT_EQ(choice->property("displayText").toString(), "Work");
  // The chosen list's dot, in its colour, before its name.
  const QRect field = choice->mapRectToScene(QRectF(0, 0, choice->width(), choice->height()))
                          .toAlignedRect();
  // The field is cut out of the picture by its place in the scene, and the count asks for more
  // than 30 pixels near the list's orange, so a few stray edge pixels are not enough.
  EXPECT_GT(ImageCheck::countOf(image.copy(field), QColor("#ff9500"), 24), 30);
  EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();
  SettingsNavigation::shared().setPage(SettingsPage::general);
}

// Without an answer from the calendar store there is nothing to allow: the Widgets page's
// Calendar and Reminders rows say so in the words of the setup guide, beside a button that asks
// the store again.
TEST(SettingsWidgetsView, AStoreThatDoesNotAnswerIsSaidAsTheGuideSaysIt) {
  SettingsFixture f;
  SettingsNavigation::shared().setPage(SettingsPage::widgets);
  SettingsWindowModel model(f.services(), SettingsNavigation::shared());
  model.setWindowVisible(true);
  WarningLog log;
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 560});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(&model));
  EXPECT_TRUE(waitUntil([&] { return showsText(view.root(), "Pull requests"); }));
  keep(view.grabSettled(), "widgets-not-answering");

  QString guide;
  // The expected words are read from the guide's own rows, built from a default state, so the two
  // places cannot drift apart without failing here.
  for (const SetupRowData& row : PermissionsStepModel::buildRows({}))
    if (row.key == "calendar") guide = row.statusText;
  // An empty guide text would match empty labels on the page and let the test pass for nothing.
  ASSERT_FALSE(guide.isEmpty());
  for (const char* name : {"calendarAccessText", "remindersAccessText"}) {
    QQuickItem* text = findItem(view.root(), QString::fromLatin1(name));
    ASSERT_TRUE(text) << name;
    EXPECT_TRUE(text->isVisible()) << name;
    EXPECT_EQ(text->property("text").toString(), guide) << name;
    const QRectF shown = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    // The window is 720 wide, so a sentence too long for its row must wrap or shorten and may not
    // run past the edge.
    EXPECT_LT(shown.right(), 720) << name;
  }
  EXPECT_FALSE(showsText(view.root(), "Allow\u2026"));
  EXPECT_TRUE(showsText(view.root(), "Try Again"));
  EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();
  SettingsNavigation::shared().setPage(SettingsPage::general);
}

// A section hidden and shown again while its page is open comes back with its rows: the
// Volume & Brightness page's key access as the island display is switched off and on, and the
// Widgets page's list picker as the reminders store answers with lists, none, and lists again.
TEST(SettingsSectionsView, ASectionShownAgainComesBackWithItsRows) {
  struct Lists : RemindersPort {
    QList<List> lists_;
    void start() override {}
    const QList<List>& lists() const override { return lists_; }
    void answer(QList<List> lists) {
      lists_ = std::move(lists);
      Q_EMIT listsChanged();
    }
  } reminders;
  SettingsFixture f;
  SettingsServices services = f.services();
  services.reminders = &reminders;
  services.remindersAllowed = [] { return true; };
  SettingsWindowModel model(services, SettingsNavigation::shared());
  model.setWindowVisible(true);
  MediaSettingsModel& media = *model.media();

  struct Case {
    const char* page;
    const char* row;
    std::function<void()> hide;
    std::function<void()> show;
  };
  // Each case pairs a page and the row to look for with the calls that hide and show its section:
  // one through a preference on the media model, the other through the reminders service's signal.
  const std::vector<Case> cases = {
      {"hud", "keyAccess", [&] { media.setHudEnabled(false); },
       [&] { media.setHudEnabled(true); }},
      {"widgets", "reminderListChoice", [&] { reminders.answer({}); },
       [&] { reminders.answer({{"home", "Home", QColor("#34c759")}}); }},
  };
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 900});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(&model));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Hidden before the page is opened, so the first round shows a section that was absent when
    // the page loaded, and the second shows one that was there and went away.
    c.hide();
    model.setPage(QString::fromLatin1(c.page));
    ASSERT_TRUE(waitUntil([&] { return showsText(view.root(), model.pageTitle()); }));
    view.grabSettled();
    for (int round = 0; round < 2; ++round) {
      c.show();
      QQuickItem* row = nullptr;
      EXPECT_TRUE(waitUntil([&] {
        // Looked up anew on each try, because the row may be made only when the section is shown,
        // and an item kept from the round before may be gone.
        row = findItem(view.root(), QString::fromLatin1(c.row));
        return row && row->isVisible();
      })) << "round " << round;
      keep(view.grabSettled(), QStringLiteral("%1-shown-again").arg(c.page));
      // The wait above is only an expectation, so the test goes on after a failure and the row may
      // still be null here.
      if (row) {
        EXPECT_GT(row->height(), 0) << "round " << round;
      }
      c.hide();
      // Lets the scene take in the hidden state before the next round; without it hiding and
      // showing could merge into no change at all.
      view.grabSettled();
    }
  }
  SettingsNavigation::shared().setPage(SettingsPage::general);
}

// Every page, and every drop-down list and menu on it opened one at a time, draws only the
// application's own controls: none in a style's plain look.
TEST(SettingsControls, EveryPageAndPopupDrawsOnlyTheApplicationsControls) {
  struct Lists : RemindersPort {
    QList<List> lists_{{"home", "Home", QColor("#34c759")}, {"work", "Work", QColor("#ff9500")}};
    void start() override {}
    const QList<List>& lists() const override { return lists_; }
  } reminders;
  SettingsFixture f;
  // These states bring the agent rows' different buttons, warnings and menu onto the page, so
  // their controls are checked too.
  f.setups.insert_or_assign(AgentKind::claude, AgentSetup::connected(std::nullopt));
  f.setups.insert_or_assign(AgentKind::codex, AgentSetup::make(AgentSetup::State::notConnected));
  f.setups.insert_or_assign(AgentKind::cursor,
                            AgentSetup::unreadableConfig("/home/u/.cursor/hooks.json"));
  f.present = {AgentKind::claude, AgentKind::codex, AgentKind::cursor};
  SettingsServices services = f.services();
  services.reminders = &reminders;
  services.remindersAllowed = [] { return true; };
  SettingsNavigation::shared().setPage(SettingsPage::general);
  SettingsWindowModel model(services, SettingsNavigation::shared());
  model.setWindowVisible(true);
  WarningLog log;
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 560});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(&model));
  int popupsSeen = 0;
  for (const QVariant& entry : model.pages()) {
    const QString page = entry.toMap()["id"].toString();
    SCOPED_TRACE(page.toStdString());
    model.setPage(page);
    if (page == "agents") model.agents()->setUsageMode(1);  // shows the check boxes
    EXPECT_TRUE(waitUntil([&] { return showsText(view.root(), model.pageTitle()); }));
    view.grabSettled();
    // Comparing with an empty list makes a failure print the offending controls, where a count
    // would not say which they are.
    EXPECT_EQ(defaultStyledControls(view.root()), QStringList());

    // Gathered for each page once it has settled, as its popups exist only when its content does.
    QList<QObject*> popups;
    collectPopups(view.root(), popups);
    for (QObject* popup : popups) {
      // Opened and closed by method name, because the popups are held as plain objects and their
      // class is known here only as a string.
      QMetaObject::invokeMethod(popup, "open");
      // A popup counts as opened only when its opening transition is over, so the picture shows it
      // complete. Waiting below until it is no longer visible keeps it from lying over the next
      // one.
      ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
      keep(view.grabSettled(), QStringLiteral("%1-popup-%2").arg(page).arg(++popupsSeen));
      EXPECT_EQ(defaultStyledControls(view.root()), QStringList()) << popupsSeen;
      QMetaObject::invokeMethod(popup, "close");
      ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    }
  }
  // The lists of General, Agents and Widgets, and Claude Code's row menu.
  EXPECT_GE(popupsSeen, 5);
  EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();
  SettingsNavigation::shared().setPage(SettingsPage::general);
}

TEST_F(SettingsViewTest, AgentsPageShowsOutsideTextAsPlainText) {
  f.setups.insert_or_assign(AgentKind::cursor,
                            AgentSetup::unreadableConfig("/home/<b>u</b>/hooks.json"));
  // The two paths carry different tags, <b> in the row's and <i> in the error's, so finding <i>
  // below shows that the text came from the failed action and not from the row.
  f.installerFailure = HookError::unreadable(QStringLiteral("/home/<i>u</i>/hooks.json"));
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 1400});  // the whole page
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(model.get()));
  model->setPage(QStringLiteral("agents"));
  model->agents()->act(QStringLiteral("cursor"), QStringLiteral("tryAgain"));
  QQuickItem* error = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    error = findItem(view.root(), QStringLiteral("installerError"));
    return error && error->isVisible();
  }));
  // Under Qt's default format a text that looks like markup is drawn as rich text and its tags
  // vanish, so the format itself is checked as well as the string.
  EXPECT_EQ(error->property("textFormat").toInt(), 0);  // Text.PlainText
  EXPECT_TRUE(error->property("text").toString().contains(QStringLiteral("<i>u</i>")));
  keep(view.grabSettled(), QStringLiteral("agents-error"));
}

// GNOME on Wayland: the Agents page shows whether the card keys reach the island over Wayland
// windows as GNOME's setting changes, with the button that turns it on while it is off.
TEST_F(SettingsViewTest, AgentsPageFollowsGnomesKeyboardGrabSetting) {
  KeyboardGrabSetting gnome;
  // Without the schema there is no setting to follow, so the test is skipped, not failed.
  if (!gnome.grabs) GTEST_SKIP() << "mutter's settings are not installed";
  auto& setting = gnome.setting;
  SettingsServices services = f.services();
  services.waylandKeys = gnome.grabs.get();
  // A second model is needed because the fixture's was built from services without the keyboard
  // setting. The setting's owner is declared earlier and so outlives this model, which is only
  // lent the pointer.
  SettingsWindowModel windowModel(services, SettingsNavigation::shared());
  windowModel.setWindowVisible(true);
  ViewScene view("import QtQuick\nimport Tamberlyn\nSettingsView {}\n", {720, 1400});
  ASSERT_TRUE(view.isReady()) << view.errors().toStdString();
  view.root()->setProperty("model", QVariant::fromValue(&windowModel));
  windowModel.setPage(QStringLiteral("agents"));
  ASSERT_TRUE(waitUntil([&] { return showsText(view.root(), "Card keys over Wayland windows"); }));
  QQuickItem* turnOn = findItem(view.root(), QStringLiteral("turnOnWaylandKeys"));
  ASSERT_TRUE(turnOn);
  EXPECT_TRUE(turnOn->isVisible());
  EXPECT_TRUE(showsText(view.root(), XWaylandKeyboardGrabs::command()));
  keep(view.grabSettled(), QStringLiteral("agents-wayland-keys-off"));

  windowModel.agents()->allowWaylandKeys();
  // The item found earlier is watched, not looked up again: the button must hide and come back on
  // the open page, without the page being opened anew.
  EXPECT_TRUE(waitUntil([&] { return !turnOn->isVisible(); })) << "the page did not follow";
  EXPECT_TRUE(setting->value());
  keep(view.grabSettled(), QStringLiteral("agents-wayland-keys-on"));
  // Turned off elsewhere (the gsettings command): the button is back.
  ASSERT_TRUE(setting->setValue(false));
  EXPECT_TRUE(waitUntil([&] { return turnOn->isVisible(); }));
}

TEST(SettingsWindowControllerTest, FrontsTheWindowAndReturnsToAccessoryOnClose) {
  SettingsFixture f;
  // A page other than General is chosen, so the title check shows that the window opens on the
  // navigation's page and not on a default.
  SettingsNavigation::shared().setPage(SettingsPage::about);
  QQmlEngine engine;
  ViewsModule::addTo(engine);
  SettingsWindowController controller(engine, f.services(), SettingsNavigation::shared());
  QWindow* window = controller.window();
  ASSERT_TRUE(window) << controller.loadErrors().toStdString();
  EXPECT_EQ(window, controller.window()) << "made once";
  EXPECT_EQ(window->title(), QStringLiteral("Tamberlyn Settings"));
  EXPECT_EQ(window->minimumSize(), QSize(720, 560));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(window->maximumSize(), QSize(720, 560));

  // Starts from the accessory policy, so the regular one seen after bringing the window forward
  // must come from that call.
  ActivationPolicy::set(ActivationPolicy::Policy::accessory);
  AppActivation::bringForward(window);
  EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::regular);
  EXPECT_TRUE(window->isVisible());
  // Showing the window must also reach the model, because its pages poll only while it believes
  // the window is visible.
  EXPECT_TRUE(controller.model()->isWindowVisible());
  EXPECT_EQ(controller.model()->pageTitle(), QStringLiteral("About"));

  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::accessory);
  AppActivation::bringForward(window);
  EXPECT_EQ(controller.model()->pageTitle(), QStringLiteral("About")) << "the page is kept";
  window->close();
  SettingsNavigation::shared().setPage(SettingsPage::general);
}

namespace {

// A prepared window is made a slice at a time in later turns of the event loop; one asked for
// before it is done is finished at once. Either way it is the whole window, and the engine is
// left as it was.
TEST(SettingsWindowControllerTest, PreparesTheWindowInLaterTurns) {
  // The same checks run on both paths, so a window finished in a hurry must be no different from
  // one made slice by slice.
  for (const bool askedAtOnce : {false, true}) {
    SCOPED_TRACE(askedAtOnce ? "asked for at once" : "left to the event loop");
    SettingsFixture f;
    QQmlEngine engine;
    ViewsModule::addTo(engine);
    SettingsWindowController controller(engine, f.services(), SettingsNavigation::shared());
    controller.prepare();
    EXPECT_FALSE(controller.isMade()) << "nothing is made within prepare()";
    if (!askedAtOnce) {
      ASSERT_TRUE(waitUntil([&] { return controller.isMade(); }));
    }
    // When the window is asked for at once, this call has to complete the unfinished work before
    // it returns; otherwise it hands over the window already made.
    QQuickWindow* window = controller.quickWindow();
    ASSERT_TRUE(window) << controller.loadErrors().toStdString();
    EXPECT_EQ(window->title(), QStringLiteral("Tamberlyn Settings"));
    EXPECT_EQ(window->size(), QSize(720, 560));
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(window->contentItem());
    EXPECT_FALSE(window->contentItem()->childItems().isEmpty()) << "the view is made too";
    // A new engine has no incubation controller, so one used for making the window in slices must
    // be taken off again. That may happen in a later turn, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return engine.incubationController() == nullptr; }));
  }
}

}  // namespace
