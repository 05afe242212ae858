#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "Services/BluetoothAudioDevice.h"

// What the application model uses of the media and system services. Each service is made
// with no callbacks and starts nothing until start(); the model sets a callback just before
// starting the service. Callbacks are delivered on the main thread; everything here is main
// thread only.
//
// The null implementations stand in while a service is not part of the application: they
// start nothing, poll nothing and never call back.

// Music and Spotify.
class NowPlayingPort {
 public:
  virtual ~NowPlayingPort() = default;
  virtual void start() = 0;
  // A track is known (playing or paused).
  virtual bool hasTrack() const = 0;
  // A player command by name: "playpause", "next", "previous", ….
  virtual void send(const QString& command) = 0;
};

class NullNowPlaying final : public NowPlayingPort {
 public:
  void start() override {}
  bool hasTrack() const override { return false; }
  void send(const QString&) override {}
};

// The internal battery.
class BatteryPort {
 public:
  struct Event {
    enum class Kind { low, pluggedIn, unplugged, fullyCharged };
    Kind kind = Kind::low;
    int level = 0;  // percent, for `low` only

    static Event low(int level) { return {Kind::low, level}; }
    static Event pluggedIn() { return {Kind::pluggedIn, 0}; }
    static Event unplugged() { return {Kind::unplugged, 0}; }
    static Event fullyCharged() { return {Kind::fullyCharged, 0}; }
  };

  virtual ~BatteryPort() = default;
  virtual void start() = 0;
  // The charge in percent.
  virtual int level() const = 0;
  // The last reading found an internal battery.
  virtual bool hasBattery() const { return false; }
  virtual bool isCharging() const { return false; }
  // The battery's power source is the mains.
  virtual bool isPluggedIn() const { return false; }
  // The system's low power mode is on.
  virtual bool isLowPowerMode() const { return false; }
  // Minutes until full when plugged in, until empty on battery; nothing when not known.
  virtual std::optional<int> minutesRemaining() const { return {}; }

  std::function<void(Event)> onEvent;
};

class NullBattery final : public BatteryPort {
 public:
  void start() override {}
  int level() const override { return 0; }
};

// Bluetooth audio devices.
class BluetoothPort {
 public:
  virtual ~BluetoothPort() = default;
  virtual void start() = 0;
  // The process may use Bluetooth without asking the user first.
  virtual bool isAuthorized() const = 0;
  // The connected audio device with this address, or nothing. Any letter case, with ":" or
  // "-" between the bytes.
  virtual std::optional<BluetoothAudioDevice> connectedDevice(const QString& address) = 0;
  // The connected audio devices, oldest first; one per address.
  virtual std::vector<BluetoothAudioDevice> connected() const { return {}; }

  // A newly connected audio device.
  std::function<void(const BluetoothAudioDevice&)> onConnect;
  // connected() changed: a device was listed, refreshed (a new battery level) or removed.
  // For whoever shows the list.
  std::function<void()> onConnectedChange;
};

class NullBluetooth final : public BluetoothPort {
 public:
  void start() override {}
  bool isAuthorized() const override { return false; }
  std::optional<BluetoothAudioDevice> connectedDevice(const QString&) override { return {}; }
};

// Calendar events: the next events of today and tomorrow, the meeting happening or about to
// happen, and a notice once per event that starts within five minutes. Properties notify only
// on change. "Authorized" means the calendar store answers.
class CalendarPort : public QObject {
  Q_OBJECT

 public:
  // One occurrence of an event.
  struct Item {
    // The first four fields keep the order the model's and the island's code build items in.
    QString id;  // calendar, event and occurrence start: unique per occurrence and calendar
    QString title;
    QDateTime start;
    std::optional<QUrl> meetingURL;
    QDateTime end;
    bool isAllDay = false;
    QColor color;
    std::optional<QString> location;
    std::optional<QString> eventIdentifier;
    bool isRecurring = false;
    bool operator==(const Item&) const = default;
  };

