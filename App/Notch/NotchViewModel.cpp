/*
 * Holds one island's state and tells its observers about changes. Each setter returns early on an
 * equal value, otherwise stores it and emits its own signal. Setters whose value can alter the
 * drawn size or radii then call refreshDerived(), which compares freshly computed values with the
 * last announced ones and emits only for differences. The public getters for those derived values
 * compute them on every call, so the cached copies serve the comparison alone.
 */
#include "Notch/NotchViewModel.h"

#include <cmath>

namespace {

constexpr double kDefaultHomeHeight = 186;
constexpr double kDefaultOtherHeight = 160;

// The view's length is passed along because a string_view need not end in a null character.
QString nameOf(NotchTab tab) {
  const std::string_view raw = rawValue(tab);
  return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

std::optional<NotchTab> tabNamed(const QString& name) {
  return notchTabFromRaw(name.toStdString());
}

}  // namespace

NotchViewModel::NotchViewModel(const ScreenInfo& screen, double fakeWidth, QObject* parent)
    : QObject(parent),
      screenID_(screen.id),
      notchSize_(NotchGeometry::notchSize(screen, fakeWidth)),
      hasPhysicalNotch_(NotchGeometry::hasPhysicalNotch(screen)),
      closedSize_(notchSize_) {
  // Seeds the announced values, so the first refreshDerived() reports only what really changed
  // since construction.
  targetSize_ = targetSize();
  topRadius_ = topRadius();
  bottomRadius_ = bottomRadius();
}

QSizeF NotchViewModel::closedSizeFor(QSizeF notchSize, double wingWidth, bool hovering) {
  QSizeF size = notchSize;
  // Without wings the 8-point gap is dropped too. A 200 × 32 notch with wings of 30 becomes 268 ×
  // 32, and 286 × 37 while hovering.
  if (wingWidth > 0) size.rwidth() += 2 * wingWidth + 8;
  if (hovering) size += QSizeF(kHoverGrowthWidth, kHoverGrowthHeight);
  return size;
}

void NotchViewModel::setNotchSize(QSizeF value) {
  if (notchSize_ == value) return;
  // closedSize_ stays as it is; the drawn size follows a new notch only once setClosedSize() is
  // called.
  notchSize_ = value;
  Q_EMIT notchSizeChanged();
}

void NotchViewModel::setHasPhysicalNotch(bool value) {
  if (hasPhysicalNotch_ == value) return;
  hasPhysicalNotch_ = value;
  Q_EMIT hasPhysicalNotchChanged();
}

void NotchViewModel::setOpen(bool value) {
  if (isOpen_ == value) return;
  isOpen_ = value;
  Q_EMIT isOpenChanged();
  refreshDerived();
}

void NotchViewModel::setHovering(bool value) {
  if (isHovering_ == value) return;
  isHovering_ = value;
  Q_EMIT isHoveringChanged();
  // Hovering by itself alters just the closed bottom radius, 10 to 13; the growth in size has to
  // arrive through setClosedSize().
  refreshDerived();
}

void NotchViewModel::setDropTargeted(bool value) {
  if (isDropTargeted_ == value) return;
  isDropTargeted_ = value;
  Q_EMIT isDropTargetedChanged();
}

QString NotchViewModel::tabName() const { return nameOf(tab_); }

void NotchViewModel::setTab(NotchTab value) {
  if (tab_ == value) return;
  tab_ = value;
  Q_EMIT tabChanged();
  refreshDerived();
}

void NotchViewModel::setOpenedAutomatically(bool value) {
  if (openedAutomatically_ == value) return;
  openedAutomatically_ = value;
  Q_EMIT openedAutomaticallyChanged();
}

void NotchViewModel::setClosedSize(QSizeF value) {
  if (closedSize_ == value) return;
  closedSize_ = value;
  Q_EMIT closedSizeChanged();
  refreshDerived();
}

void NotchViewModel::setSecondaries(const QStringList& value) {
  if (secondaries_ == value) return;
  secondaries_ = value;
  Q_EMIT secondariesChanged();
}

QString NotchViewModel::primaryTabName() const {
  return primaryTab_ ? nameOf(*primaryTab_) : QString();
}

void NotchViewModel::setPrimaryTab(std::optional<NotchTab> value) {
  if (primaryTab_ == value) return;
  primaryTab_ = value;
  Q_EMIT primaryTabChanged();
}

QSizeF NotchViewModel::openSize(NotchTab tab) const {
  if (const auto found = openSizes_.find(tab); found != openSizes_.end()) return found->second;
  return {kOpenWidth, tab == NotchTab::home ? kDefaultHomeHeight : kDefaultOtherHeight};
}

QSizeF NotchViewModel::openSize(const QString& tab) const {
  const auto known = tabNamed(tab);
  // An unknown name falls back to the current tab here, whereas the setter by name ignores it.
  return openSize(known.value_or(tab_));
}

void NotchViewModel::setOpenSize(QSizeF size, NotchTab tab) {
  if (const auto found = openSizes_.find(tab); found != openSizes_.end()) {
    const QSizeF& stored = found->second;
    // Compared with the stored size, not the last one offered, so small steps cannot drift
    // unnoticed: from 186, a height of 186.4 is dropped and 186.6 is stored.
    if (std::abs(stored.width() - size.width()) <= kOpenSizeTolerance &&
        std::abs(stored.height() - size.height()) <= kOpenSizeTolerance) {
      return;
    }
  }
  openSizes_[tab] = size;
  // A new measurement of the open island moves it on the resize spring.
  if (isOpen_ && tab == tab_) setSizeSpring(QStringLiteral("resize"));
  Q_EMIT openSizesChanged();
  // Runs after the spring is set, so targetSizeChanged handlers already find "resize".
  refreshDerived();
}

void NotchViewModel::setOpenSize(QSizeF size, const QString& tab) {
  if (const auto known = tabNamed(tab)) setOpenSize(size, *known);
}

void NotchViewModel::setSizeSpring(const QString& value) {
  if (sizeSpring_ == value) return;
  sizeSpring_ = value;
  Q_EMIT sizeSpringChanged();
}

QSizeF NotchViewModel::targetSize() const { return isOpen_ ? openSize(tab_) : closedSize_; }

double NotchViewModel::topRadius() const { return isOpen_ ? 14 : 6; }

double NotchViewModel::bottomRadius() const {
  if (isOpen_) return 36;
  return isHovering_ ? 13 : 10;
}

void NotchViewModel::refreshDerived() {
  if (const QSizeF target = targetSize(); target != targetSize_) {
    // Stored before emitting, so a handler that calls a setter and re-enters here does not
    // announce the same value twice.
    targetSize_ = target;
    Q_EMIT targetSizeChanged();
  }
  if (const double top = topRadius(); top != topRadius_) {
    topRadius_ = top;
    Q_EMIT topRadiusChanged();
  }
  if (const double bottom = bottomRadius(); bottom != bottomRadius_) {
    bottomRadius_ = bottom;
    Q_EMIT bottomRadiusChanged();
  }
}
