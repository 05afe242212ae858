/*
 * Drives mutter over blocking D-Bus calls. start() makes a remote desktop session, ties a screen
 * cast session to it, records the monitor as a stream and starts them. movePointer(), button() and
 * key() send their events through call() on the remote desktop session, so they need start() to
 * have come that far; pointer positions also name the stream. The number of the PipeWire node
 * arrives later by signal in streamAdded(), and grabScreen() reads its frame from that node.
 */
#include "Harness/MutterRemoteDesktop.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include "Harness/EventLoopWait.h"

namespace {

// Limits each D-Bus call of start() and call(), the wait for the stream's node, and a screenshot.
constexpr int kCallMs = 30000;
const QString kRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");

QDBusMessage methodCall(const QString& service, const QString& path, const QString& interface,
                        const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  return message;
}

// The object path a call answered with; empty on an error.
QString pathOf(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusObjectPath>().path();
}

}  // namespace

MutterRemoteDesktop::MutterRemoteDesktop(const QDBusConnection& bus, QSize screenSize,
                                         const QProcessEnvironment& pipewire)
    : bus_(bus), screenSize_(screenSize), pipewire_(pipewire) {}

MutterRemoteDesktop::~MutterRemoteDesktop() {
  // Only a session that was made is stopped. The reply is ignored, and the limit is shorter than
  // kCallMs, so a mutter that hangs holds up the end by 5 s at most.
  if (!remoteSession_.isEmpty()) {
    bus_.call(methodCall(kRemoteDesktop, remoteSession_, kRemoteDesktop + ".Session",
                         QStringLiteral("Stop"), {}),
              QDBus::Block, 5000);
  }
}

bool MutterRemoteDesktop::start() {
  const QDBusMessage created = bus_.call(
      methodCall(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop,
                 QStringLiteral("CreateSession"), {}),
      QDBus::Block, kCallMs);
  remoteSession_ = pathOf(created);
  if (remoteSession_.isEmpty()) {
    error_ = QStringLiteral("no remote desktop session: ") + created.errorMessage();
    return false;
  }
  const QDBusMessage id = bus_.call(
      methodCall(kRemoteDesktop, remoteSession_, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"),
                 {kRemoteDesktop + ".Session", QStringLiteral("SessionId")}),
      QDBus::Block, kCallMs);
  if (id.type() != QDBusMessage::ReplyMessage || id.arguments().isEmpty()) {
    error_ = QStringLiteral("no session id: ") + id.errorMessage();
    return false;
  }
  // Properties.Get answers with the value wrapped in a variant, which has to be unwrapped before
  // the id can be read as text.
  const QString sessionId = id.arguments().first().value<QDBusVariant>().variant().toString();
  // The screen cast of the session: absolute pointer positions are given on its stream.
  const QDBusMessage cast = bus_.call(
      methodCall(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                 QStringLiteral("CreateSession"),
                 {QVariantMap{{QStringLiteral("remote-desktop-session-id"), sessionId}}}),
      QDBus::Block, kCallMs);
  castSession_ = pathOf(cast);
  if (castSession_.isEmpty()) {
    error_ = QStringLiteral("no screen cast session: ") + cast.errorMessage();
    return false;
  }
  // The empty connector is the primary monitor; the pointer is left out of the picture, as
  // the X11 bench's screenshots leave it out.
  const QDBusMessage stream = bus_.call(
      methodCall(kScreenCast, castSession_, kScreenCast + ".Session",
                 QStringLiteral("RecordMonitor"),
                 {QString(), QVariantMap{{QStringLiteral("cursor-mode"), 0u}}}),
      QDBus::Block, kCallMs);
  stream_ = pathOf(stream);
  if (stream_.isEmpty()) {
    error_ = QStringLiteral("no monitor stream: ") + stream.errorMessage();
    return false;
  }
  // Connected before Start is called: the signal brings the node number, and one sent before the
  // connection exists would be lost.
  bus_.connect(kScreenCast, stream_, kScreenCast + ".Stream", QStringLiteral("PipeWireStreamAdded"),
               this, SLOT(streamAdded(uint)));
  if (!call(QStringLiteral("Start"), {})) return false;
  // The signal reaches streamAdded() through the event loop, so this wait has to keep the loop
  // running; a plain sleep would never see the node.
  if (!waitUntil([this] { return hasNode_; }, kCallMs)) {
    error_ = QStringLiteral("the monitor stream never reached PipeWire");
    return false;
  }
  // mutter makes the session's pointer and keyboard on their first use; until then its seat
  // has none, and windows get no keyboard focus.
  return movePointer(QPoint(screenSize_.width() / 2, screenSize_.height() / 2)) &&
         key(QStringLiteral("Shift_L"));
}

