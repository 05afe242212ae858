#include "Agents/ViewModels/TextSelection.h"

#include <QClipboard>
#include <QGuiApplication>

void TextSelection::note(QObject* edit, const QString& selected) {
  if (!edit) return;
  if (selected.isEmpty()) {
    if (edit == edit_) setText({});
    return;
  }
  if (edit != edit_) {
    QObject* previous = edit_;
    disconnect(editGone_);
    edit_ = edit;
    // A card scrolled away or answered takes its selection with it.
    editGone_ = connect(edit, &QObject::destroyed, this, [this] { setText({}); });
    if (previous) QMetaObject::invokeMethod(previous, "deselect");
  }
  // A rich text's selection separates its lines and paragraphs with the Unicode separators,
  // which other programs do not read as line breaks.
  QString text = selected;
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
      .replace(QChar::LineSeparator, QLatin1Char('\n'))
      .replace(QChar::Nbsp, QLatin1Char(' '));
  setText(text);
}

void TextSelection::copy() const {
  if (text_.isEmpty()) return;
  QGuiApplication::clipboard()->setText(text_, QClipboard::Clipboard);
}

void TextSelection::setText(const QString& text) {
  const bool had = hasText();
  text_ = text;
  if (hasText() != had) Q_EMIT hasTextChanged();
}
