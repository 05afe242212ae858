#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>
#include <variant>

#include "Shared/ZizoduProtocol.h"
#include "Services/BluetoothAudioDevice.h"

// One short-lived island message: a level, a battery event, connected headphones, a meeting
// about to start, a finished agent, files added to the shelf, or the version the application
// was just updated to. A plain value: two messages are equal when their kind and all their
// values are equal.
//
// The island reads the values through the properties; a property that does not belong to the
// message's kind reads as its empty value.
class TransientActivity {
  Q_GADGET
  Q_PROPERTY(Kind kind READ kind CONSTANT)
  Q_PROPERTY(float level READ level CONSTANT)
  Q_PROPERTY(bool muted READ muted CONSTANT)
  Q_PROPERTY(int batteryLevel READ batteryLevel CONSTANT)
  Q_PROPERTY(bool charging READ charging CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QDateTime start READ start CONSTANT)
  Q_PROPERTY(QString agent READ agentName CONSTANT)
  Q_PROPERTY(QString project READ project CONSTANT)
  Q_PROPERTY(int count READ count CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)

 public:
  // In declaration order; the first three are the level kinds.
  enum class Kind {
    volume,
    brightness,
    keyboardBrightness,
    battery,
    bluetooth,
    calendar,
    agentDone,
    shelfAdded,
    updated,
  };
  Q_ENUM(Kind)

  struct Volume {
    float level = 0;  // 0...1
    bool muted = false;
    bool operator==(const Volume&) const = default;
  };
  struct Brightness {
    float level = 0;
    bool operator==(const Brightness&) const = default;
  };
  struct KeyboardBrightness {
    float level = 0;
    bool operator==(const KeyboardBrightness&) const = default;
  };
  struct Battery {
    int level = 0;  // percent
    bool charging = false;
    QString message;
    bool operator==(const Battery&) const = default;
  };
  struct Bluetooth {
    BluetoothAudioDevice device;
    bool operator==(const Bluetooth&) const = default;
  };
  struct Calendar {
    QString title;
    QDateTime start;
    bool operator==(const Calendar&) const = default;
  };
  struct AgentDone {
    AgentKind agent = AgentKind::claude;
    QString project;
    bool operator==(const AgentDone&) const = default;
  };
  struct ShelfAdded {
    int count = 0;
    bool operator==(const ShelfAdded&) const = default;
  };
  struct Updated {
    QString version;
    bool operator==(const Updated&) const = default;
  };

  // Alternatives in the order of Kind, so the index is the kind.
  using Payload = std::variant<Volume, Brightness, KeyboardBrightness, Battery, Bluetooth, Calendar,
                               AgentDone, ShelfAdded, Updated>;

  // An unmuted volume message at level 0; exists so the type can travel in a QVariant.
  TransientActivity();
  TransientActivity(Payload payload) : payload_(std::move(payload)) {}

  static TransientActivity volume(float level, bool muted) { return Payload{Volume{level, muted}}; }
  static TransientActivity brightness(float level) { return Payload{Brightness{level}}; }
  static TransientActivity keyboardBrightness(float level) {
    return Payload{KeyboardBrightness{level}};
  }
  static TransientActivity battery(int level, bool charging, QString message) {
    return Payload{Battery{level, charging, std::move(message)}};
  }
  static TransientActivity bluetooth(BluetoothAudioDevice device) {
    return Payload{Bluetooth{std::move(device)}};
  }
  static TransientActivity calendar(QString title, QDateTime start) {
    return Payload{Calendar{std::move(title), std::move(start)}};
  }
  static TransientActivity agentDone(AgentKind agent, QString project) {
    return Payload{AgentDone{agent, std::move(project)}};
  }
  static TransientActivity shelfAdded(int count) { return Payload{ShelfAdded{count}}; }
  static TransientActivity updated(QString version) { return Payload{Updated{std::move(version)}}; }

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  const Payload& payload() const { return payload_; }
  // Volume, brightness or keyboard light.
  bool isLevel() const;

  bool operator==(const TransientActivity&) const = default;

  // True when both messages are volume, both brightness or both keyboard light: a level that
  // changes while its message is shown updates that message instead of starting a new one.
  static bool isSameLevelKind(const TransientActivity& a, const TransientActivity& b);
  // Whether showing `next` while `current` is shown starts a new message (the island's
  // message number goes up): always, unless both are of the same level kind. Two equal
  // messages that are not levels still start a new one.
  static bool startsNewMessage(const std::optional<TransientActivity>& current,
                               const TransientActivity& next);

  float level() const;  // the level of a level message, 0 otherwise
  bool muted() const;
  int batteryLevel() const;
  bool charging() const;
  QString message() const;
  std::optional<BluetoothAudioDevice> device() const;
  QString title() const;
  QDateTime start() const;
  std::optional<AgentKind> agent() const;
  QString agentName() const;  // the agent's raw value, empty for other kinds
  QString project() const;
  int count() const;
  QString version() const;

 private:
  Payload payload_;
};

Q_DECLARE_METATYPE(TransientActivity)
