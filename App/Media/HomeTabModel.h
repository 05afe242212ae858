#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>

#include "Media/NowPlayingService.h"
#include "Media/StatusColumnModel.h"

class Preferences;

// How the Home tab shares its 100-point row: the now-playing card while the now-playing
// feature is on; the widget pager while a Home widget is enabled and a pager view exists
// (196 points wide beside the card, else flexible); the status column always (it takes no
// room while it shows no gauge). Holds what the tab's pieces draw from.
// Main thread only; the service and the preferences are not owned.
class HomeTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the island's views")

  Q_PROPERTY(NowPlayingService* nowPlaying READ nowPlaying CONSTANT)
  Q_PROPERTY(StatusColumnModel* status READ status CONSTANT)
  // Set by the tab: a widget pager view was given to it.
  Q_PROPERTY(bool pagerAvailable READ pagerAvailable WRITE setPagerAvailable NOTIFY layoutChanged)
  Q_PROPERTY(bool showsCard READ showsCard NOTIFY layoutChanged)
  Q_PROPERTY(bool showsPager READ showsPager NOTIFY layoutChanged)
  // 196 beside the card; 0 for a pager that takes the remaining width.
  Q_PROPERTY(double pagerWidth READ pagerWidth NOTIFY layoutChanged)

 public:
  static constexpr double kPagerWidth = 196;
  static constexpr double kHeight = 100;
  static constexpr double kSpacing = 20;

  HomeTabModel(Preferences* prefs, NowPlayingService* nowPlaying, QObject* parent = nullptr);

  NowPlayingService* nowPlaying() const { return nowPlaying_; }
  StatusColumnModel* status() const { return status_; }
  bool pagerAvailable() const { return pagerAvailable_; }
  void setPagerAvailable(bool available);
  bool showsCard() const;
  bool showsPager() const;
  double pagerWidth() const { return showsPager() && showsCard() ? kPagerWidth : 0; }

 Q_SIGNALS:
  void layoutChanged();

 private:
  QPointer<Preferences> prefs_;
  QPointer<NowPlayingService> nowPlaying_;
  StatusColumnModel* status_ = nullptr;  // child
  bool pagerAvailable_ = false;
};
