#pragma once

#include <QMap>
#include <QStringList>
#include <deque>

#include "Media/ArtworkLoader.h"
#include "Media/MediaPlayerBus.h"

// Players by hand: `states` holds each player's Player-interface properties (a player
// missing from `states` but listed in `names` never answers). Replies wait until answer()
// or answerAll(), so a test decides the order in which readings arrive.
class FakePlayerBus : public MediaPlayerBus {
 public:
  struct Call {
    QString busName, interface, method;
    QVariantList arguments;
  };

  QStringList names;
  QMap<QString, QVariantMap> states;
  QMap<QString, QVariantMap> roots;
  QStringList failingMethods;  // answered with an error
  std::vector<Call> calls;
  std::deque<std::pair<QString, std::function<void()>>> pending;

  void start() override {}
  QStringList players() const override {
    QStringList sorted = names;
    sorted.sort();
    return sorted;
  }
  void read(const QString& busName, const QString& interface, Reply done) override {
    pending.emplace_back(busName, [this, busName, interface, done] {
      const auto& table = interface == QLatin1String(kRootInterface) ? roots : states;
      if (table.contains(busName)) {
        done(table.value(busName));
      } else {
        done(std::nullopt);
      }
    });
  }
  void call(const QString& busName, const QString& interface, const QString& method,
            const QVariantList& arguments, std::function<void(bool)> done) override {
    calls.push_back({busName, interface, method, arguments});
    const bool ok = !failingMethods.contains(method);
    pending.emplace_back(busName, [done, ok] {
      if (done) done(ok);
    });
  }
  void write(const QString& busName, const QString& interface, const QString& property,
             const QVariant& value, std::function<void(bool)> done) override {
    calls.push_back({busName, interface, QStringLiteral("Set ") + property, {value}});
    pending.emplace_back(busName, [done] {
      if (done) done(true);
    });
  }

  // Delivers the oldest waiting reply of `busName` (any player when empty); false if none.
  bool answer(const QString& busName = {}) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (!busName.isEmpty() && it->first != busName) continue;
      auto reply = std::move(it->second);
      pending.erase(it);
      reply();
      return true;
    }
    return false;
  }
  // Delivers every waiting reply, also those that replies cause, except from `frozen`.
  void answerAll(const QString& frozen = {}) {
    for (bool any = true; any;) {
      any = false;
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->first == frozen) continue;
        auto reply = std::move(it->second);
        pending.erase(it);
        reply();
        any = true;
        break;
      }
    }
  }
};

// A player's properties as MPRIS gives them.
inline QVariantMap mprisState(const QString& title, bool playing, double lengthSeconds = 200,
                              double positionSeconds = 10, const QString& loop = "None",
                              const QString& artUrl = {}) {
  QVariantMap metadata{
      {"xesam:title", title},
      {"xesam:artist", QStringList{"Artist"}},
      {"xesam:album", "Album"},
      {"mpris:length", qlonglong(lengthSeconds * 1e6)},
      {"mpris:trackid", "/org/mpris/MediaPlayer2/Track/1"},
  };
  if (!artUrl.isEmpty()) metadata.insert("mpris:artUrl", artUrl);
  return {{"PlaybackStatus", playing ? "Playing" : "Paused"},
          {"Metadata", metadata},
          {"Position", qlonglong(positionSeconds * 1e6)},
          {"LoopStatus", loop}};
}

// Artwork loads by hand: each waits until finish().
class FakeArtworkSource : public ArtworkSource {
 public:
  std::vector<std::pair<ArtworkRequest, std::function<void(ArtworkResult)>>> loads;
  void load(const ArtworkRequest& request, std::function<void(ArtworkResult)> done) override {
    loads.emplace_back(request, std::move(done));
  }
  void finish(size_t index, ArtworkResult result) { loads.at(index).second(std::move(result)); }
};
