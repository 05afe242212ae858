#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "Media/ArtworkLookup.h"

class SerialQueue;

// What the now-playing service asks for when the track changes.
struct ArtworkRequest {
  QString artUrl;  // the player's own address, unchecked
  QString artist;
  QString album;
  QString title;
};

// An artwork with its two colours; a null image with the default palette when none was found.
struct ArtworkResult {
  QImage image;
  QList<QColor> palette;
};

// Loads a track's artwork and palette away from the main thread. `done` runs later on the
// main thread, once per load, unless the source went away first. Main thread only.
class ArtworkSource {
 public:
  virtual ~ArtworkSource() = default;
  virtual void load(const ArtworkRequest& request, std::function<void(ArtworkResult)> done) = 0;
};

// The real source: one load at a time on a worker queue ("tamberlyn.nowplaying"): the player's
// address first, then the catalogue; decoding and the palette run there too.
class ArtworkLoader : public QObject, public ArtworkSource {
  Q_OBJECT

 public:
  explicit ArtworkLoader(ArtworkLookup::Options options, QObject* parent = nullptr);
  ~ArtworkLoader() override;

  void load(const ArtworkRequest& request, std::function<void(ArtworkResult)> done) override;

  // The blocking work of one load, as the worker does it.
  static ArtworkResult resolve(ArtworkLookup& lookup, const ArtworkRequest& request);

 private:
  std::shared_ptr<ArtworkLookup> lookup_;
  std::unique_ptr<SerialQueue> queue_;
};
