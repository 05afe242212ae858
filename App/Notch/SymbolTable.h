#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

// The symbols the views draw by name ("xmark", "play.fill", "tray.full" …), mapped to glyphs
// of the Material Icons font from fonts-material-design-icons-iconfont. The font is loaded
// once, by path, the first time a table is made; without it every glyph is empty and
// fontFamily is empty, so views draw nothing rather than boxes. A name the table does not
// know draws a question mark. Main thread only.
class SymbolTable : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

 public:
  explicit SymbolTable(QObject* parent = nullptr);

  // The font file's path.
  static QString fontPath();
  // Loads the font into the application's font database on the first call; the family to
  // draw with, empty when the font is not installed.
  static QString loadFont();
  QString fontFamily() const { return loadFont(); }

  // Every name the table knows.
  static QStringList names();
  static bool contains(const QString& name);
  // The font's code point for `name`; kFallback for unknown names.
  static char32_t codePoint(const QString& name);
  static constexpr char32_t kFallback = 0xeb8b;  // question_mark

  // The text to draw for `name` in fontFamily; empty when the font is missing.
  Q_INVOKABLE static QString glyph(const QString& name);

  // `name` as an icon for what the desktop draws rather than our views (the tray menu's rows):
  // the glyph in `color`, and in `activeColor` for a highlighted row, on transparency,
  // `points` square at 1× and 2×. Null when the font is missing.
  static QIcon icon(const QString& name, const QColor& color, const QColor& activeColor,
                    int points = 16);
};
