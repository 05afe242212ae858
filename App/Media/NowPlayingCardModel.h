#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

#include "Media/NowPlayingService.h"

class ScheduledWork;
class Scheduler;

// What the now-playing card draws beyond the service's own properties: the shown position
// (the dragged one while scrubbing, else the service's running position, refreshed every
// 0.5 s while `running`), the progress fraction, the two time texts, and the texts and
// symbols of the controls. A drag on the bar sets the scrubbing position; its release seeks
// there and keeps showing it for 0.4 s, until the player has reported the new position.
// Main thread only.
class NowPlayingCardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(NowPlayingService* service READ service WRITE setService NOTIFY serviceChanged)
  // The card is on screen: the position follows the clock.
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY progressChanged)
  Q_PROPERTY(double position READ position NOTIFY progressChanged)
  Q_PROPERTY(double fraction READ fraction NOTIFY progressChanged)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY progressChanged)
  Q_PROPERTY(QString remainingText READ remainingText NOTIFY progressChanged)
  Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY controlsChanged)
  Q_PROPERTY(QString repeatSymbol READ repeatSymbol NOTIFY controlsChanged)
  Q_PROPERTY(bool repeatOn READ repeatOn NOTIFY controlsChanged)
  Q_PROPERTY(QString repeatHelp READ repeatHelp NOTIFY controlsChanged)
  Q_PROPERTY(QString artworkHelp READ artworkHelp NOTIFY controlsChanged)
  // Spotify is installed, so the empty state offers to start it through this desktop entry.
  Q_PROPERTY(bool canLaunchSpotify READ canLaunchSpotify CONSTANT)
  Q_PROPERTY(QString spotifyEntry READ spotifyEntry CONSTANT)

 public:
  explicit NowPlayingCardModel(QObject* parent = nullptr);
  ~NowPlayingCardModel() override;

  // "m:ss" of whole seconds rounded down, minutes without limit; "0:00" for a negative or
  // non-finite number.
  Q_INVOKABLE static QString format(double seconds);

  // A drag on the bar at `x` of `width`: scrubs to that share of the track, clamped to it.
  Q_INVOKABLE void scrub(double x, double width);
  // The drag ended: seeks to the scrubbed position, which stays shown for 0.4 s.
  Q_INVOKABLE void release();
  // Reads the service's position again (the 0.5 s tick).
  Q_INVOKABLE void tick();

  NowPlayingService* service() const { return service_; }
  void setService(NowPlayingService* service);
  bool running() const { return timer_.isActive(); }
  void setRunning(bool running);
  bool scrubbing() const { return shownScrubbing_; }
  double position() const { return position_; }
  double fraction() const;
  QString elapsedText() const { return format(position_); }
  QString remainingText() const;
  QString playSymbol() const;
  QString repeatSymbol() const;
  bool repeatOn() const;
  QString repeatHelp() const;
  QString artworkHelp() const;
  bool canLaunchSpotify() const { return !spotifyEntry().isEmpty(); }
  // The desktop entry Spotify is installed under: the distribution's package, Flathub's or
  // the Snap store's; empty when there is none.
  static QString spotifyEntry();

  // Where the 0.4 s clearing is scheduled; the main loop unless set (tests).
  void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

 Q_SIGNALS:
  void serviceChanged();
  void runningChanged();
  void progressChanged();
  void controlsChanged();

 private:
  void update();
  double duration() const;

  QPointer<NowPlayingService> service_;
  QTimer timer_;
  Scheduler* scheduler_ = nullptr;
  std::optional<double> scrubbing_;
  std::shared_ptr<ScheduledWork> clearing_;
  double position_ = 0;
  double shownDuration_ = 0;
  bool shownScrubbing_ = false;
};
