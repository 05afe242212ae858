#pragma once

#include <QObject>
#include <QRegion>
#include <QStringList>
#include <memory>

class QWindow;
class XcbConnection;
struct xcb_client_message_event_t;

// Takes the pointer for a shaped window where it is not drawn. Without a compositor the
// island's window is shaped to what it draws, and the X server gives a window neither presses
// nor drags outside its shape; drawing more would show black there. This invisible (InputOnly)
// window, stacked right below the island's, stands in over the rest of the island's input
// region: presses there reach no window below, and a drag that enters it names its types
// (dragEntered). It takes no drop: the drag lands on the island itself. On a connection of its
// own; inactive off the xcb platform. Main thread only.
class UndrawnInputWindow : public QObject {
  Q_OBJECT

 public:
  explicit UndrawnInputWindow(QObject* parent = nullptr);
  ~UndrawnInputWindow() override;
  UndrawnInputWindow(const UndrawnInputWindow&) = delete;
  UndrawnInputWindow& operator=(const UndrawnInputWindow&) = delete;

  bool isAvailable() const { return connection_ != nullptr; }
  // Covers `region` (in `above`'s logical coordinates) over `above`'s frame, stacked right
  // below it; an empty region hides it.
  void cover(const QWindow& above, const QRegion& region);
  void hide();

 Q_SIGNALS:
  // A drag came over the window, offering these types (the first three of a source that
  // offers more, which lists all of them on its own window).
  void dragEntered(const QStringList& types);

 private:
  void handleClientMessage(const xcb_client_message_event_t& message);
  // Answers the source that the window takes nothing.
  void refuse(uint32_t source, uint32_t answer);

  std::unique_ptr<XcbConnection> connection_;
  uint32_t window_ = 0;
  // The drag protocol's messages.
  uint32_t enter_ = 0, position_ = 0, drop_ = 0, status_ = 0, finished_ = 0;
  bool mapped_ = false;
  QRegion shape_;  // device pixels, as applied
};
