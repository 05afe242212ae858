/*
 * Turns the notch's measurements, the current tab and four optional services into the values the
 * open island's header draws. Setters and service signals run through small update steps that
 * compare old and new values, so a signal goes out only for a value that moved. Clicks travel the
 * other way: they leave through handlers set from outside, and a chosen tab takes effect here once
 * setTab() is called with it.
 */
#include "Notch/OpenIslandPresenter.h"

#include <algorithm>

#include "Agents/Sessions/AgentStore.h"
#include "Services/WidgetServices.h"
#include "Preferences/Preferences.h"
#include "Support/AppUpdater.h"

OpenIslandPresenter::OpenIslandPresenter(Sources sources, QObject* parent)
    : QObject(parent),
      agents_(sources.agents),
      prefs_(sources.prefs),
      updater_(sources.updater),
      shelf_(sources.shelf) {
  if (agents_) {
    // The pending count is part of the store's summary.
    connect(agents_, &AgentStore::summaryChanged, this, &OpenIslandPresenter::refreshAgentsBadge);
  }
  if (shelf_) {
    connect(shelf_, &ShelfPort::itemCountChanged, this, &OpenIslandPresenter::refreshShelfBadge);
  }
  if (prefs_) {
    connect(prefs_, &Preferences::shelfEnabledChanged, this,
            &OpenIslandPresenter::refreshShelfShown);
  }
  if (updater_) {
    connect(updater_, &AppUpdater::availableVersionChanged, this,
            &OpenIslandPresenter::refreshUpdateVersion);
  }
  // The signals connected above report later changes only, so the current values are pulled once
  // here. With a null service these calls settle on 0, a shown shelf tab or an empty version.
  refreshAgentsBadge();
  refreshShelfBadge();
  refreshShelfShown();
  refreshUpdateVersion();
}

OpenIslandPresenter::~OpenIslandPresenter() = default;

// --- Inputs ---------------------------------------------------------------------------

void OpenIslandPresenter::setNotchSize(QSizeF size) {
  if (notchSize_ == size) return;
  changeLayout([&] { notchSize_ = size; });
}

void OpenIslandPresenter::setHasPhysicalNotch(bool value) {
  if (hasPhysicalNotch_ == value) return;
  changeLayout([&] { hasPhysicalNotch_ = value; });
}

void OpenIslandPresenter::setTab(NotchTab tab) {
  if (tab_ == tab) return;
  // The index signal goes out before tabChanged, but tab_ is already new by then, so slots of
  // either signal read matching values.
  changeSelection([&] { tab_ = tab; });
  Q_EMIT tabChanged();
}

// --- Derived values -------------------------------------------------------------------

QString OpenIslandPresenter::tabName() const {
  const auto raw = rawValue(tab_);
  // The length is passed along, so the raw value need not end in a null character.
  return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

OpenIslandPresenter::Layout OpenIslandPresenter::layout() const {
  Layout result;
  // A notch 24 high gives a header of 30; one 38 high gives 38.
  result.headerHeight = std::max(notchSize_.height(), kMinimumHeaderHeight);
  // Beside a camera housing the header starts at the screen's edge, and the switcher must
  // leave the housing's width free so that no tab hides behind it.
  result.headerTopPadding = hasPhysicalNotch_ ? 0 : kHeaderTopPaddingWithoutHousing;
  // Beside a housing 200 wide the gap is 200 + 16 = 216; without one the notch's width does not
  // count.
  result.minimumSwitcherGap = hasPhysicalNotch_ ? notchSize_.width() + kSwitcherGap : kSwitcherGap;
  return result;
}

double OpenIslandPresenter::headerHeight() const { return layout().headerHeight; }
double OpenIslandPresenter::headerTopPadding() const { return layout().headerTopPadding; }
double OpenIslandPresenter::minimumSwitcherGap() const { return layout().minimumSwitcherGap; }

// Compares the whole layout around the change, because one input can move several values. Gaining
// a housing with a notch 200 wide takes the top padding from 6 to 0 and the gap from 16 to 216, so
// two signals go out and the height stays silent.
void OpenIslandPresenter::changeLayout(const std::function<void()>& change) {
  const Layout before = layout();
  change();
  const Layout after = layout();
  if (before.headerHeight != after.headerHeight) Q_EMIT headerHeightChanged();
  if (before.headerTopPadding != after.headerTopPadding) Q_EMIT headerTopPaddingChanged();
  if (before.minimumSwitcherGap != after.minimumSwitcherGap) Q_EMIT minimumSwitcherGapChanged();
}

// The index depends on both tab_ and the rows in tabs_, so a change to either must be made inside
// `change`. Hiding the shelf while it is the current tab moves the index to -1 although tab_
// stays.
void OpenIslandPresenter::changeSelection(const std::function<void()>& change) {
  const int before = selectedIndex();
  change();
  if (selectedIndex() != before) Q_EMIT selectedIndexChanged();
}

QString OpenIslandPresenter::updateTooltip() const {
  if (updateVersion_.isEmpty()) return {};
  return QStringLiteral("Update to ") + updateVersion_;
}

// --- Sources --------------------------------------------------------------------------

void OpenIslandPresenter::refreshAgentsBadge() {
  const int count = agents_ ? agents_->index().pendingCount() : 0;
  if (count == agentsBadge()) return;
  tabs_.setBadge(NotchTab::agents, count);
  Q_EMIT agentsBadgeChanged();
}

void OpenIslandPresenter::refreshShelfBadge() {
  // A negative count is shown as 0.
  const int count = shelf_ ? std::max(shelf_->itemCount(), 0) : 0;
  if (count == shelfBadge()) return;
  tabs_.setBadge(NotchTab::shelf, count);
  Q_EMIT shelfBadgeChanged();
}

void OpenIslandPresenter::refreshShelfShown() {
  const bool shown = !prefs_ || prefs_->shelfEnabled();
  changeSelection([&] { tabs_.setShelfShown(shown); });
}

void OpenIslandPresenter::refreshUpdateVersion() {
  const QString version = updater_ ? updater_->availableVersion() : QString();
  if (version == updateVersion_) return;
  updateVersion_ = version;
  // One signal serves both showsUpdate and updateTooltip, since both derive from this string.
  Q_EMIT updateVersionChanged();
}

// --- Actions --------------------------------------------------------------------------

void OpenIslandPresenter::select(const QString& name) {
  const auto tab = notchTabFromRaw(name.toStdString());
  if (!tab || *tab == tab_) return;
  // tab_ is not touched here. After follow(), the handler sets the model's tab, and the model's
  // tabChanged brings it back through setTab().
  if (onSelectTab_) onSelectTab_(*tab);
}

void OpenIslandPresenter::showSettings() {
  if (onShowSettings_) onShowSettings_();
  if (onCloseIsland_) onCloseIsland_();
}

void OpenIslandPresenter::startUpdate() {
  // The island closes even when no check can follow.
  if (onCloseIsland_) onCloseIsland_();
  // Without an updater controller there is nothing to ask; checkForUpdates() knows that.
  if (updater_ && updater_->hasController()) updater_->checkForUpdates();
}