// The flag is kept apart from the number, so no node number has to stand for "none yet".
void MutterRemoteDesktop::streamAdded(uint node) {
  node_ = node;
  hasNode_ = true;
}

bool MutterRemoteDesktop::call(const QString& method, const QVariantList& arguments) {
  const QDBusMessage reply =
      bus_.call(methodCall(kRemoteDesktop, remoteSession_, kRemoteDesktop + ".Session", method,
                           arguments),
                QDBus::Block, kCallMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    error_ = method + ": " + reply.errorMessage();
    return false;
  }
  return true;
}

// Returns at the first step mutter refuses. pointerAt_ then keeps the old position, and the next
// move sets out from there; since the positions sent are absolute, it still ends where it should.
// The first move sets out from (0, 0).
bool MutterRemoteDesktop::movePointer(QPoint position) {
  // In steps, as a mouse moves, so that clients see motion on the way.
  constexpr int kSteps = 6;
  const QPoint from = pointerAt_;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing makes the last step land exactly on the target. From (0, 0) to
    // (960, 540) the steps are (160, 90), (320, 180) and so on to (960, 540). Dividing first would
    // add up rounding: a distance of 10 would become six steps of 2, which is 12.
    const QPoint step = from + (position - from) * i / kSteps;
    if (!call(QStringLiteral("NotifyPointerMotionAbsolute"),
              {stream_, double(step.x()),
               double(step.y())})) {
      return false;
    }
  }
  pointerAt_ = position;
  return true;
}

bool MutterRemoteDesktop::button(int number, bool pressed) {
  // mutter is given the kernel's button codes, not X11 button numbers. A number other than 2 or 3
  // counts as the left button.
  const int code = number == 2 ? BTN_MIDDLE : number == 3 ? BTN_RIGHT : BTN_LEFT;
  return call(QStringLiteral("NotifyPointerButton"), {code, pressed});
}

// "ctrl+y" becomes Control_L and y: press Control_L, press y, release y, release Control_L. The
// aliases match in either case, but other names must be spelled as xkbcommon has them ("Return").
// The text is split at "+", so the plus key itself goes by its name, "plus".
bool MutterRemoteDesktop::key(const QString& keys) {
  static const QHash<QString, QString> aliases{{"ctrl", "Control_L"},
                                               {"shift", "Shift_L"},
                                               {"alt", "Alt_L"},
                                               {"super", "Super_L"}};
  QList<uint> symbols;
  for (const QString& name : keys.split('+', Qt::SkipEmptyParts)) {
    const QString full = aliases.value(name.toLower(), name);
    const xkb_keysym_t symbol = xkb_keysym_from_name(full.toLatin1().constData(), XKB_KEYSYM_NO_FLAGS);
    // The names are all looked up before the first press, so an unknown one returns false with no
    // key held down. error() is not changed by it.
    if (symbol == XKB_KEY_NoSymbol) return false;
    symbols.push_back(symbol);
  }
  for (const uint symbol : symbols) {
    if (!call(QStringLiteral("NotifyKeyboardKeysym"), {symbol, true})) return false;
  }
  for (auto symbol = symbols.crbegin(); symbol != symbols.crend(); ++symbol) {
    if (!call(QStringLiteral("NotifyKeyboardKeysym"), {*symbol, false})) return false;
  }
  return true;
}

QImage MutterRemoteDesktop::grabScreen() const {
  if (!hasNode_) return {};
  QProcess process;
  process.setProcessEnvironment(pipewire_);
  // num-buffers=1 ends the pipeline after one frame, so the process finishes by itself. The PNG
  // comes on standard output, and -q keeps the program's own messages out of it.
  process.start(QStringLiteral("gst-launch-1.0"),
                {"-q", "pipewiresrc", QStringLiteral("path=%1").arg(node_), "num-buffers=1",
                 "!", "videoconvert", "!", "pngenc", "!", "fdsink", "fd=1"});
  if (!process.waitForFinished(kCallMs)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  // Output that is no PNG gives a null image, as the early returns do. The conversion gives
  // callers one pixel format whatever the PNG held.
  return QImage::fromData(process.readAllStandardOutput(), "PNG")
      .convertToFormat(QImage::Format_ARGB32);
}
