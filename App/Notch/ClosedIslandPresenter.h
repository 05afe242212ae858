#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "Notch/ClosedContent.h"

class AgentStore;
class AppModel;
class Clock;

// What the closed island shows, for its views: the content resolved from the model's message,
// the sessions, the live meeting and the music (ClosedContent), its identity, the closed size
// around the notch, the bubbles, the tab that a click opens, and every value the wings draw.
// Each group of properties notifies only when one of its values changed.
//
// It follows the application model (message and message number) and the session store
// (the summary of its sessions, removals, the unseen-finish flag) by their signals once given
// them, never the sessions one by one;
// the media services hand their state in through setLiveEvent() and setMusic(). The root view
// writes notchSize, hovering and open. The countdowns follow the injected clock: refreshed
// every 15 s while a meeting is shown and every 30 s while a calendar message is shown.
//
// Main thread only. The model and the store are not owned and may go away first.
class ClosedIslandPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the island's window controller")

  // Set by the root view.
  Q_PROPERTY(QSizeF notchSize READ notchSize WRITE setNotchSize NOTIFY notchSizeChanged)
  Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)
  Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)

  // The content: "transient", "attention", "working", "meeting", "music" or "none".
  Q_PROPERTY(QString kind READ kind NOTIFY contentChanged)
  Q_PROPERTY(QString animationKey READ animationKey NOTIFY contentChanged)
  Q_PROPERTY(double wingWidth READ wingWidth NOTIFY contentChanged)
  Q_PROPERTY(QString attentionAgent READ attentionAgent NOTIFY contentChanged)
  Q_PROPERTY(QStringList workingAgents READ workingAgents NOTIFY contentChanged)
  // The working count beside the grid: only for one kind with two or more sessions.
  Q_PROPERTY(QString workingCountText READ workingCountText NOTIFY contentChanged)
  // The agent's accent colour for one kind, white for two or three.
  Q_PROPERTY(QColor gridColor READ gridColor NOTIFY contentChanged)

  Q_PROPERTY(QSizeF closedSize READ closedSize NOTIFY closedSizeChanged)
  // "music" and "meeting" in display order, at most two; empty while open.
  Q_PROPERTY(QStringList bubbles READ bubbles NOTIFY bubblesChanged)
  // "home", "agents", or "" for the tab shown last.
  Q_PROPERTY(QString primaryTab READ primaryTab NOTIFY primaryTabChanged)

  // The meeting wing and the meeting bubble.
  Q_PROPERTY(QDateTime meetingDate READ meetingDate NOTIFY meetingChanged)
  Q_PROPERTY(QString countdownText READ countdownText NOTIFY meetingChanged)
  Q_PROPERTY(bool countdownVideo READ countdownVideo NOTIFY meetingChanged)

  // The music wing and the music bubble.
  Q_PROPERTY(bool musicPlaying READ musicPlaying NOTIFY musicChanged)
  Q_PROPERTY(QUrl artwork READ artwork NOTIFY musicChanged)
  Q_PROPERTY(QVariantList palette READ paletteValues NOTIFY musicChanged)

  // The message wings: leading "symbol", "device", "calendar" or "agent"; trailing
  // "levelBar", "text", "checkmark", "ring" or "success".
  Q_PROPERTY(QString messageLeading READ messageLeading NOTIFY messageChanged)
  // The symbol table's name of the leading symbol (a device's symbol for headphones).
  Q_PROPERTY(QString messageSymbol READ messageSymbol NOTIFY messageChanged)
  Q_PROPERTY(QColor messageSymbolColor READ messageSymbolColor NOTIFY messageChanged)
  Q_PROPERTY(QString messageAgent READ messageAgent NOTIFY messageChanged)
  Q_PROPERTY(QString messageTrailing READ messageTrailing NOTIFY messageChanged)
  Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
  Q_PROPERTY(QColor messageTint READ messageTint NOTIFY messageChanged)
  Q_PROPERTY(double messageLevel READ messageLevel NOTIFY messageChanged)
  Q_PROPERTY(int messageRing READ messageRing NOTIFY messageChanged)
  // Today, for the calendar message's page.
  Q_PROPERTY(QDateTime today READ today NOTIFY messageChanged)

 public:
  explicit ClosedIslandPresenter(const Clock& clock, QObject* parent = nullptr);
  ~ClosedIslandPresenter() override;

  // Follows the model's message; null stops following.
  void setModel(AppModel* app);
  // Follows the store's sessions and unseen-finish flag; null stops following.
  void setStore(AgentStore* store);
  // The message as given, for a model-free island (tests, previews); setModel overrides it.
  void setTransient(std::optional<TransientActivity> activity, int id);
  // The calendar event that counts as live now, or none.
  void setLiveEvent(std::optional<CalendarPort::Item> event);
  // A track is known and playing; its artwork (empty for the placeholder) and palette.
  void setMusic(bool playing, QUrl artwork = {}, QList<QColor> palette = {});

  // Resolves everything again from the current inputs and the clock.
  Q_INVOKABLE void refresh();

  const ClosedContent& content() const { return content_; }
  std::vector<SecondaryActivity> secondaries() const { return secondaries_; }

  QSizeF notchSize() const { return notchSize_; }
  void setNotchSize(QSizeF size);
  bool hovering() const { return hovering_; }
  void setHovering(bool hovering);
  bool isOpen() const { return open_; }
  void setOpen(bool open);

  QString kind() const { return view_.kind; }
  QString animationKey() const { return view_.animationKey; }
  double wingWidth() const { return view_.wingWidth; }
  QString attentionAgent() const { return view_.attentionAgent; }
  QStringList workingAgents() const { return view_.workingAgents; }
  QString workingCountText() const { return view_.workingCountText; }
  QColor gridColor() const { return view_.gridColor; }
  QSizeF closedSize() const { return view_.closedSize; }
  QStringList bubbles() const { return view_.bubbles; }
  QString primaryTab() const { return view_.primaryTab; }
  QDateTime meetingDate() const { return view_.meetingDate; }
  QString countdownText() const { return view_.countdownText; }
  bool countdownVideo() const { return view_.countdownVideo; }
  bool musicPlaying() const { return view_.musicPlaying; }
  QUrl artwork() const { return view_.artwork; }
  QList<QColor> palette() const { return view_.palette; }
  QVariantList paletteValues() const;
  QString messageLeading() const { return view_.messageLeading; }
  QString messageSymbol() const { return view_.messageSymbol; }
  QColor messageSymbolColor() const { return view_.messageSymbolColor; }
  QString messageAgent() const { return view_.messageAgent; }
  QString messageTrailing() const { return view_.messageTrailing; }
  QString messageText() const { return view_.messageText; }
  QColor messageTint() const { return view_.messageTint; }
  double messageLevel() const { return view_.messageLevel; }
  int messageRing() const { return view_.messageRing; }
  QDateTime today() const { return view_.today; }

  // How often the countdown is refreshed now, in milliseconds; 0 while none is shown.
  int countdownInterval() const;

 Q_SIGNALS:
  void notchSizeChanged();
  void hoveringChanged();
  void openChanged();
  void contentChanged();
  void closedSizeChanged();
  void bubblesChanged();
  void primaryTabChanged();
  void meetingChanged();
  void musicChanged();
  void messageChanged();

 private:
  struct View {
    QString kind = QStringLiteral("none");
    QString animationKey = QStringLiteral("none");
    double wingWidth = 0;
    QString attentionAgent;
    QStringList workingAgents;
    QString workingCountText;
    QColor gridColor = Qt::white;
    QSizeF closedSize;
    QStringList bubbles;
    QString primaryTab;
    QDateTime meetingDate;
    QString countdownText;
    bool countdownVideo = false;
    bool musicPlaying = false;
    QUrl artwork;
    QList<QColor> palette;
    QString messageLeading;
    QString messageSymbol;
    QColor messageSymbolColor = Qt::white;
    QString messageAgent;
    QString messageTrailing;
    QString messageText;
    QColor messageTint = Qt::white;
    double messageLevel = 0;
    int messageRing = 0;
    QDateTime today;
  };

  ClosedInputs gather() const;
  void updateCountdownTimer();
  // A local moment of the current day, read from the clock again only once `nowUtc` lies
  // outside the day last read: a local time looks at the system's time zone, and the view is
  // refreshed on every agent event.
  QDateTime localToday(const QDateTime& nowUtc);

  // Set once in the constructor.
  const Clock& clock_;
  QTimer countdown_;

  // Inputs.
  QPointer<AppModel> app_;
  QPointer<AgentStore> store_;
  std::optional<TransientActivity> transient_;
  int transientID_ = 0;
  std::optional<CalendarPort::Item> liveEvent_;
  bool musicPlaying_ = false;
  QUrl artwork_;
  QList<QColor> palette_;
  QSizeF notchSize_;
  bool hovering_ = false;
  bool open_ = false;
  QDateTime localToday_;                  // the local moment last read
  QDateTime dayStartUtc_, dayEndUtc_;     // the bounds of its day

  // Outputs.
  ClosedContent content_;
  std::vector<SecondaryActivity> secondaries_;
  View view_;
};
