#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <vector>

#include "Services/BluetoothAudioDevice.h"

class Preferences;

// One battery gauge of the Home tab's status column.
struct StatusDevice {
  QString address;  // identity
  QString name;     // the gauge's tooltip
  QString symbol;   // the symbol table's name of the device's glyph
  int level = 0;    // percent

  bool operator==(const StatusDevice&) const = default;
};

// The gauges of the status column, one per connected audio device that reports a battery, in
// the order the devices were given. Empty while the preference for Bluetooth messages is off.
// Each row: name, symbol, value (level ÷ 100), label ("45%"), tint (red at 20 % or less, else
// green), address. Main thread only.
class StatusColumnModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the island's views")

  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles {
    NameRole = Qt::UserRole + 1,
    SymbolRole,
    ValueRole,
    LabelRole,
    TintRole,
    AddressRole
  };

  explicit StatusColumnModel(QObject* parent = nullptr);

  // The devices to show (before the preference is applied).
  void setDevices(std::vector<StatusDevice> devices);
  // Follows `prefs.bluetoothEnabled`; null shows the devices whatever the preference.
  void setPreferences(Preferences* prefs);

  // The devices of the Bluetooth monitor that report a battery summary, in its order.
  static std::vector<StatusDevice> fromBluetooth(const QList<BluetoothAudioDevice>& connected);
  static QColor tintFor(int level);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void countChanged();

 private:
  void update();

  QPointer<Preferences> prefs_;
  std::vector<StatusDevice> devices_;
  std::vector<StatusDevice> shown_;
};
