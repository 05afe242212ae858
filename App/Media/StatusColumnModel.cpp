/*
 * Keeps two lists for the gauge column: the devices as given, and the rows views see. Both setters
 * and the preference's change signal end in update(), the one place that rewrites the rows and
 * announces it. Because the given list survives while the rows are hidden, switching the
 * preference back on restores them without a new setDevices().
 */
#include "Media/StatusColumnModel.h"

#include "Preferences/Preferences.h"

namespace {

constexpr int kColumnLowBattery = 20;

}  // namespace

StatusColumnModel::StatusColumnModel(QObject* parent) : QAbstractListModel(parent) {}

void StatusColumnModel::setDevices(std::vector<StatusDevice> devices) {
  devices_ = std::move(devices);
  update();
}

void StatusColumnModel::setPreferences(Preferences* prefs) {
  // Without this the previous object would go on triggering update() after being replaced.
  if (prefs_) disconnect(prefs_, nullptr, this, nullptr);
  prefs_ = prefs;
  if (prefs_) {
    connect(prefs_, &Preferences::bluetoothEnabledChanged, this, &StatusColumnModel::update);
  }
  update();
}

std::vector<StatusDevice> StatusColumnModel::fromBluetooth(
    const QList<BluetoothAudioDevice>& connected) {
  std::vector<StatusDevice> devices;
  for (const BluetoothAudioDevice& device : connected) {
    const auto level = device.batterySummary();
    if (!level) continue;
    devices.push_back({device.address, device.name, device.symbol(), *level});
  }
  return devices;
}

QColor StatusColumnModel::tintFor(int level) {
  // The limit is inclusive: 20 is red, 21 is green.
  return level <= kColumnLowBattery ? QColor::fromRgbF(1.0f, 0.27f, 0.23f)
                              : QColor::fromRgbF(0.19f, 0.82f, 0.35f);
}

void StatusColumnModel::update() {
  std::vector<StatusDevice> next;
  if (!prefs_ || prefs_->bluetoothEnabled()) next = devices_;
  // A reset makes views rebuild their rows, so an equal list stops here.
  if (next == shown_) return;
  // Compared before the move below, which gives up the contents of next.
  const bool countChanges = next.size() != shown_.size();
  beginResetModel();
  shown_ = std::move(next);
  endResetModel();
  // Emitted after the reset ends, so a listener reading count gets the new number.
  if (countChanges) Q_EMIT countChanged();
}

int StatusColumnModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(shown_.size());
}

QVariant StatusColumnModel::data(const QModelIndex& index, int role) const {
  // Also rejects rows out of range, so the at() below cannot throw.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const StatusDevice& device = shown_.at(size_t(index.row()));
  switch (role) {
    case NameRole:
      return device.name;
    case SymbolRole:
      return device.symbol;
    case ValueRole:
      return device.level / 100.0;
    case LabelRole:
      return QStringLiteral("%1%").arg(device.level);
    case TintRole:
      return tintFor(device.level);
    case AddressRole:
      return device.address;
    default:
      return {};
  }
}

QHash<int, QByteArray> StatusColumnModel::roleNames() const {
  return {{NameRole, "name"},   {SymbolRole, "symbol"}, {ValueRole, "value"},
          {LabelRole, "label"}, {TintRole, "tint"},     {AddressRole, "address"}};
}
