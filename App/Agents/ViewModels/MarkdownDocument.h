#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>

// What MarkdownView.qml draws for a Markdown text: its blocks, each a map with
//   "kind"   "heading", "bullet", "code", "quote", "paragraph" or "rule";
//   "html"   the block's text as escaped rich text (code: its lines escaped, verbatim);
//   "level", "indent", "marker" as in Markdown::Block;
//   "fontSize" and "topInset" the heading's size in whole pixels and the space above it.
// Blocks are parsed again whenever `markdown` changes. Main thread.
class MarkdownDocument : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY markdownChanged)

 public:
  explicit MarkdownDocument(QObject* parent = nullptr);

  const QString& markdown() const { return markdown_; }
  void setMarkdown(const QString& markdown);
  const QVariantList& blocks() const { return blocks_; }

  // Opens `url` in the desktop's handler when it is an http, https or mailto address;
  // returns whether it did.
  Q_INVOKABLE bool openLink(const QString& url) const;

  // The blocks of `markdown` as QML reads them.
  static QVariantList blocksFor(const QString& markdown);

 Q_SIGNALS:
  void markdownChanged();

 private:
  QString markdown_;
  QVariantList blocks_;
};
