/*
 * Joins the stored page selection to the window's visibility and tells the page models when they
 * come on screen or leave it. Selection changes go to SettingsNavigation and come back through its
 * signal, so a change made elsewhere takes the same path as a sidebar click. onScreen_ remembers
 * which page was last told it is shown, which keeps shown and hidden calls paired.
 */
#include "Settings/SettingsWindowModel.h"

#include <QVariantMap>
#include <algorithm>

#include "Settings/AboutSettingsModel.h"
#include "Settings/AgentSettingsModel.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/MediaSettingsModel.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SystemSettingsModel.h"
#include "Settings/WidgetSettingsModel.h"

SettingsWindowModel::SettingsWindowModel(const SettingsServices& services,
                                         SettingsNavigation& navigation, QObject* parent)
    : QObject(parent),
      navigation_(navigation),
      general_(new GeneralSettingsModel(services, this)),
      agents_(new AgentSettingsModel(services, this)),
      widgets_(new WidgetSettingsModel(services, this)),
      media_(new MediaSettingsModel(services, this)),
      system_(new SystemSettingsModel(services, this)),
      about_(new AboutSettingsModel(services, this)) {
  // With this object as receiver, the connection ends when the model is destroyed, though the
  // navigation may live on.
  connect(&navigation_, &SettingsNavigation::pageChanged, this,
          &SettingsWindowModel::navigationChanged);
}

SettingsWindowModel::~SettingsWindowModel() = default;

QVariantList SettingsWindowModel::pages() const {
  QVariantList pages;
  for (SettingsPage page : kAllSettingsPages) {
    pages.append(QVariantMap{{QStringLiteral("id"), rawValue(page)},
                             {QStringLiteral("title"), title(page)},
                             {QStringLiteral("symbol"), symbol(page)},
                             {QStringLiteral("color"), color(page)}});
  }
  return pages;
}

QString SettingsWindowModel::page() const { return navigation_.pageRawValue(); }

void SettingsWindowModel::setPage(const QString& raw) { navigation_.setPageRawValue(raw); }

SettingsPage SettingsWindowModel::current() const {
  return navigation_.page().value_or(SettingsPage::general);
}

void SettingsWindowModel::selectNeighbour(int offset) {
  constexpr int kLast = int(kAllSettingsPages.size()) - 1;
  const std::optional<SettingsPage> page = navigation_.page();
  // With no page selected, the starting index is already the answer: 0 for a positive offset,
  // otherwise 7.
  int index = offset > 0 ? 0 : kLast;
  if (page) {
    const auto at = std::find(kAllSettingsPages.begin(), kAllSettingsPages.end(), *page);
    // Clamping stops at the ends instead of wrapping: from About, 7 + 1 = 8 becomes 7. Setting the
    // same page again then notifies no one.
    index = std::clamp(int(at - kAllSettingsPages.begin()) + offset, 0, kLast);
  }
  navigation_.setPage(kAllSettingsPages[size_t(index)]);
}

QString SettingsWindowModel::shownPage() const { return rawValue(current()); }

QString SettingsWindowModel::pageTitle() const { return title(current()); }

void SettingsWindowModel::setWindowVisible(bool visible) {
  // A repeated notice must not show or hide the page twice.
  if (visible == windowVisible_) return;
  windowVisible_ = visible;
  if (visible) {
    onScreen_ = current();
    pageShown(onScreen_);
  } else {
    // Hides the page that was told it is shown, not whatever current() gives now.
    pageHidden(onScreen_);
  }
}

void SettingsWindowModel::navigationChanged() {
  // Going from no page to General changes the selection but not the page on screen, so nothing is
  // hidden or shown.
  if (windowVisible_ && current() != onScreen_) {
    // The navigation already holds the new page here, so only onScreen_ still knows the old one;
    // it is hidden before being overwritten.
    pageHidden(onScreen_);
    onScreen_ = current();
    pageShown(onScreen_);
  }
  // Sent even while the window is hidden, because the page properties follow the selection, not
  // visibility.
  Q_EMIT pageChanged();
}

void SettingsWindowModel::pageShown(SettingsPage page) {
  switch (page) {
    case SettingsPage::general:
      general_->pageShown();
      break;
    case SettingsPage::agents:
      agents_->pageShown();
      break;
    case SettingsPage::widgets:
      widgets_->pageShown();
      break;
    case SettingsPage::hud:
      media_->hudShown();
      break;
    case SettingsPage::system:
      system_->pageShown();
      break;
    // These pages have nothing to do on being shown; they are listed so that the switch names
    // every page.
    case SettingsPage::nowPlaying:
    case SettingsPage::sounds:
    case SettingsPage::about:
      break;
  }
}

// Only these two pages have something to stop on leaving; the others need no matching call.
void SettingsWindowModel::pageHidden(SettingsPage page) {
  if (page == SettingsPage::widgets) widgets_->pageHidden();
  if (page == SettingsPage::hud) media_->hudHidden();
}
