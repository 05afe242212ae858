#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "Agents/ViewModels/Markdown.h"

// What MarkdownView.qml draws for a Markdown text: one row per block, with the roles
//   kind       "heading", "bullet", "code", "quote", "paragraph" or "rule";
//   html       the block's text as escaped rich text (code: its lines escaped, verbatim);
//   htmlStart  when the html is longer than a first screen (kFirstScreen), its beginning up to
//              a space past that length, with the tags still open there closed, so that the
//              lines it lays out are the first lines of the whole block; empty otherwise;
//   level, indent, marker as in Markdown::Block (indent at most kMaxIndent);
//   fontSize, topInset  the heading's size in whole pixels and the space above it.
// Every block of the text is a row. The rich text of a block is made when the view first
// asks for it and kept, so a text of thousands of blocks costs only the blocks the view
// shows. A text longer than kDisplayLimit characters is shown cut at a line break before the
// limit, followed by an ellipsis paragraph: an agent may send any amount, and laying it all
// out would hold the main thread (whatever replies to the agent keeps the whole text).
// Main thread.
class MarkdownDocument : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
  Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
  Q_PROPERTY(int count READ count NOTIFY markdownChanged)

 public:
  enum Roles {
    KindRole = Qt::UserRole + 1,
    HtmlRole,
    HtmlStartRole,
    LevelRole,
    IndentRole,
    MarkerRole,
    FontSizeRole,
    TopInsetRole,
  };

  explicit MarkdownDocument(QObject* parent = nullptr);

  const QString& markdown() const { return markdown_; }
  void setMarkdown(const QString& markdown);
  QColor linkColor() const { return linkColor_; }
  void setLinkColor(const QColor& color);
  int count() const { return int(blocks_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Opens `url` in the desktop's handler when it is an http, https or mailto address;
  // returns whether it did.
  Q_INVOKABLE bool openLink(const QString& url) const;

  // Characters of Markdown shown at most.
  static constexpr qsizetype kDisplayLimit = 16 * 1024;
  // The deepest indent a bullet is drawn with.
  static constexpr int kMaxIndent = 8;
  // Characters of html in a first screen: more than the plan's scroll box shows at once,
  // even at its narrowest.
  static constexpr qsizetype kFirstScreen = 3000;

  // The beginning of `html` (rich text as made by Markdown) up to the first space at or past
  // `length` characters that lies outside a tag or entity, followed by the closing tags of
  // the elements still open there; `html` itself when it has no such space.
  static QString htmlStart(const QString& html, qsizetype length);

  // The blocks shown for `markdown`: all of them, of the text cut to kDisplayLimit, and the
  // ellipsis paragraph after a cut.
  static std::vector<Markdown::Block> shownBlocks(const QString& markdown);

 Q_SIGNALS:
  void markdownChanged();
  void linkColorChanged();

 private:
  const QString& htmlOf(size_t row) const;

  QString markdown_;
  QColor linkColor_;
  std::vector<Markdown::Block> blocks_;
  // The rich text of each block, made on first use; cleared with the blocks or the colour.
  mutable std::vector<std::optional<QString>> html_;
};
