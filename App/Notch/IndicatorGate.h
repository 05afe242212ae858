#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <vector>

// Whether the island's moving indicators may run at all, beyond being shown in their window:
// not while the screen is locked, and not in a window that other windows cover. One for the
// process; every FrameTicker asks it and looks again when it changes. What decides it (the
// lock monitor, each island window's coverage) is wired where those are made.
// Main thread only.
class IndicatorGate : public QObject {
  Q_OBJECT

 public:
  static IndicatorGate& shared();

  // Whether an indicator drawn in `window` may move now.
  bool allows(const QWindow* window) const;

  void setScreenLocked(bool locked);
  bool isScreenLocked() const { return screenLocked_; }
  // Marks `window` covered or not; a window that is destroyed is forgotten.
  void setCovered(QWindow* window, bool covered);

 Q_SIGNALS:
  // The answer of allows() may have changed for some window.
  void changed();

 private:
  explicit IndicatorGate(QObject* parent = nullptr) : QObject(parent) {}

  bool screenLocked_ = false;
  std::vector<QPointer<QWindow>> covered_;
};
