#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Shared/ZizoduProtocol.h"
#include "Preferences/HomeWidget.h"

class LoginItem;
class QSettings;
class QVariant;

// The user's settings. Every stored preference is read from the settings file once, when the
// object is made; every assignment writes its key at once, also when the value is unchanged,
// and emits the property's change signal only when the value changed. The object never
// watches the file: what another process writes there is seen at the next start.
//
// Reading is forgiving because the file is plain text a user may edit: a missing key gives
// the registered default, a value that cannot be read as the property's kind gives the
// fallback named beside the property below, and a number outside the range the settings
// window offers is clamped into it. Before the file is opened, and again before every write,
// anything at its path that is not a regular file (a pipe, a device, a link to one) or is over
// 4 MB is set aside, so that reading never waits and writing never replaces it. A file that
// cannot be read or written is logged once each, and the settings live on in memory.
//
// Main thread only; only shared() may be called from any thread.
class Preferences : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool openOnHover READ openOnHover WRITE setOpenOnHover NOTIFY openOnHoverChanged)
  Q_PROPERTY(double hoverDelay READ hoverDelay WRITE setHoverDelay NOTIFY hoverDelayChanged)
  Q_PROPERTY(DisplayChoice displayChoice READ displayChoice WRITE setDisplayChoice NOTIFY
                 displayChoiceChanged)
  Q_PROPERTY(double fakeNotchWidth READ fakeNotchWidth WRITE setFakeNotchWidth NOTIFY
                 fakeNotchWidthChanged)
  Q_PROPERTY(
      bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsEnabledChanged)
  Q_PROPERTY(bool nowPlayingEnabled READ nowPlayingEnabled WRITE setNowPlayingEnabled NOTIFY
                 nowPlayingEnabledChanged)
  Q_PROPERTY(bool hudEnabled READ hudEnabled WRITE setHudEnabled NOTIFY hudEnabledChanged)
  Q_PROPERTY(
      bool batteryEnabled READ batteryEnabled WRITE setBatteryEnabled NOTIFY batteryEnabledChanged)
  Q_PROPERTY(bool bluetoothEnabled READ bluetoothEnabled WRITE setBluetoothEnabled NOTIFY
                 bluetoothEnabledChanged)
  Q_PROPERTY(bool calendarEnabled READ calendarEnabled WRITE setCalendarEnabled NOTIFY
                 calendarEnabledChanged)
  Q_PROPERTY(bool shelfEnabled READ shelfEnabled WRITE setShelfEnabled NOTIFY shelfEnabledChanged)
  Q_PROPERTY(QString homeWidgetSelection READ homeWidgetSelection WRITE setHomeWidgetSelection
                 NOTIFY homeWidgetSelectionChanged)
  Q_PROPERTY(QString remindersListID READ remindersListID WRITE setRemindersListID NOTIFY
                 remindersListIDChanged)
  Q_PROPERTY(bool lockScreenEnabled READ lockScreenEnabled WRITE setLockScreenEnabled NOTIFY
                 lockScreenEnabledChanged)
  Q_PROPERTY(
      IslandStyle islandStyle READ islandStyle WRITE setIslandStyle NOTIFY islandStyleChanged)
  Q_PROPERTY(bool approveFromNotch READ approveFromNotch WRITE setApproveFromNotch NOTIFY
                 approveFromNotchChanged)
  Q_PROPERTY(bool autoOpenOnAttention READ autoOpenOnAttention WRITE setAutoOpenOnAttention NOTIFY
                 autoOpenOnAttentionChanged)
  Q_PROPERTY(double hideFinishedAfter READ hideFinishedAfter WRITE setHideFinishedAfter NOTIFY
                 hideFinishedAfterChanged)
  Q_PROPERTY(
      bool soundsEnabled READ soundsEnabled WRITE setSoundsEnabled NOTIFY soundsEnabledChanged)
  Q_PROPERTY(double soundVolume READ soundVolume WRITE setSoundVolume NOTIFY soundVolumeChanged)
  // Not stored in the settings and never notified: the login item is asked on every read.
  Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin)

 public:
  // Which screens get an island. Raw values equal the case names.
  enum class DisplayChoice { automatic, main, allDisplays };
  Q_ENUM(DisplayChoice)
  // How the island is drawn. Raw values equal the case names.
  enum class IslandStyle { black, glass };
  Q_ENUM(IslandStyle)

  // Tracking on or off per agent. Always holds all eight agents.
  using AgentFlags = std::map<AgentKind, bool>;

  // The one instance the application uses, reading the application's own settings file
  // ($XDG_CONFIG_HOME/Tamberlyn/Tamberlyn.conf). Made on first use, also when several threads
  // ask at once, and kept until the process ends; it belongs to the main thread.
  static Preferences& shared();
  // The path of that file.
  static QString sharedFilePath();
  // Moves what is at `path` aside when the settings must not open it there (see above);
  // true when it was unusable. Call before any QSettings opens the file.
  static bool setAsideUnusableFile(const QString& path);

  // Reads the settings in the INI file at `settingsPath` (made when first written); the
  // launch-at-login switch goes to `loginItem`, or to the system's when it is null. Tests
  // use this with a temporary file.
  explicit Preferences(const QString& settingsPath, std::shared_ptr<LoginItem> loginItem = nullptr,
                       QObject* parent = nullptr);
  ~Preferences() override;  // writes what is pending to the file

  // Writes pending changes to the file now. The settings also write themselves on a later
  // turn of the event loop and when the object goes away.
  void sync();

  // The settings key of an agent's tracking switch: its raw value followed by "Enabled".
  static QString agentEnabledKey(AgentKind agent);

  // Registered default true; a value that is not a Boolean gives the default.
  bool openOnHover() const { return openOnHover_; }
  void setOpenOnHover(bool value);
  // Seconds, 0 to 0.5; registered default 0.05; a value that is not a finite number gives the
  // default.
  double hoverDelay() const { return hoverDelay_; }
  void setHoverDelay(double value);
  // Stored as its raw value; anything but one of the three raw values reads as automatic,
  // and such a value stays in the file until the property is assigned.
  DisplayChoice displayChoice() const { return displayChoice_; }
  void setDisplayChoice(DisplayChoice value);
  // Points, 140 to 260; registered default 140.
  double fakeNotchWidth() const { return fakeNotchWidth_; }
  void setFakeNotchWidth(double value);
  bool hapticsEnabled() const { return hapticsEnabled_; }  // default true
  void setHapticsEnabled(bool value);
  bool nowPlayingEnabled() const { return nowPlayingEnabled_; }  // default true
  void setNowPlayingEnabled(bool value);
  bool hudEnabled() const { return hudEnabled_; }  // default true
  void setHudEnabled(bool value);
  bool batteryEnabled() const { return batteryEnabled_; }  // default true
  void setBatteryEnabled(bool value);
  bool bluetoothEnabled() const { return bluetoothEnabled_; }  // default true
  void setBluetoothEnabled(bool value);
  bool calendarEnabled() const { return calendarEnabled_; }  // default true
  void setCalendarEnabled(bool value);
  bool shelfEnabled() const { return shelfEnabled_; }  // default true
  void setShelfEnabled(bool value);
  // Stored as a list of raw values in this order. Names of no widget are dropped, order and
  // repeats kept; a missing key gives all three widgets, a stored empty list stays empty, and
  // a value that is no list of strings gives the empty list.
  const std::vector<HomeWidget>& homeWidgets() const { return homeWidgets_; }
  void setHomeWidgets(std::vector<HomeWidget> value);
  // A widget's raw value, not checked; default "calendar", also for a value that is no string.
  QString homeWidgetSelection() const { return homeWidgetSelection_; }
  void setHomeWidgetSelection(const QString& value);
  // "" (all lists) when missing or not a string.
  QString remindersListID() const { return remindersListID_; }
  void setRemindersListID(const QString& value);
  bool lockScreenEnabled() const { return lockScreenEnabled_; }  // default false
  void setLockScreenEnabled(bool value);

  // One key per agent (agentEnabledKey); a missing key or one that holds no Boolean means on.
  const AgentFlags& agentsEnabled() const { return agentsEnabled_; }
  // True unless the agent's entry is false.
  bool isAgentEnabled(AgentKind agent) const;
  // Takes the whole map (an agent left out counts as on) and writes all eight keys; notifies
  // only when some entry changed.
  void setAgentsEnabled(const AgentFlags& value);
  // Changes one entry in place: writes all eight keys and always notifies.
  void setAgentEnabled(AgentKind agent, bool enabled);

  // Exactly "black" reads as black; anything else, a missing key included, as glass.
  IslandStyle islandStyle() const { return islandStyle_; }
  void setIslandStyle(IslandStyle value);

  // The agents whose meters the island shows; empty means the automatic choice. Names of no
  // agent are dropped, order and repeats kept; missing or unreadable gives empty.
  const std::vector<AgentKind>& usageAgents() const { return usageAgents_; }
  void setUsageAgents(std::vector<AgentKind> value);
  // In-place changes: both write the key and always notify, even when nothing moved.
  void appendUsageAgent(AgentKind agent);
  void removeUsageAgent(AgentKind agent);  // every occurrence

  bool approveFromNotch() const { return approveFromNotch_; }  // default true
  void setApproveFromNotch(bool value);
  bool autoOpenOnAttention() const { return autoOpenOnAttention_; }  // default true
  void setAutoOpenOnAttention(bool value);
  // Seconds after which idle and finished sessions are hidden, up to a week; 0 means never;
  // default 600.
  double hideFinishedAfter() const { return hideFinishedAfter_; }
  void setHideFinishedAfter(double value);
  bool soundsEnabled() const { return soundsEnabled_; }  // default true
  void setSoundsEnabled(bool value);
  // 0 to 1; default 0.5.
  double soundVolume() const { return soundVolume_; }
  void setSoundVolume(double value);

  // Whether the login item is enabled now. Writing registers or unregisters it; a failure is
  // logged ("Tamberlyn: launch at login change failed: …") and reaches no caller.
  bool launchAtLogin() const;
  void setLaunchAtLogin(bool enabled);

 Q_SIGNALS:
  void openOnHoverChanged();
  void hoverDelayChanged();
  void displayChoiceChanged();
  void fakeNotchWidthChanged();
  void hapticsEnabledChanged();
  void nowPlayingEnabledChanged();
  void hudEnabledChanged();
  void batteryEnabledChanged();
  void bluetoothEnabledChanged();
  void calendarEnabledChanged();
  void shelfEnabledChanged();
  void homeWidgetsChanged();
  void homeWidgetSelectionChanged();
  void remindersListIDChanged();
  void lockScreenEnabledChanged();
  void agentsEnabledChanged();
  void islandStyleChanged();
  void usageAgentsChanged();
  void approveFromNotchChanged();
  void autoOpenOnAttentionChanged();
  void hideFinishedAfterChanged();
  void soundsEnabledChanged();
  void soundVolumeChanged();

 private:
  void load();
  template <typename T>
  void assign(T& field, T value, const char* key, void (Preferences::*changed)());
  void writeAgentsEnabled();
  void writeUsageAgents();
  // Sets one key in the file, logging once that the file cannot be written.
  void store(const QString& name, const QVariant& value);
  // Sets aside what has come to stand at the file's path since the start and is not a
  // regular file of a sane size, and puts every known key back for the fresh file.
  void keepFileUsable();

  // Set once in the constructor.
  const std::unique_ptr<QSettings> settings_;
  const std::shared_ptr<LoginItem> loginItem_;
  bool writeFailureLogged_ = false;

  // The stored preferences, in the order they are read.
  bool openOnHover_ = true;
  double hoverDelay_ = 0.05;
  DisplayChoice displayChoice_ = DisplayChoice::automatic;
  double fakeNotchWidth_ = 140.0;
  bool hapticsEnabled_ = true;
  bool nowPlayingEnabled_ = true;
  bool hudEnabled_ = true;
  bool batteryEnabled_ = true;
  bool bluetoothEnabled_ = true;
  bool calendarEnabled_ = true;
  bool shelfEnabled_ = true;
  std::vector<HomeWidget> homeWidgets_;
  QString homeWidgetSelection_;
  QString remindersListID_;
  bool lockScreenEnabled_ = false;
  AgentFlags agentsEnabled_;
  IslandStyle islandStyle_ = IslandStyle::glass;
  std::vector<AgentKind> usageAgents_;
  bool approveFromNotch_ = true;
  bool autoOpenOnAttention_ = true;
  double hideFinishedAfter_ = 600.0;
  bool soundsEnabled_ = true;
  double soundVolume_ = 0.5;
};

using DisplayChoice = Preferences::DisplayChoice;

inline constexpr std::array<DisplayChoice, 3> kAllDisplayChoices = {
    DisplayChoice::automatic, DisplayChoice::main, DisplayChoice::allDisplays};
inline constexpr std::array<Preferences::IslandStyle, 2> kAllIslandStyles = {
    Preferences::IslandStyle::black, Preferences::IslandStyle::glass};

// Raw values and their exact, case-sensitive readings (nothing for any other text).
std::string_view rawValue(DisplayChoice choice);
std::optional<DisplayChoice> displayChoiceFromRaw(std::string_view raw);
std::string_view rawValue(Preferences::IslandStyle style);
std::optional<Preferences::IslandStyle> islandStyleFromRaw(std::string_view raw);
