#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "Notch/NotchGeometry.h"
#include "Support/NotchTab.h"

// The observable state of one island, one per screen that shows it. Every property notifies
// only when a write changes its value. The controller writes the pointer-driven flags; the
// island's views write what only a drawing knows (the measured open size per tab, the drop
// target flag). Main thread only.
class NotchViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the island's controller")
  Q_PROPERTY(quint32 screenID READ screenID CONSTANT)
  Q_PROPERTY(QSizeF notchSize READ notchSize NOTIFY notchSizeChanged)
  Q_PROPERTY(bool hasPhysicalNotch READ hasPhysicalNotch NOTIFY hasPhysicalNotchChanged)
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
  Q_PROPERTY(bool isHovering READ isHovering NOTIFY isHoveringChanged)
  Q_PROPERTY(
      bool isDropTargeted READ isDropTargeted WRITE setDropTargeted NOTIFY isDropTargetedChanged)
  // The raw value of the tab, "home", "agents" or "shelf".
  Q_PROPERTY(QString tab READ tabName NOTIFY tabChanged)
  Q_PROPERTY(bool openedAutomatically READ openedAutomatically NOTIFY openedAutomaticallyChanged)
  Q_PROPERTY(QSizeF closedSize READ closedSize NOTIFY closedSizeChanged)
  // The keys of the bubbles beside the closed island, left one first.
  Q_PROPERTY(QStringList secondaries READ secondaries NOTIFY secondariesChanged)
  // The raw value of the tab a click on the closed island opens; "" for none.
  Q_PROPERTY(QString primaryTab READ primaryTabName NOTIFY primaryTabChanged)
  // What the island is drawn at now: the open size of the tab while open, else closedSize.
  Q_PROPERTY(QSizeF targetSize READ targetSize NOTIFY targetSizeChanged)
  // The outline's radii for the island's form now: open 14/36, hovering 6/13, closed 6/10.
  Q_PROPERTY(double topRadius READ topRadius NOTIFY topRadiusChanged)
  Q_PROPERTY(double bottomRadius READ bottomRadius NOTIFY bottomRadiusChanged)
  // The spring (a NotchAnimation preset name) that carries the next change of the island's
  // size and radii: "open", "close", "hover", "hoverOut", "resize" or "activity". Set by
  // whoever makes the change, before it.
  Q_PROPERTY(QString sizeSpring READ sizeSpring NOTIFY sizeSpringChanged)

 public:
  // Width of the open island; its content is 640 points with 14-point insets on each side.
  static constexpr double kOpenWidth = 668;
  // Growth of the closed island while the pointer rests on it.
  static constexpr double kHoverGrowthWidth = 18;
  static constexpr double kHoverGrowthHeight = 5;

  // Sizes within this many points in both dimensions count as the same measurement.
  static constexpr double kOpenSizeTolerance = 0.5;

  // The island of `screen`, closed, on the home tab; closedSize starts equal to the notch.
  NotchViewModel(const ScreenInfo& screen, double fakeWidth, QObject* parent = nullptr);

  // The closed island's size: the notch widened by two wings of `wingWidth` and 8 points
  // between them when there are wings, grown by 18 × 5 points while hovering.
  static QSizeF closedSizeFor(QSizeF notchSize, double wingWidth, bool hovering);

  quint32 screenID() const { return screenID_; }
  QSizeF notchSize() const { return notchSize_; }
  void setNotchSize(QSizeF value);
  bool hasPhysicalNotch() const { return hasPhysicalNotch_; }
  void setHasPhysicalNotch(bool value);
  bool isOpen() const { return isOpen_; }
  void setOpen(bool value);
  bool isHovering() const { return isHovering_; }
  void setHovering(bool value);
  bool isDropTargeted() const { return isDropTargeted_; }
  void setDropTargeted(bool value);
  NotchTab tab() const { return tab_; }
  QString tabName() const;
  void setTab(NotchTab value);
  bool openedAutomatically() const { return openedAutomatically_; }
  void setOpenedAutomatically(bool value);
  QSizeF closedSize() const { return closedSize_; }
  void setClosedSize(QSizeF value);
  const QStringList& secondaries() const { return secondaries_; }
  void setSecondaries(const QStringList& value);
  std::optional<NotchTab> primaryTab() const { return primaryTab_; }
  QString primaryTabName() const;
  void setPrimaryTab(std::optional<NotchTab> value);

  // The measured open size of `tab`, or its default: 668 × 186 for home, 668 × 160 for the
  // agents and shelf tabs.
  QSizeF openSize(NotchTab tab) const;
  Q_INVOKABLE QSizeF openSize(const QString& tab) const;
  // Stores a measured open size. Ignored when a size is stored for the tab and the new one
  // is within 0.5 points of it in both width and height; the first size is always stored.
  void setOpenSize(QSizeF size, NotchTab tab);
  // The same for the views, by the tab's raw value; an unknown name does nothing.
  Q_INVOKABLE void setOpenSize(QSizeF size, const QString& tab);
  const std::map<NotchTab, QSizeF>& openSizes() const { return openSizes_; }

  const QString& sizeSpring() const { return sizeSpring_; }
  void setSizeSpring(const QString& value);

  QSizeF targetSize() const;
  double topRadius() const;
  double bottomRadius() const;

 Q_SIGNALS:
  void notchSizeChanged();
  void hasPhysicalNotchChanged();
  void isOpenChanged();
  void isHoveringChanged();
  void isDropTargetedChanged();
  void tabChanged();
  void openedAutomaticallyChanged();
  void closedSizeChanged();
  void secondariesChanged();
  void primaryTabChanged();
  void openSizesChanged();
  void targetSizeChanged();
  void topRadiusChanged();
  void bottomRadiusChanged();
  void sizeSpringChanged();

 private:
  // Emits the change signals of the derived values that differ from the last ones seen.
  void refreshDerived();

  const quint32 screenID_;
  QSizeF notchSize_;
  bool hasPhysicalNotch_ = false;
  bool isOpen_ = false;
  bool isHovering_ = false;
  bool isDropTargeted_ = false;
  NotchTab tab_ = NotchTab::home;
  bool openedAutomatically_ = false;
  QSizeF closedSize_;
  QStringList secondaries_;
  std::optional<NotchTab> primaryTab_;
  std::map<NotchTab, QSizeF> openSizes_;
  QString sizeSpring_ = QStringLiteral("close");

  // The derived values as last announced.
  QSizeF targetSize_;
  double topRadius_ = 0;
  double bottomRadius_ = 0;
};
