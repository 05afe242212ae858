#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

// The text selected in one agents tab: a plan's blocks and a permission's detail each select
// on their own, and the last selection made is the one Ctrl+C and the menu's "Copy" put on
// the clipboard. A new selection clears the one before it, so that what shows selected is
// what copies. Main thread only.
class TextSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the agents tab")
  Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)

 public:
  using QObject::QObject;

  const QString& text() const { return text_; }
  bool hasText() const { return !text_.isEmpty(); }

  // `edit` (a text item with a deselect() method) now has `selected` selected; empty when
  // its selection went. The selection of another item is cleared when this one has text.
  Q_INVOKABLE void note(QObject* edit, const QString& selected);
  // Puts the selected text on the clipboard; nothing without one.
  Q_INVOKABLE void copy() const;

 Q_SIGNALS:
  void hasTextChanged();

 private:
  void setText(const QString& text);

  QPointer<QObject> edit_;
  QMetaObject::Connection editGone_;
  QString text_;
};
