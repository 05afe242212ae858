// The guide's navigation and footer, finishing it, the launch-at-login switch and what
// closing its window does.
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include "GuideFixture.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Onboarding/SetupGuide.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/LoginItem.h"
#include "Preferences/Preferences.h"
#include "Harness/TempDir.h"

namespace {

// Keeps the registration in a plain field, so a test can also change it directly, as if it
// happened outside the guide. While refuse is set, setEnabled returns an error text and leaves
// enabled as it was; nullopt means success.
class RefusingLoginItem : public LoginItem {
 public:
  bool isEnabled() const override { return enabled; }
  std::optional<QString> setEnabled(bool value) override {
    if (refuse) return QStringLiteral("Operation not permitted");
    enabled = value;
    return std::nullopt;
  }
  bool enabled = false;
  bool refuse = false;
};

// Owns what a guide under test depends on. The member order matters: prefs is built from dir and
// loginItem, so both must be declared before it. The callbacks made in make() capture this, so the
// parts have to outlive the guide, which the tests ensure by declaring them first.
struct GuideParts {
  GuideFixture fixture;
  TempDir dir;
  std::shared_ptr<RefusingLoginItem> loginItem = std::make_shared<RefusingLoginItem>();
  Preferences prefs{QString::fromStdString(dir.path()) + "/prefs.conf", loginItem};
  QStringList calls;

  std::unique_ptr<SetupGuide> make() {
    SetupGuide::Services services;
    services.status = fixture.sources();
    services.agentActions.isInstalled = [](AgentKind) { return false; };
    services.agentActions.codexAppInstalled = [] { return false; };
    services.prefs = &prefs;
    // The callbacks write to one shared list, so a test can check their order as well as whether
    // they ran.
    services.finish = [this] { calls << "finish"; };
    services.showIsland = [this] { calls << "island"; };
    services.copy = [this](const QString& command) { calls << "copy " + command; };
    return std::make_unique<SetupGuide>(std::move(services));
  }
};

TEST(SetupGuide, StepsThroughFiveStepsWithTheirFooter) {
  GuideParts parts;
  auto guide = parts.make();
  struct Expected {
    QString primary;
    bool back;
    bool skip;
  };
  const std::vector<Expected> steps = {{"Get Started", false, false},
                                       {"Continue", true, true},
                                       {"Continue", true, true},
                                       {"Continue", true, true},
                                       {"Start Using Tamberlyn", true, false}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(guide->step(), i);
    EXPECT_EQ(guide->primaryTitle(), steps[i].primary);
    EXPECT_EQ(guide->showsBack(), steps[i].back);
    EXPECT_EQ(guide->showsSkip(), steps[i].skip);
    // Alternates the two ways forward: steps 0 and 2 leave through primary(), steps 1 and 3
    // through skip(). Nothing is pressed on step 4, because primary() there would finish the
    // guide.
    if (i < 4) i % 2 ? guide->skip() : guide->primary();
  }
  EXPECT_TRUE(parts.calls.isEmpty());

  guide->back();
  EXPECT_EQ(guide->step(), 3);
  QSignalSpy changed(guide.get(), &SetupGuide::stepChanged);
  // The guide is on step 3, so 5 and -1 are out of range and 3 is where it already stands. None of
  // them may signal a change.
  for (int outside : {5, -1, 3}) guide->go(outside);
  EXPECT_EQ(changed.size(), 0);
  guide->go(0);
  // Going back from the first step stays at 0 instead of reaching -1.
  guide->back();
  EXPECT_EQ(guide->step(), 0);
}

TEST(SetupGuide, FinishingClosesTheWindowThenShowsTheIsland) {
  GuideParts parts;
  auto guide = parts.make();
  guide->go(SetupGuide::doneStep);
  guide->primary();
  // The order counts here: finish has to run before the island is shown.
  EXPECT_EQ(parts.calls, QStringList({"finish", "island"}));
  guide->copyCommand("gh auth login");
  EXPECT_EQ(parts.calls.last(), "copy gh auth login");
}

TEST(SetupGuide, LaunchAtLoginShowsTheRealRegistration) {
  GuideParts parts;
  parts.loginItem->enabled = true;
  auto guide = parts.make();
  EXPECT_TRUE(guide->launchAtLogin());

  guide->setLaunchAtLogin(false);
  EXPECT_FALSE(parts.loginItem->enabled);
  EXPECT_FALSE(guide->launchAtLogin());

  // With a refused change the switch keeps reading the actual registration, still false, and sends
  // no signal because its value never moved.
  parts.loginItem->refuse = true;
  QSignalSpy changed(guide.get(), &SetupGuide::launchAtLoginChanged);
  guide->setLaunchAtLogin(true);
  EXPECT_FALSE(guide->launchAtLogin());  // the registration failed
  EXPECT_EQ(changed.size(), 0);

  // Registered elsewhere meanwhile: shown when the Done step comes again.
  parts.loginItem->enabled = true;
  // The field was set behind the guide's back, so nothing has announced it. Entering the Done step
  // is what makes the new value show.
  guide->go(SetupGuide::doneStep);
  EXPECT_TRUE(guide->launchAtLogin());
}

TEST(SetupGuide, RefreshesOnlyWhileShown) {
  GuideParts parts;
  auto guide = parts.make();
  guide->setShown(true);
  EXPECT_TRUE(guide->status().isStarted());
  // Showing the guide refreshes at once and two seconds add two ticks, so the count is 1 + 2 = 3.
  // After hiding, the same advance must leave it at 3.
  parts.fixture.scheduler.advance(2000);
  EXPECT_EQ(parts.fixture.codexRefreshes, 3);
  guide->setShown(false);
  parts.fixture.scheduler.advance(2000);
  EXPECT_EQ(parts.fixture.codexRefreshes, 3);
}

TEST(OnboardingClosing, StoresTheFlagStartsBluetoothAndLeavesThePolicyToOpenSettings) {
  for (bool settingsVisible : {false, true}) {
    SCOPED_TRACE(settingsVisible);
    TempDir dir;
    QSettings defaults(QString::fromStdString(dir.path()) + "/d.conf", QSettings::IniFormat);
    QStringList calls;
    // Starting from regular makes both cases telling: with settings visible the policy must stay,
    // otherwise it must drop to accessory. The last callback's return value decides which.
    ActivationPolicy::set(ActivationPolicy::Policy::regular);
    OnboardingWindowController::windowWillClose({&defaults, [&] { calls << "bluetooth"; },
                                                 [&] {
                                                   calls << "settings";
                                                   return settingsVisible;
                                                 }});
    EXPECT_TRUE(defaults.value("didCompleteOnboarding").toBool());
    EXPECT_EQ(calls, QStringList({"bluetooth", "settings"}));
    EXPECT_EQ(ActivationPolicy::current(), settingsVisible ? ActivationPolicy::Policy::regular
                                                           : ActivationPolicy::Policy::accessory);
  }
}

}  // namespace