  ~CalendarPort() override = default;
  virtual void start() = 0;
  virtual bool authorized() const { return false; }
  // The store has answered at least once: before that, neither access nor its absence is
  // known. Its change is told through authorizedChanged.
  virtual bool answered() const { return true; }
  // Sorted by start, at most 12, none cancelled, none ended.
  virtual const QList<Item>& upcoming() const { return empty_; }
  virtual const std::optional<Item>& liveEvent() const { return none_; }
  virtual void reload() {}
  virtual void requestAccess() {}
  // A click on an event row: the meeting inside its join window, else the calendar application.
  virtual void open(const Item& item) { (void)item; }
  // "Join Call": the meeting link whatever the time.
  virtual void join(const Item& item) { (void)item; }

  // Once per event, when it starts within the next 5 minutes.
  std::function<void(const Item&)> onEventSoon;

  // What the guide and the settings say while the calendar store does not answer.
  static QString notAnsweringText() {
    return QStringLiteral("The calendar service is not answering");
  }

 Q_SIGNALS:
  void authorizedChanged();
  void upcomingChanged();
  void liveEventChanged();

 private:
  const QList<Item> empty_;
  const std::optional<Item> none_;
};

class NullCalendar final : public CalendarPort {
 public:
  void start() override {}
};

// Output volume and mute of the default output device. Without an audio server or without an
// output the volume is unavailable: it reads as 0 and not muted, and writes change nothing.
class SystemAudioPort {
 public:
  virtual ~SystemAudioPort() = default;
  // Starts following the default output. Once; a second call does nothing.
  virtual void start() = 0;

  // There is a default output whose volume can be read and set.
  virtual bool isAvailable() const = 0;
  // The volume of the default output, 1 for 100 % (more when amplified elsewhere); 0 when
  // unavailable.
  virtual float volume() const = 0;
  // Sets the volume clamped to 0 and to 1 or the present volume, whichever is higher (an
  // amplified output is never turned down by raising it), and unmutes the output when the
  // result is above 0.
  virtual void setVolume(float volume) = 0;
  // The default output is muted; false when unavailable.
  virtual bool isMuted() const = 0;
  virtual void setMuted(bool muted) = 0;

  // Volume (as volume()) and mute changed outside the application.
  std::function<void(float volume, bool muted)> onChange;
  // The Bluetooth address of a new default output device that is a Bluetooth device.
  std::function<void(const QString& address)> onOutputChange;
  // isAvailable() changed.
  std::function<void()> onAvailabilityChange;
};

class NullSystemAudio final : public SystemAudioPort {
 public:
  void start() override {}
  bool isAvailable() const override { return false; }
  float volume() const override { return 0; }
  void setVolume(float) override {}
  bool isMuted() const override { return false; }
  void setMuted(bool) override {}
};

// A level the system keeps that may change outside the application: the display brightness
// or the keyboard backlight.
class LevelControlPort {
 public:
  virtual ~LevelControlPort() = default;
  // The machine has this control (a keyboard backlight is only polled when present).
  virtual bool isPresent() const = 0;
  // Starts, or restarts, watching for changes made elsewhere every `seconds`.
  virtual void schedulePoll(double seconds) = 0;
  // The level now (0...1), or nothing when it cannot be read.
  virtual std::optional<float> level() = 0;
  // Changes the level by `delta`; with `snap` the result lands on the grid of |delta|.
  // Returns the level written, or nothing (and writes nothing) when the level cannot be
  // read or written.
  virtual std::optional<float> adjust(float delta, bool snap) = 0;
  // A change can be written now; the keys are taken only while one can. By default, while
  // the level can be read.
  virtual bool canWrite() { return level().has_value(); }

  // The new level (0...1) after a change made elsewhere.
  std::function<void(float level)> onExternalChange;
  // canWrite() may have changed without the level changing (the writer came or went).
  std::function<void()> onWritableChange;
};

class NullLevelControl final : public LevelControlPort {
 public:
  bool isPresent() const override { return false; }
  void schedulePoll(double) override {}
  std::optional<float> level() override { return {}; }
  std::optional<float> adjust(float, bool) override { return {}; }
};
