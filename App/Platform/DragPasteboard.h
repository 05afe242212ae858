#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>
#include <xcb/xcb.h>

class XcbConnection;

// What the island knows of a drag in progress anywhere on the screen, before it reaches one
// of its own windows. On X11 a drag source takes the XdndSelection when a drag begins; the
// object counts those takings (XFixes, on a connection of its own, no polling) and reads the
// MIME types the current source offers. Off the xcb platform the count stays 0 and the type
// list is empty. Main thread only.
class DragPasteboard : public QObject {
  Q_OBJECT

 public:
  // Watches the application's own display when it runs on xcb.
  explicit DragPasteboard(QObject* parent = nullptr);
  // Watches the X display `display` (e.g. ":42") whatever platform Qt runs on.
  DragPasteboard(const QByteArray& display, QObject* parent);
  ~DragPasteboard() override;
  DragPasteboard(const DragPasteboard&) = delete;
  DragPasteboard& operator=(const DragPasteboard&) = delete;

  // Raised by one each time a window takes the drag selection (each drag that carries data);
  // unchanged by plain pointer drags such as moving a window or selecting text.
  int changeCount() const { return changeCount_; }
  // changeCount() as it stood just before the X server's time `serverTime`, from the times
  // the drag selection was taken at (a source takes it with the time of the event that
  // started its drag). A drag that a press started thus counts as after the press even when
  // its taking is read before the press is handled.
  int changeCountBefore(uint32_t serverTime) const;

  // The MIME types (or X target names) that the current drag source offers, empty when no one
  // owns the drag selection or nothing is known yet. Read from the owner's XdndTypeList, else
  // asked of the owner (TARGETS) without waiting: its answer is taken when it comes, kept until
  // the next change and announced by typesArrived, so a later call sees it.
  QStringList types() const;

  // True when `types` include something the island accepts as a drop: file URLs
  // (text/uri-list), text (text/plain, UTF8_STRING, STRING) or a PNG or TIFF image.
  static bool offersDroppableContent(const QStringList& types);

 Q_SIGNALS:
  void changeCountChanged();
  // A drag source answered the question for its targets with something to offer.
  void typesArrived();

 private:
  void start(const QByteArray& display);
  QStringList readTypeList(uint32_t owner) const;
  void askTargets() const;
  void takeTargets(const xcb_selection_notify_event_t& notify);

  std::unique_ptr<XcbConnection> connection_;
  uint8_t xfixesFirstEvent_ = 0;
  uint32_t selection_ = 0;
  uint32_t requestor_ = 0;  // our unmapped window that receives the TARGETS answer
  int changeCount_ = 0;
  // The server times of the latest takings, oldest first; a few suffice, since only the
  // takings since the press being handled are asked about.
  std::deque<uint32_t> changeTimes_;
  uint32_t owner_ = 0;  // the drag selection's owner as last reported

  // The types read for changeCount_, kept so that each drag motion does not ask again.
  mutable int typesCount_ = -1;
  mutable QStringList types_;
  // The question for targets last sent: for which change, and when, so that a source that
  // never answers is asked again after a while and not on every pointer motion.
  mutable int askedCount_ = -1;
  mutable QElapsedTimer askedAt_;
};
