/*
 * Checks how windows are brought forward and how the settings navigation keeps its page.
 * AppActivation acts once at the call and again on a later turn of the event loop, so the tests
 * run processEvents to reach that second try. SettingsNavigation is one shared object, so a page
 * set in one test is still set in the next.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include "Platform/ActivationPolicy.h"
#include "Settings/AppActivation.h"
#include "Settings/SettingsNavigation.h"

namespace {

using Policy = ActivationPolicy::Policy;

TEST(AppActivation, NullWindowOnlySwitchesToRegular) {
  ActivationPolicy::set(Policy::accessory);
  AppActivation::bringForward(nullptr);
  EXPECT_EQ(ActivationPolicy::current(), Policy::regular);
  // The cast selects the window overload; processEvents then gives any second try its turn with
  // nothing to show.
  AppActivation::bringForward(static_cast<QWindow*>(nullptr));
  QCoreApplication::processEvents();
  EXPECT_EQ(ActivationPolicy::current(), Policy::regular);
}

TEST(AppActivation, ShowsTheWindowAndSurvivesItsDestructionBeforeTheSecondTry) {
  ActivationPolicy::set(Policy::accessory);
  auto window = std::make_unique<QWindow>();
  AppActivation::bringForward(window.get());
  EXPECT_EQ(ActivationPolicy::current(), Policy::regular);
  EXPECT_TRUE(window->isVisible());
  window.reset();
  QCoreApplication::processEvents();  // the second try finds no window

  ActivationPolicy::set(Policy::accessory);
  QWidget widget;
  AppActivation::bringForward(&widget);
  EXPECT_EQ(ActivationPolicy::current(), Policy::regular);
  EXPECT_TRUE(widget.isVisible());
  // Hidden between the two tries, so being visible afterwards can only come from the second one.
  widget.hide();
  QCoreApplication::processEvents();
  EXPECT_TRUE(widget.isVisible()) << "the next turn brings it forward again";
}

TEST(SettingsNavigation, StartsOnGeneralAndNotifiesOnlyOnChange) {
  auto& navigation = SettingsNavigation::shared();
  ASSERT_EQ(navigation.page(), SettingsPage::general);
  QSignalSpy changed(&navigation, &SettingsNavigation::pageChanged);

  navigation.setPage(SettingsPage::general);
  EXPECT_EQ(changed.count(), 0);
  navigation.setPage(SettingsPage::about);
  navigation.setPage(SettingsPage::about);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(navigation.pageRawValue(), "about");

  navigation.setPageRawValue("nowPlaying");
  EXPECT_EQ(navigation.page(), SettingsPage::nowPlaying);
  // An unknown name is not ignored: it clears the page, which counts as a change.
  navigation.setPageRawValue("nonsense");
  EXPECT_EQ(navigation.page(), std::nullopt);
  navigation.setPage(std::nullopt);
  // The three changes are about, nowPlaying and none; clearing a page that is already cleared adds
  // no signal.
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(navigation.pageRawValue(), "");

  // Puts back the page that the first assertion expects, as the object outlives this test.
  navigation.setPage(SettingsPage::general);
}

TEST(SettingsPage, RawValuesAreTheCaseNames) {
  QStringList raw;
  for (SettingsPage page : kAllSettingsPages) {
    raw << rawValue(page);
    EXPECT_EQ(settingsPageFromRaw(rawValue(page)), page);
  }
  EXPECT_EQ(raw, QStringList({"general", "agents", "widgets", "nowPlaying", "hud", "sounds",
                              "system", "about"}));
  // Matching is case-sensitive, as the raw value is "about".
  EXPECT_EQ(settingsPageFromRaw("About"), std::nullopt);
}

}  // namespace
