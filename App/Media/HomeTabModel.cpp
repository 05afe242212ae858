/*
 * Works out which pieces of the Home tab are visible from the preferences, the now-playing service
 * and the pager flag, with one signal for changes to the preferences or the flag.
 */
#include "Media/HomeTabModel.h"

#include "Media/NowPlayingService.h"
#include "Media/StatusColumnModel.h"
#include "Preferences/Preferences.h"

HomeTabModel::HomeTabModel(Preferences* prefs, NowPlayingService* nowPlaying, QObject* parent)
    : QObject(parent), prefs_(prefs), nowPlaying_(nowPlaying) {
  status_ = new StatusColumnModel(this);
  status_->setPreferences(prefs);
  if (prefs_) {
    connect(prefs_, &Preferences::nowPlayingEnabledChanged, this, &HomeTabModel::layoutChanged);
    connect(prefs_, &Preferences::homeWidgetsChanged, this, &HomeTabModel::layoutChanged);
  }
}

void HomeTabModel::setPagerAvailable(bool available) {
  if (available == pagerAvailable_) return;
  pagerAvailable_ = available;
  Q_EMIT layoutChanged();
}

// Missing preferences count as enabled here, while showsPager needs them to know the widgets.
bool HomeTabModel::showsCard() const {
  return nowPlaying_ && (!prefs_ || prefs_->nowPlayingEnabled());
}

bool HomeTabModel::showsPager() const {
  return pagerAvailable_ && prefs_ && !prefs_->homeWidgets().empty();
}
