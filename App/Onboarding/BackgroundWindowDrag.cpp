/*
 * Tracks one drag through three states: an untaken left press arms it, enough travel either hands
 * it to the window manager (back to idle) or makes the window follow the pointer, and the release
 * ends it.
 */
#include "Onboarding/BackgroundWindowDrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

void BackgroundWindowDrag::pressed(const QMouseEvent& event, bool taken) {
  if (event.button() != Qt::LeftButton || taken) {
    state_ = State::idle;
    return;
  }
  state_ = State::armed;
  pressedAt_ = event.globalPosition().toPoint();
  windowStart_ = window_.position();
}

void BackgroundWindowDrag::moved(const QMouseEvent& event) {
  if (state_ == State::idle) return;
  // The button went up without a release arriving here, so the drag ends now.
  if (!(event.buttons() & Qt::LeftButton)) {
    state_ = State::idle;
    return;
  }
  const QPoint travelled = event.globalPosition().toPoint() - pressedAt_;
  if (state_ == State::armed) {
    if (travelled.manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) return;
    // The window manager's move follows the pointer by itself until the button goes up.
    if (window_.startSystemMove()) {
      state_ = State::idle;
      return;
    }
    state_ = State::following;
  }
  // Start plus total travel, not a step per event, so that no error adds up. A window at (100, 50)
  // dragged by (30, 10) goes to (130, 60).
  window_.setPosition(windowStart_ + travelled);
}

void BackgroundWindowDrag::released(const QMouseEvent& event) {
  if (event.button() == Qt::LeftButton) state_ = State::idle;
}
