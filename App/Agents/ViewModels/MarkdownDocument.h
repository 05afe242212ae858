#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>

// What MarkdownView.qml draws for a Markdown text: its blocks, each a map with
//   "kind"   "heading", "bullet", "code", "quote", "paragraph", "rule" or "plain";
//   "html"   the block's text as escaped rich text (code: its lines escaped, verbatim; plain:
//            the Markdown itself, shown as plain text);
//   "level", "indent", "marker" as in Markdown::Block;
//   "fontSize" and "topInset" the heading's size in whole pixels and the space above it;
//   "offset" what the blocks before it cost to lay out, in characters of html: the length of
//     each one's html, and at least kBlockCost for each;
//   "htmlStart" when the html is longer than a first screen (kFirstScreen), its beginning
//     up to a space past that length, with the tags still open there closed, so that the
//     lines it lays out are the first lines of the whole block.
// The view lays out the first screen (blocks whose offset is below kFirstScreen, a long
// block's htmlStart) for the first frame and the rest on the frames after it.
// A text longer than kDisplayLimit characters is shown cut at a line break before the limit,
// followed by an ellipsis paragraph: an agent may send any amount, and laying it all out
// would hold the main thread (whatever replies to the agent keeps the whole text). Likewise
// only the first kMaxBlocks blocks are made; the text after them is one last "plain" block,
// so that a text of many tiny blocks costs no more than one of a few large ones. Bullets are
// indented kMaxIndent levels at most. The
// blocks of the last few texts are kept, so the plan card that each opening of the island
// makes anew does not parse the same plan again. Main thread.
class MarkdownDocument : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY markdownChanged)
  Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY markdownChanged)
  Q_PROPERTY(int firstScreen READ firstScreen CONSTANT)

 public:
  explicit MarkdownDocument(QObject* parent = nullptr);

  const QString& markdown() const { return markdown_; }
  void setMarkdown(const QString& markdown);
  const QVariantList& blocks() const { return blocks_; }
  QColor linkColor() const { return linkColor_; }
  static int firstScreen() { return int(kFirstScreen); }
  void setLinkColor(const QColor& color);

  // Opens `url` in the desktop's handler when it is an http, https or mailto address;
  // returns whether it did.
  Q_INVOKABLE bool openLink(const QString& url) const;

  // Characters of Markdown shown at most.
  static constexpr qsizetype kDisplayLimit = 16 * 1024;
  // Blocks laid out at most, and the deepest indent a bullet is drawn with.
  static constexpr size_t kMaxBlocks = 200;
  static constexpr int kMaxIndent = 8;
  // Characters of html in a first screen: more than the plan's scroll box shows at once,
  // even at its narrowest.
  static constexpr qsizetype kFirstScreen = 3000;
  // What a block costs at least, counted as characters of html: each is a text item of its
  // own, whose making costs as much as laying out a line, however little it holds. A plan of
  // many empty blocks then lays out no more of them at once than a first screen holds.
  static constexpr qsizetype kBlockCost = 200;

  // The beginning of `html` (rich text as made by Markdown) up to the first space at or past
  // `length` characters that lies outside a tag or entity, followed by the closing tags of
  // the elements still open there; `html` itself when it has no such space.
  static QString htmlStart(const QString& html, qsizetype length);

  // The blocks of `markdown` as QML reads them, cut to kDisplayLimit; `linkColor` (a CSS
  // colour, or empty for the text item's own) colours the anchors.
  static QVariantList blocksFor(const QString& markdown, const QString& linkColor = {});

 Q_SIGNALS:
  void markdownChanged();

 private:
  void update();

  QString markdown_;
  QColor linkColor_;
  QVariantList blocks_;
};
