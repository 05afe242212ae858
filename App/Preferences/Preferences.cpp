/*
 * Holds the user's preferences as typed fields in memory, backed by an INI file. The path is
 * checked before QSettings opens it, then load() fills every field, using a default where a key is
 * missing or unreadable and forcing numbers into their range. Setters go the other way: field
 * first, then the store, then the change signal, so a slot sees the new value in both places. Each
 * store and sync checks the path again first. Launch at login is the exception: it has no field or
 * key, and the login item is asked directly.
 */
#include "Preferences/Preferences.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "Platform/LoginItem.h"
#include "Platform/RegularFile.h"

Q_LOGGING_CATEGORY(lcPreferences, "tamberlyn.preferences")

namespace {

// Keys, as they stand in the settings file.
constexpr char kOpenOnHover[] = "openOnHover";
// These names are the link to files already written: renaming one makes the stored choice
// invisible, and the default returns.
constexpr char kHoverDelay[] = "hoverDelay";
constexpr char kDisplayChoice[] = "displayChoice";
constexpr char kFakeNotchWidth[] = "fakeNotchWidth";
constexpr char kHapticsEnabled[] = "hapticsEnabled";
constexpr char kNowPlayingEnabled[] = "nowPlayingEnabled";
constexpr char kHudEnabled[] = "hudEnabled";
constexpr char kBatteryEnabled[] = "batteryEnabled";
constexpr char kBluetoothEnabled[] = "bluetoothEnabled";
constexpr char kCalendarEnabled[] = "calendarEnabled";
constexpr char kShelfEnabled[] = "shelfEnabled";
constexpr char kHomeWidgets[] = "homeWidgets";
constexpr char kHomeWidgetSelection[] = "homeWidgetSelection";
constexpr char kRemindersListID[] = "remindersListID";
constexpr char kLockScreenEnabled[] = "lockScreenEnabled";
constexpr char kIslandStyle[] = "islandStyle";
// The on/off switch of each agent has no constant here; agentEnabledKey() builds its name.
constexpr char kUsageAgents[] = "usageAgents";
constexpr char kApproveFromNotch[] = "approveFromNotch";
constexpr char kAutoOpenOnAttention[] = "autoOpenOnAttention";
constexpr char kHideFinishedAfter[] = "hideFinishedAfter";
constexpr char kSoundsEnabled[] = "soundsEnabled";
constexpr char kSoundVolume[] = "soundVolume";
// Keys of earlier versions, removed at every start.
constexpr char kRetiredCloseDelay[] = "closeDelay";
constexpr char kRetiredClaudeUsageFromKeychain[] = "claudeUsageFromKeychain";

// The ranges the settings window offers; a hand-edited file may hold anything.
constexpr double kMinHoverDelay = 0, kMaxHoverDelay = 0.5;
// The lower bound is also the default in load().
constexpr double kMinNotchWidth = 140, kMaxNotchWidth = 260;
// Seven days in seconds, 604800; a larger stored number is read as that.
constexpr double kMaxHideFinishedAfter = 7 * 24 * 3600.0;  // "0" already means never
constexpr double kMinSoundVolume = 0, kMaxSoundVolume = 1;

// Far larger than any settings file this application writes.
constexpr qint64 kMaxSettingsFileBytes = 4 * 1024 * 1024;

QString key(const char* name) { return QString::fromLatin1(name); }

QString toQString(std::string_view text) {
  // The size is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The file holds text; a value this process wrote keeps its type until the file is read
// again. Each reading below accepts both forms and nothing else.

std::optional<bool> booleanValue(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // The spelling must match exactly: "True", "1" or "yes" give nothing, and load() falls back to
  // the default.
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::optional<double> numberValue(const QVariant& value) {
  bool ok = false;
  double number = 0;
  // The number types are listed one by one because QVariant would also convert a bool, turning
  // true into 1.
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      number = value.toDouble(&ok);
      break;
    case QMetaType::QString:
      number = value.toString().trimmed().toDouble(&ok);
      break;
    default:
      break;
  }
  // "nan" and "inf" parse, but no preference means anything by them.
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<QString> stringValue(const QVariant& value) {
  // An unquoted comma makes the file's reader split a value into a list: no string then.
  if (value.typeId() == QMetaType::QString) return value.toString();
  return std::nullopt;
}

// A list of one string is written as a plain value, and an empty list as "@Invalid()", so
// both read back as what they were written for.
std::optional<QStringList> stringListValue(const QVariant& value, bool present) {
  // An invalid value has two meanings that only `present` tells apart: a stored empty list, or no
  // key at all.
  if (!value.isValid()) return present ? std::optional<QStringList>(QStringList{}) : std::nullopt;
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  if (value.typeId() == QMetaType::QString) return QStringList{value.toString()};
  if (value.typeId() == QMetaType::QVariantList) {
    QStringList strings;
    for (const QVariant& entry : value.toList()) {
      // One entry that is not a string rejects the whole list; it is not skipped.
      if (entry.typeId() != QMetaType::QString) return std::nullopt;
      strings << entry.toString();
    }
    return strings;
  }
  return std::nullopt;
}

// Order and duplicates are kept, so the file holds the list just as the field does.
QStringList rawValues(const std::vector<HomeWidget>& widgets) {
  QStringList raw;
  for (HomeWidget widget : widgets) raw << toQString(rawValue(widget));
  return raw;
}

QStringList rawValues(const std::vector<AgentKind>& agents) {
  QStringList raw;
  for (AgentKind agent : agents) raw << toQString(rawValue(agent));
  return raw;
}

// assign() picks one of these overloads by the field's type. A new enum class field needs its own,
// since a scoped enum converts to none of the others and the call would not compile.
QVariant settingValue(bool value) { return value; }
QVariant settingValue(double value) { return value; }
QVariant settingValue(const QString& value) { return value; }
QVariant settingValue(DisplayChoice value) { return toQString(rawValue(value)); }
QVariant settingValue(Preferences::IslandStyle value) { return toQString(rawValue(value)); }
QVariant settingValue(const std::vector<HomeWidget>& value) { return rawValues(value); }

}  // namespace

std::string_view rawValue(DisplayChoice choice) {
  switch (choice) {
    case DisplayChoice::automatic:
      return "automatic";
    case DisplayChoice::main:
      return "main";
    case DisplayChoice::allDisplays:
      return "allDisplays";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return {};
}

// The match is exact: "Main" gives nothing, and load() then takes automatic.
std::optional<DisplayChoice> displayChoiceFromRaw(std::string_view raw) {
  for (DisplayChoice choice : kAllDisplayChoices) {
    if (rawValue(choice) == raw) return choice;
  }
  return std::nullopt;
}

std::string_view rawValue(Preferences::IslandStyle style) {
  switch (style) {
    case Preferences::IslandStyle::black:
      return "black";
    case Preferences::IslandStyle::glass:
      return "glass";
  }
  return {};
}

std::optional<Preferences::IslandStyle> islandStyleFromRaw(std::string_view raw) {
  for (Preferences::IslandStyle style : kAllIslandStyles) {
    if (rawValue(style) == raw) return style;
  }
  return std::nullopt;
}

// On Linux the base directory is $XDG_CONFIG_HOME, or ~/.config when that is not set.
QString Preferences::sharedFilePath() {
  // Where QSettings keeps the native (INI) format in user scope, worked out without a QSettings:
  // making one already reads the file, which is what must not happen before it is checked.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Tamberlyn/Tamberlyn.conf");
}

// Returns true when the entry was found unusable, whether or not it could then be moved; the log
// line tells which. keepFileUsable() takes true as the sign to write all the keys again.
bool Preferences::setAsideUnusableFile(const QString& path) {
  const RegularFile::Status status = RegularFile::check(path, kMaxSettingsFileBytes);
  // Only these two findings lead to a move; with any other status the path is left to QSettings as
  // it is.
  if (status != RegularFile::Status::notRegular && status != RegularFile::Status::tooLarge) {
    return false;
  }
  // QSettings would wait forever on a pipe, read a device without end, and on saving put a
  // new file in place of whatever is there. The entry itself (a link stays a link) is moved
  // aside, so a fresh file takes its place and nothing is written through it.
  const QString aside = RegularFile::setAside(path);
  qCWarning(lcPreferences).noquote()
      << "Tamberlyn: the settings file" << path
      << (status == RegularFile::Status::tooLarge ? "is too large" : "is not a regular file")
      << (aside.isEmpty() ? QStringLiteral("and could not be set aside")
                          : QStringLiteral("and was set aside as ") + aside);
  return true;
}

Preferences& Preferences::shared() {
  static Preferences* const instance = [] {
    auto* preferences = new Preferences(sharedFilePath());
    // This runs once, on the first call, so the application object should exist by then: one made
    // later gets neither the move to its thread nor the save on quitting.
    if (auto* app = QCoreApplication::instance()) {
      // A QObject belongs to the thread that made it, and the first call may come from another
      // one. Only the current thread of an object may move it away, which holds here as it was
      // just created.
      if (preferences->thread() != app->thread()) preferences->moveToThread(app->thread());
      // The instance is never destroyed, so what is pending is written on the way out.
      QObject::connect(app, &QCoreApplication::aboutToQuit, preferences, &Preferences::sync);
    }
    return preferences;
  }();
  return *instance;
}

// A null loginItem stands for the system's own. The members are set up in order: the file is
// checked, opened, and only then read into the fields by load().
Preferences::Preferences(const QString& settingsPath, std::shared_ptr<LoginItem> loginItem,
                         QObject* parent)
    : QObject(parent),
      settings_([&settingsPath] {
        // Done inside the initializer because settings_ is built before the constructor's body
        // runs, where a check would come too late.
        setAsideUnusableFile(settingsPath);
        return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
      }()),
      loginItem_(loginItem ? std::move(loginItem) : LoginItem::system()) {
  // The settings window must not show store trouble; the log says why choices do not last.
  if (settings_->status() != QSettings::NoError) {
    qCWarning(lcPreferences).noquote()
        << "Tamberlyn: the settings file" << settingsPath
        << "could not be read: the settings are the defaults";
  }
  // Also run after a failed read: keys that did not arrive give their defaults, so every field has
  // a usable value.
  load();
}

Preferences::~Preferences() { sync(); }

// QSettings::sync() writes what is pending and also takes in changes other processes made to the
// file. The fields are not loaded again, so such changes show only in the next Preferences object.
void Preferences::sync() {
  keepFileUsable();
  settings_->sync();
}

// Every change of a key by a setter passes through here. setValue() alters QSettings' memory; the
// file is written later, from the event loop or by sync().
void Preferences::store(const QString& name, const QVariant& value) {
  keepFileUsable();
  settings_->setValue(name, value);
  // Logged once per object, as a slider dragged through twenty values would otherwise give twenty
  // warnings.
  if (!writeFailureLogged_ && !settings_->isWritable()) {
    writeFailureLogged_ = true;
    qCWarning(lcPreferences).noquote()
        << "Tamberlyn: the settings file" << settings_->fileName()
        << "cannot be written: changes last only until Tamberlyn quits";
  }
}

// Does nothing in the usual case of a usable file, so it can precede every write. It must come
// before setValue() and sync(), not after, since the check has to happen before QSettings touches
// the path.
void Preferences::keepFileUsable() {
  // Checked at the start only, a file replaced by a pipe since would hold the main thread at
  // the next write, and what finally came through the pipe would replace every other key.
  if (!setAsideUnusableFile(settings_->fileName())) return;
  // Everything known is written anew in place of the file set aside (kept in memory since
  // it was read, with the changes made since).
  const QStringList known = settings_->allKeys();
  // Setting a key to the value it has marks it as changed, and QSettings writes out changed keys.
  // Without this the new file would receive only the keys changed from now on.
  for (const QString& name : known) settings_->setValue(name, settings_->value(name));
}

// A raw value of "abc" gives "abcEnabled". These names share one space with the constants above,
// so an agent must not be called "hud", "battery" or "shelf", whose keys are taken.
QString Preferences::agentEnabledKey(AgentKind agent) {
  return toQString(rawValue(agent)) + QStringLiteral("Enabled");
}

// Fills the fields without emitting signals, as it runs in the constructor when nothing can be
// connected yet. A value that was clamped or not understood is corrected only in memory; the file
// keeps its text until a setter stores that key.
void Preferences::load() {
  QSettings& s = *settings_;
  const auto boolean = [&s](const char* name, bool fallback) {
    return booleanValue(s.value(key(name))).value_or(fallback);
  };
  const auto number = [&s](const char* name, double fallback, double low, double high) {
    // The fallback is chosen first, then the range applied. For the hover delay a stored "2"
    // becomes 0.5, "-1" becomes 0, and "abc" becomes the default 0.05.
    return std::clamp(numberValue(s.value(key(name))).value_or(fallback), low, high);
  };
  const auto string = [&s](const char* name, const QString& fallback) {
    return stringValue(s.value(key(name))).value_or(fallback);
  };
  const auto stringList = [&s](const char* name) {
    // contains() is asked as well because value() looks the same for a missing key and a stored
    // empty list.
    return stringListValue(s.value(key(name)), s.contains(key(name)));
  };
  // Removing a key that is not there would still rewrite the file.
  const auto removeRetired = [&s](const char* name) {
    if (s.contains(key(name))) s.remove(key(name));
  };

  openOnHover_ = boolean(kOpenOnHover, true);
  hoverDelay_ = number(kHoverDelay, 0.05, kMinHoverDelay, kMaxHoverDelay);
  removeRetired(kRetiredCloseDelay);
  const QString choice = string(kDisplayChoice, QStringLiteral("automatic"));
  // Two fallbacks follow one another: a missing key gives the text "automatic", and a text that
  // names no choice gives the same result here.
  displayChoice_ = displayChoiceFromRaw(choice.toStdString()).value_or(DisplayChoice::automatic);
  fakeNotchWidth_ = number(kFakeNotchWidth, 140.0, kMinNotchWidth, kMaxNotchWidth);
  hapticsEnabled_ = boolean(kHapticsEnabled, true);
  nowPlayingEnabled_ = boolean(kNowPlayingEnabled, true);
  hudEnabled_ = boolean(kHudEnabled, true);
  batteryEnabled_ = boolean(kBatteryEnabled, true);
  bluetoothEnabled_ = boolean(kBluetoothEnabled, true);
  calendarEnabled_ = boolean(kCalendarEnabled, true);
  shelfEnabled_ = boolean(kShelfEnabled, true);

  homeWidgets_.clear();
  // A missing key means all widgets, while a stored empty list means none, so a user who removed
  // them all does not get them back. A value that is no list of strings also leaves the list
  // empty.
  if (!s.contains(key(kHomeWidgets))) {
    homeWidgets_.assign(kAllHomeWidgets.begin(), kAllHomeWidgets.end());
  } else if (const auto names = stringList(kHomeWidgets)) {
    for (const QString& name : *names) {
      // Unknown names are dropped and the rest keep their order: "calendar, clock, reminders"
      // gives calendar and reminders. A name listed twice stays twice.
      if (auto widget = homeWidgetFromRaw(name.toStdString())) homeWidgets_.push_back(*widget);
    }
  }
  // Kept as plain text and compared neither with the known widgets nor with homeWidgets_, so
  // whoever reads it must cope with a name that is not shown.
  homeWidgetSelection_ = string(kHomeWidgetSelection, QStringLiteral("calendar"));
  remindersListID_ = string(kRemindersListID, QString());
  // The one switch that starts off; the other booleans start on.
  lockScreenEnabled_ = boolean(kLockScreenEnabled, false);

  agentsEnabled_.clear();
  // Every known agent gets an entry even without a key, so an agent added to kAllAgentKinds starts
  // enabled for existing users.
  for (AgentKind agent : kAllAgentKinds) {
    agentsEnabled_[agent] = booleanValue(s.value(agentEnabledKey(agent))).value_or(true);
  }

  // Only the exact text "black" selects black; a missing or unknown value gives glass.
  islandStyle_ = string(kIslandStyle, QString()) == QLatin1String("black") ? IslandStyle::black
                                                                           : IslandStyle::glass;
  // Here a missing key leaves the list empty, unlike homeWidgets_, where it means all.
  usageAgents_.clear();
  if (const auto names = stringList(kUsageAgents)) {
    for (const QString& name : *names) {
      if (auto agent = agentKindFromRaw(name.toStdString())) usageAgents_.push_back(*agent);
    }
  }
  approveFromNotch_ = boolean(kApproveFromNotch, true);
  autoOpenOnAttention_ = boolean(kAutoOpenOnAttention, true);
  // The default is ten minutes, and the lowest value let through is 0.
  hideFinishedAfter_ = number(kHideFinishedAfter, 600.0, 0, kMaxHideFinishedAfter);
  removeRetired(kRetiredClaudeUsageFromKeychain);
  soundsEnabled_ = boolean(kSoundsEnabled, true);
  soundVolume_ = number(kSoundVolume, 0.5, kMinSoundVolume, kMaxSoundVolume);
}

// The common path of the simple setters. The value is stored even when it equals the field, which
// turns a default into an explicit choice in the file; the signal goes out only on a real
// difference.
template <typename T>
void Preferences::assign(T& field, T value, const char* name, void (Preferences::*changed)()) {
  // Compared before the move, after which `value` no longer holds anything to compare.
  const bool differs = !(field == value);
  field = std::move(value);
  store(key(name), settingValue(field));
  if (differs) Q_EMIT(this->*changed)();
}

void Preferences::setOpenOnHover(bool value) {
  assign(openOnHover_, value, kOpenOnHover, &Preferences::openOnHoverChanged);
}
// Ranges are applied in load(), not here: the value is kept and stored as given, so callers should
// stay within 0 and 0.5.
void Preferences::setHoverDelay(double value) {
  assign(hoverDelay_, value, kHoverDelay, &Preferences::hoverDelayChanged);
}
void Preferences::setDisplayChoice(DisplayChoice value) {
  assign(displayChoice_, value, kDisplayChoice, &Preferences::displayChoiceChanged);
}
// Callers should stay within 140 and 260: a width of 300 set here lasts as 300 until the next
// start, which reads it as 260.
void Preferences::setFakeNotchWidth(double value) {
  assign(fakeNotchWidth_, value, kFakeNotchWidth, &Preferences::fakeNotchWidthChanged);
}
void Preferences::setHapticsEnabled(bool value) {
  assign(hapticsEnabled_, value, kHapticsEnabled, &Preferences::hapticsEnabledChanged);
}
void Preferences::setNowPlayingEnabled(bool value) {
  assign(nowPlayingEnabled_, value, kNowPlayingEnabled, &Preferences::nowPlayingEnabledChanged);
}
void Preferences::setHudEnabled(bool value) {
  assign(hudEnabled_, value, kHudEnabled, &Preferences::hudEnabledChanged);
}
void Preferences::setBatteryEnabled(bool value) {
  assign(batteryEnabled_, value, kBatteryEnabled, &Preferences::batteryEnabledChanged);
}
void Preferences::setBluetoothEnabled(bool value) {
  assign(bluetoothEnabled_, value, kBluetoothEnabled, &Preferences::bluetoothEnabledChanged);
}
void Preferences::setCalendarEnabled(bool value) {
  assign(calendarEnabled_, value, kCalendarEnabled, &Preferences::calendarEnabledChanged);
}
void Preferences::setShelfEnabled(bool value) {
  assign(shelfEnabled_, value, kShelfEnabled, &Preferences::shelfEnabledChanged);
}
// The order given is the order stored. An empty list is written too, and is read back as no
// widgets.
void Preferences::setHomeWidgets(std::vector<HomeWidget> value) {
  assign(homeWidgets_, std::move(value), kHomeWidgets, &Preferences::homeWidgetsChanged);
}
void Preferences::setHomeWidgetSelection(const QString& value) {
  assign(homeWidgetSelection_, value, kHomeWidgetSelection,
         &Preferences::homeWidgetSelectionChanged);
}
void Preferences::setRemindersListID(const QString& value) {
  assign(remindersListID_, value, kRemindersListID, &Preferences::remindersListIDChanged);
}
void Preferences::setLockScreenEnabled(bool value) {
  assign(lockScreenEnabled_, value, kLockScreenEnabled, &Preferences::lockScreenEnabledChanged);
}
void Preferences::setIslandStyle(IslandStyle value) {
  assign(islandStyle_, value, kIslandStyle, &Preferences::islandStyleChanged);
}
void Preferences::setApproveFromNotch(bool value) {
  assign(approveFromNotch_, value, kApproveFromNotch, &Preferences::approveFromNotchChanged);
}
void Preferences::setAutoOpenOnAttention(bool value) {
  assign(autoOpenOnAttention_, value, kAutoOpenOnAttention,
         &Preferences::autoOpenOnAttentionChanged);
}
// Callers should pass 0 to 604800, the range load() applies at the next start.
void Preferences::setHideFinishedAfter(double value) {
  assign(hideFinishedAfter_, value, kHideFinishedAfter, &Preferences::hideFinishedAfterChanged);
}
void Preferences::setSoundsEnabled(bool value) {
  assign(soundsEnabled_, value, kSoundsEnabled, &Preferences::soundsEnabledChanged);
}
// Callers should pass 0 to 1; load() brings anything else into that range at the next start.
void Preferences::setSoundVolume(double value) {
  assign(soundVolume_, value, kSoundVolume, &Preferences::soundVolumeChanged);
}

// An agent without an entry counts as enabled, the same default as in load().
bool Preferences::isAgentEnabled(AgentKind agent) const {
  const auto entry = agentsEnabled_.find(agent);
  return entry == agentsEnabled_.end() || entry->second;
}

void Preferences::setAgentsEnabled(const AgentFlags& value) {
  // The map always holds every agent, so each key is written on every assignment.
  AgentFlags complete;
  for (AgentKind agent : kAllAgentKinds) {
    // An agent left out of `value` is switched on, not left as it was: passing one agent as false
    // enables all the others. To change a single one, use setAgentEnabled().
    const auto entry = value.find(agent);
    complete[agent] = entry == value.end() || entry->second;
  }
  const bool differs = complete != agentsEnabled_;
  agentsEnabled_ = std::move(complete);
  writeAgentsEnabled();
  if (differs) Q_EMIT agentsEnabledChanged();
}

// Signals on every call, even when the flag already had this value, so a slot must not call it
// again without a condition.
void Preferences::setAgentEnabled(AgentKind agent, bool enabled) {
  agentsEnabled_[agent] = enabled;
  writeAgentsEnabled();
  Q_EMIT agentsEnabledChanged();
}

// Writes the key of every agent in the map, also when only one changed; each goes through store()
// and its check of the file.
void Preferences::writeAgentsEnabled() {
  for (const auto& [agent, enabled] : agentsEnabled_) {
    store(agentEnabledKey(agent), enabled);
  }
}

// The list is taken as it is, with its order and any duplicates, and signals only when it differs
// from the old one.
void Preferences::setUsageAgents(std::vector<AgentKind> value) {
  const bool differs = value != usageAgents_;
  usageAgents_ = std::move(value);
  writeUsageAgents();
  if (differs) Q_EMIT usageAgentsChanged();
}

// Adds at the end without looking for the agent first, so appending one already there lists it
// twice.
void Preferences::appendUsageAgent(AgentKind agent) {
  usageAgents_.push_back(agent);
  writeUsageAgents();
  Q_EMIT usageAgentsChanged();
}

// std::erase() removes every occurrence, so duplicates go together. The signal is sent even when
// the agent was not in the list.
void Preferences::removeUsageAgent(AgentKind agent) {
  std::erase(usageAgents_, agent);
  writeUsageAgents();
  Q_EMIT usageAgentsChanged();
}

void Preferences::writeUsageAgents() {
  // The list is turned into raw strings here, as settingValue() has no overload for agents. An
  // empty list still writes the key.
  store(key(kUsageAgents), rawValues(usageAgents_));
}

// Asked of the login item on each call, so there is no copy here that could fall out of step with
// it.
bool Preferences::launchAtLogin() const { return loginItem_->isEnabled(); }

// The login item returns a text when the change failed and nothing when it worked. A failure is
// only logged and no signal is sent either way, so a caller should read launchAtLogin() afterwards
// to show what really holds.
void Preferences::setLaunchAtLogin(bool enabled) {
  if (auto failure = loginItem_->setEnabled(enabled)) {
    qCWarning(lcPreferences).noquote() << "Tamberlyn: launch at login change failed: " + *failure;
  }
}
