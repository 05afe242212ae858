/*
 * Checks the presenter behind the open island: header geometry, the tab model and its badges, tab
 * selection, and the update and settings buttons. A test builds a presenter over the fixture's
 * store, preferences, updater and shelf, changes one of these or calls a setter, then reads the
 * getters and the tab model and counts change signals. The presenter is local to the test body, so
 * it is gone before the fixture's services it points at. Store changes travel as posted events,
 * which have to be delivered before the badge is read. FakeViewModel carries Q_OBJECT in a source
 * file, hence the moc include at the end.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <optional>
#include <vector>

#include "Agents/Sessions/AgentSession.h"
#include "Notch/OpenIslandPresenter.h"
#include "OpenIslandFixture.h"

namespace {

// Adds to the services a way to build the presenter with its tab model under constant checking,
// and helpers that read the model by role as a view would.
class OpenIslandPresenterTest : public OpenIslandFixture {
 protected:
  std::unique_ptr<OpenIslandPresenter> makePresenter() {
    auto presenter = std::make_unique<OpenIslandPresenter>(
        OpenIslandPresenter::Sources{store_.get(), prefs_.get(), &updater_, &shelf_});
    // The tester listens to the model's signals and rechecks its consistency on each change; in
    // Fatal mode a broken rule aborts the whole test program rather than failing one expectation.
    // A second call replaces the tester, which leaves the earlier presenter's model unchecked.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        presenter->tabs(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    return presenter;
  }

  static std::vector<QString> names(IslandTabsModel& tabs) {
    std::vector<QString> result;
    for (int row = 0; row < tabs.rowCount(); ++row) {
      result.push_back(tabs.data(tabs.index(row), IslandTabsModel::NameRole).toString());
    }
    return result;
  }

  // Finds the row through the tab, so the badge checks do not depend on the order of the rows.
  static QVariant role(IslandTabsModel& tabs, NotchTab tab, int role) {
    return tabs.data(tabs.index(tabs.indexOf(tab)), role);
  }

  // Held by the fixture so that it keeps watching after makePresenter returns.
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

// --- Header geometry ------------------------------------------------------------------

struct LayoutCase {
  const char* label;
  // Width, then height. The height matters to every case, the width only where there is a housing.
  QSizeF notch;
  bool physical;
  double headerHeight;
  double topPadding;
  // 16 on its own, or the notch's width plus 16 when there is a housing to keep clear of: 185
  // gives 201.
  double gap;
};

// googletest finds this by argument lookup and prints the label on a failure; the generated test
// names carry only a number.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

class HeaderLayoutTest : public OpenIslandPresenterTest,
                         public ::testing::WithParamInterface<LayoutCase> {};

// The height is the notch's own but at least 30, so 24 gives 30 and 38 stays 38. The top padding
// is 6 without a housing and 0 with one.
TEST_P(HeaderLayoutTest, FollowsTheNotch) {
  const LayoutCase& c = GetParam();
  auto presenter = makePresenter();
  presenter->setNotchSize(c.notch);
  presenter->setHasPhysicalNotch(c.physical);
  EXPECT_DOUBLE_EQ(presenter->headerHeight(), c.headerHeight);
  EXPECT_DOUBLE_EQ(presenter->headerTopPadding(), c.topPadding);
  EXPECT_DOUBLE_EQ(presenter->minimumSwitcherGap(), c.gap);
}

// The cases are named by index because the labels contain spaces, which googletest does not accept
// in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLayoutTest,
    ::testing::Values(LayoutCase{"low drawn notch keeps 30", {200, 24}, false, 30, 6, 16},
                      LayoutCase{"tall housing sets the height", {200, 38}, true, 38, 0, 216},
                      LayoutCase{"drawn notch leaves no housing gap", {260, 32}, false, 32, 6, 16},
                      LayoutCase{"housing of 32", {185, 32}, true, 32, 0, 201},
                      LayoutCase{"no notch at all", {0, 0}, false, 30, 6, 16}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(OpenIslandPresenterTest, LayoutNotifiesOnlyWhatChanged) {
  auto presenter = makePresenter();
  QSignalSpy height(presenter.get(), &OpenIslandPresenter::headerHeightChanged);
  QSignalSpy padding(presenter.get(), &OpenIslandPresenter::headerTopPaddingChanged);
  QSignalSpy gap(presenter.get(), &OpenIslandPresenter::minimumSwitcherGapChanged);

  presenter->setNotchSize({200, 24});  // still 30 high; without a housing the width is unused
  EXPECT_EQ(height.count(), 0);
  EXPECT_EQ(gap.count(), 0);

  // The second, equal size must stay silent: the height goes from 30 to 38 once.
  presenter->setNotchSize({200, 38});
  presenter->setNotchSize({200, 38});
  EXPECT_EQ(height.count(), 1);

  // The housing alone moves the padding from 6 to 0 and the gap from 16 to 216; the height is
  // already 38 and must not be announced again.
  presenter->setHasPhysicalNotch(true);
  EXPECT_EQ(padding.count(), 1);
  EXPECT_EQ(gap.count(), 1);
  EXPECT_EQ(height.count(), 1);
}

// --- Badges ---------------------------------------------------------------------------

TEST_F(OpenIslandPresenterTest, AgentsBadgeSumsThePendingDecisionsOfAllSessions) {
  auto presenter = makePresenter();
  IslandTabsModel& tabs = *presenter->tabs();
  QSignalSpy badge(presenter.get(), &OpenIslandPresenter::agentsBadgeChanged);
  QSignalSpy rows(&tabs, &IslandTabsModel::dataChanged);
  EXPECT_EQ(presenter->agentsBadge(), 0);  // no decision, no badge

  requestPermissions("s1", 1);
  requestPermissions("s2", 2);
  ASSERT_TRUE(session("s1") && session("s2"));
  EXPECT_EQ(presenter->agentsBadge(), 3);
  EXPECT_EQ(role(tabs, NotchTab::agents, IslandTabsModel::BadgeRole).toInt(), 3);
  EXPECT_EQ(role(tabs, NotchTab::agents, IslandTabsModel::BadgeTextRole).value<QColor>(),
            QColor(Qt::black));
  EXPECT_EQ(role(tabs, NotchTab::agents, IslandTabsModel::BadgeFillRole).value<QColor>(),
            IslandTabsModel::kAccentBadgeFill);
  EXPECT_EQ(role(tabs, NotchTab::home, IslandTabsModel::BadgeRole).toInt(), 0);
  EXPECT_EQ(badge.count(), 2);  // 1, then 3: the two requests of one turn change it once
  // Argument 2 of dataChanged is the list of changed roles. Naming just the badge role spares
  // views from rereading symbols, tooltips and colours.
  for (const auto& change : rows) {
    EXPECT_EQ(change.at(2).value<QList<int>>(), QList<int>{IslandTabsModel::BadgeRole});
  }

  // Answering one of the second session's decisions lowers the count on the next turn.
  AgentSession* second = session("s2");
  // Two decisions of s2 become one, so the sum falls from 3 to 2.
  store_->deny(second->pending().front(), second);
  // No event loop runs in the test body, so the store's posted notice is delivered by hand.
  QCoreApplication::sendPostedEvents(store_.get());
  EXPECT_EQ(presenter->agentsBadge(), 2);

  // A dismissed session takes its decisions with it.
  store_->dismiss(second);
  QCoreApplication::sendPostedEvents(store_.get());
  EXPECT_EQ(presenter->agentsBadge(), 1);
  store_->dismiss(session("s1"));
  QCoreApplication::sendPostedEvents(store_.get());
  EXPECT_EQ(presenter->agentsBadge(), 0);
}

TEST_F(OpenIslandPresenterTest, ShelfBadgeCountsTheShelfItems) {
  auto presenter = makePresenter();
  IslandTabsModel& tabs = *presenter->tabs();
  QSignalSpy badge(presenter.get(), &OpenIslandPresenter::shelfBadgeChanged);
  EXPECT_EQ(presenter->shelfBadge(), 0);

  shelf_.setItemCount(4);
  EXPECT_EQ(presenter->shelfBadge(), 4);
  EXPECT_EQ(role(tabs, NotchTab::shelf, IslandTabsModel::BadgeRole).toInt(), 4);
  EXPECT_EQ(role(tabs, NotchTab::shelf, IslandTabsModel::BadgeTextRole).value<QColor>(),
            QColor(Qt::white));
  EXPECT_EQ(role(tabs, NotchTab::shelf, IslandTabsModel::BadgeFillRole).value<QColor>(),
            IslandTabsModel::kNeutralBadgeFill);
  shelf_.setItemCount(0);
  EXPECT_EQ(presenter->shelfBadge(), 0);
  // One change from 0 to 4 and one back to 0.
  EXPECT_EQ(badge.count(), 2);
}

// All four source pointers are null here. Without preferences to switch it off, the shelf tab is
// listed.
TEST_F(OpenIslandPresenterTest, WithoutServicesEverythingIsEmpty) {
  OpenIslandPresenter presenter(OpenIslandPresenter::Sources{});
  EXPECT_EQ(presenter.agentsBadge(), 0);
  EXPECT_EQ(presenter.shelfBadge(), 0);
  EXPECT_FALSE(presenter.showsUpdate());
  EXPECT_EQ(names(*presenter.tabs()), (std::vector<QString>{"home", "agents", "shelf"}));
}

// --- Tabs -----------------------------------------------------------------------------

TEST_F(OpenIslandPresenterTest, TabsCarryTheirSymbolsAndTooltips) {
  auto presenter = makePresenter();
  IslandTabsModel& tabs = *presenter->tabs();
  EXPECT_EQ(names(tabs), (std::vector<QString>{"home", "agents", "shelf"}));
  const std::vector<std::pair<QString, QString>> expected = {
      {"house.fill", "Home"}, {"terminal.fill", "Agents"}, {"tray.full.fill", "Shelf"}};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(tabs.data(tabs.index(row), IslandTabsModel::SymbolRole).toString(),
              expected[size_t(row)].first);
    EXPECT_EQ(tabs.data(tabs.index(row), IslandTabsModel::TooltipRole).toString(),
              expected[size_t(row)].second);
  }
}

TEST_F(OpenIslandPresenterTest, ShelfTabOnlyWhileTheShelfIsOn) {
  // Set before the presenter exists, so its first list of tabs must already respect the
  // preference.
  prefs_->setShelfEnabled(false);
  auto presenter = makePresenter();
  IslandTabsModel& tabs = *presenter->tabs();
  EXPECT_EQ(names(tabs), (std::vector<QString>{"home", "agents"}));

  // The shelf can stay the island's tab after it was switched off: then no tab is selected.
  QSignalSpy selected(presenter.get(), &OpenIslandPresenter::selectedIndexChanged);
  presenter->setTab(NotchTab::shelf);
  EXPECT_EQ(presenter->tabName(), "shelf");
  EXPECT_EQ(presenter->selectedIndex(), -1);
  EXPECT_EQ(selected.count(), 1);  // from home's 0

  prefs_->setShelfEnabled(true);
  EXPECT_EQ(names(tabs), (std::vector<QString>{"home", "agents", "shelf"}));
  // The shelf was the current tab all along; the returning row moves the index from -1 to 2
  // without another setTab.
  EXPECT_EQ(presenter->selectedIndex(), 2);
  EXPECT_EQ(selected.count(), 2);

  // A count that arrived while the tab was hidden shows when it returns.
  prefs_->setShelfEnabled(false);
  shelf_.setItemCount(2);
  prefs_->setShelfEnabled(true);
  EXPECT_EQ(role(tabs, NotchTab::shelf, IslandTabsModel::BadgeRole).toInt(), 2);
}

TEST_F(OpenIslandPresenterTest, SelectingHandsOnlyANewTabToTheIsland) {
  auto presenter = makePresenter();
  std::vector<NotchTab> chosen;
  presenter->setOnSelectTab([&](NotchTab tab) { chosen.push_back(tab); });
  // Setting the tab directly does not call the handler, as the empty list below confirms; only
  // select does.
  presenter->setTab(NotchTab::agents);

  presenter->select("agents");  // the selected tab
  presenter->select("Agents");  // not a tab
  presenter->select("");
  EXPECT_TRUE(chosen.empty());

  presenter->select("home");
  EXPECT_EQ(chosen, std::vector<NotchTab>{NotchTab::home});
  // Until the island stores it, the presenter keeps showing its own tab.
  EXPECT_EQ(presenter->tab(), NotchTab::agents);
}

// A stand-in with the island view model's interface, for follow().
class FakeViewModel : public QObject {
  Q_OBJECT

 public:
  QSizeF notchSize() const { return notchSize_; }
  bool hasPhysicalNotch() const { return physical_; }
  NotchTab tab() const { return tab_; }
  // Signals even for an equal size, unlike setTab below.
  void setNotchSize(QSizeF size) {
    notchSize_ = size;
    Q_EMIT notchSizeChanged();
  }
  void setHasPhysicalNotch(bool value) {
    physical_ = value;
    Q_EMIT hasPhysicalNotchChanged();
  }
  void setTab(NotchTab tab) {
    // Without a real change there is no signal, so storing the same tab again cannot set off
    // another round with a follower.
    if (tab == tab_) return;
    tab_ = tab;
    Q_EMIT tabChanged();
  }

 Q_SIGNALS:
  void notchSizeChanged();
  void hasPhysicalNotchChanged();
  void tabChanged();

 private:
  // These starting values differ from a new presenter's, so the test sees whether follow() reads
  // the current state instead of waiting for a signal.
  QSizeF notchSize_{200, 38};
  bool physical_ = true;
  NotchTab tab_ = NotchTab::agents;
};

TEST_F(OpenIslandPresenterTest, FollowsTheIslandsViewModel) {
  auto presenter = makePresenter();
  FakeViewModel model;
  presenter->follow(&model);
  EXPECT_DOUBLE_EQ(presenter->headerHeight(), 38);
  EXPECT_DOUBLE_EQ(presenter->minimumSwitcherGap(), 216);
  EXPECT_EQ(presenter->tab(), NotchTab::agents);

  QSignalSpy tab(presenter.get(), &OpenIslandPresenter::tabChanged);
  // The choice goes to the model, whose tabChanged brings it back to the presenter. The whole
  // round trip may announce the tab only once.
  presenter->select("shelf");
  EXPECT_EQ(model.tab(), NotchTab::shelf);
  EXPECT_EQ(presenter->tab(), NotchTab::shelf);
  EXPECT_EQ(tab.count(), 1);

  model.setHasPhysicalNotch(false);
  EXPECT_DOUBLE_EQ(presenter->headerTopPadding(), 6);
  // A height of 24 is below the minimum, so the header falls back to 30.
  model.setNotchSize({200, 24});
  EXPECT_DOUBLE_EQ(presenter->headerHeight(), 30);
}

// --- Buttons --------------------------------------------------------------------------

TEST_F(OpenIslandPresenterTest, UpdateButtonShowsTheAvailableVersion) {
  auto presenter = makePresenter();
  QSignalSpy changed(presenter.get(), &OpenIslandPresenter::updateVersionChanged);
  EXPECT_FALSE(presenter->showsUpdate());
  EXPECT_EQ(presenter->updateTooltip(), "");

  updater_.setAvailableVersion("2.1.0");
  EXPECT_TRUE(presenter->showsUpdate());
  EXPECT_EQ(presenter->updateTooltip(), "Update to 2.1.0");
  EXPECT_EQ(presenter->updateSymbol(), "arrow.down.circle");

  // The same version again must not notify; the count reaches 2 only when the version is cleared.
  updater_.setAvailableVersion("2.1.0");
  EXPECT_EQ(changed.count(), 1);
  updater_.setAvailableVersion("");
  EXPECT_FALSE(presenter->showsUpdate());
  EXPECT_EQ(changed.count(), 2);

  // Without an updater controller the button only closes the island.
  int closed = 0;
  presenter->setOnCloseIsland([&] { ++closed; });
  presenter->startUpdate();
  EXPECT_EQ(closed, 1);
}

TEST_F(OpenIslandPresenterTest, SettingsComeForwardBeforeTheIslandCloses) {
  auto presenter = makePresenter();
  // Both handlers write to one list, so the comparison checks their order as well as the calls.
  QStringList calls;
  presenter->setOnShowSettings([&] { calls << "settings"; });
  presenter->setOnCloseIsland([&] { calls << "close"; });

  presenter->showSettings();
  EXPECT_EQ(calls, QStringList({"settings", "close"}));

  // With the island's controller gone the settings still come forward.
  calls.clear();
  // An empty handler must be skipped, not called.
  presenter->setOnCloseIsland(nullptr);
  presenter->showSettings();
  EXPECT_EQ(calls, QStringList({"settings"}));
  EXPECT_EQ(presenter->settingsTooltip(), "Settings");
}

}  // namespace

#include "OpenIslandPresenterTest.moc"
