/*
 * Serves a Markdown text to a view as a flat list, one row per block. Setting the text parses it
 * into blocks_ at once, while the rich text of a row is made by htmlOf() when data() first needs
 * it and then kept in html_. The two vectors share their indexes, so whatever replaces blocks_
 * must resize html_ with it. A new link colour leaves the blocks alone and only drops the kept
 * rich text.
 */
#include "Agents/ViewModels/MarkdownDocument.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

namespace {

QString kindName(Markdown::Block::Kind kind) {
  using Kind = Markdown::Block::Kind;
  switch (kind) {
    case Kind::heading:
      return QStringLiteral("heading");
    case Kind::bullet:
      return QStringLiteral("bullet");
    case Kind::code:
      return QStringLiteral("code");
    case Kind::quote:
      return QStringLiteral("quote");
    case Kind::paragraph:
      return QStringLiteral("paragraph");
    case Kind::rule:
      return QStringLiteral("rule");
  }
  return {};
}

// Escaping comes before the line breaks are replaced; the other way round, the br tags would be
// escaped too and show as text.
QString escapedCode(const QString& code) {
  // Code is shown verbatim, line breaks and runs of spaces included.
  return QLatin1String("<span style=\"white-space:pre-wrap\">") +
         code.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>")) +
         QLatin1String("</span>");
}

}  // namespace

MarkdownDocument::MarkdownDocument(QObject* parent) : QAbstractListModel(parent) {}

void MarkdownDocument::setMarkdown(const QString& markdown) {
  // Setting the same text again must not reset the model, which would throw away the rich text
  // already made.
  if (markdown == markdown_) return;
  markdown_ = markdown;
  beginResetModel();
  blocks_ = shownBlocks(markdown_);
  // One empty slot per block, in place before endResetModel(), since the view may ask for rows as
  // soon as the reset ends.
  html_.assign(blocks_.size(), std::nullopt);
  endResetModel();
  Q_EMIT markdownChanged();
}

void MarkdownDocument::setLinkColor(const QColor& color) {
  if (color == linkColor_) return;
  linkColor_ = color;
  html_.assign(blocks_.size(), std::nullopt);
  // Without blocks there is no first or last row to announce. Only the two html roles depend on
  // the colour.
  if (!blocks_.empty()) {
    Q_EMIT dataChanged(index(0), index(int(blocks_.size()) - 1), {HtmlRole, HtmlStartRole});
  }
  Q_EMIT linkColorChanged();
}

int MarkdownDocument::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(blocks_.size());
}

QHash<int, QByteArray> MarkdownDocument::roleNames() const {
  return {{KindRole, "kind"},         {HtmlRole, "html"},         {HtmlStartRole, "htmlStart"},
          {LevelRole, "level"},       {IndentRole, "indent"},     {MarkerRole, "marker"},
          {FontSizeRole, "fontSize"}, {TopInsetRole, "topInset"}};
}

// The reference points into html_ and holds until the next setMarkdown() or setLinkColor() that
// changes something. An invalid colour gives an empty string, with which inlineRichText() puts no
// style on its anchors.
const QString& MarkdownDocument::htmlOf(size_t row) const {
  std::optional<QString>& html = html_[row];
  if (!html) {
    const Markdown::Block& block = blocks_[row];
    const QString css = linkColor_.isValid() ? linkColor_.name(QColor::HexRgb) : QString();
    html = block.kind == Markdown::Block::Kind::code ? escapedCode(block.text)
                                                     : Markdown::inlineRichText(block.text, css);
  }
  return *html;
}

QVariant MarkdownDocument::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const size_t row = size_t(index.row());
  const Markdown::Block& block = blocks_[row];
  switch (role) {
    case KindRole:
      return kindName(block.kind);
    case HtmlRole:
      return htmlOf(row);
    case HtmlStartRole: {
      const QString& html = htmlOf(row);
      if (html.size() <= kFirstScreen) return QString();
      const QString start = htmlStart(html, kFirstScreen);
      // htmlStart() returns the whole html when it finds no space to cut at; the sizes are then
      // equal and the role is empty, as for a short block.
      return start.size() < html.size() ? start : QString();
    }
    case LevelRole:
      return block.level;
    case IndentRole:
      return std::min(block.indent, kMaxIndent);
    case MarkerRole:
      return block.marker;
    case FontSizeRole:
      // Whole pixels: 15, 13.5 and 12.5 points of the original design, rounded up.
      return block.level == 1 ? 15 : block.level == 2 ? 14 : 13;
    case TopInsetRole:
      return block.level <= 2 ? 4 : 2;
  }
  return {};
}

bool MarkdownDocument::openLink(const QString& url) const {
  if (!Markdown::isSafeLink(url)) return false;
  return QDesktopServices::openUrl(QUrl(url));
}

std::vector<Markdown::Block> MarkdownDocument::shownBlocks(const QString& markdown) {
  if (markdown.size() <= kDisplayLimit) return Markdown::parseBlocks(markdown);
  // A line break is used only in the second half of the limit, so that a long last line does not
  // cost most of the text. With the limit at 16384, a last break at 12000 cuts there, while one at
  // 5000, or none (-1), cuts at 16384 within the line.
  const qsizetype lineEnd = markdown.lastIndexOf(QLatin1Char('\n'), kDisplayLimit);
  std::vector<Markdown::Block> blocks =
      Markdown::parseBlocks(markdown.left(lineEnd > kDisplayLimit / 2 ? lineEnd : kDisplayLimit));
  Markdown::Block ellipsis;
  ellipsis.text = QStringLiteral("\u2026");
  blocks.push_back(ellipsis);
  return blocks;
}

QString MarkdownDocument::htmlStart(const QString& html, qsizetype length) {
  // The markup here is only what Markdown makes: every character of the input is escaped, so
  // "<" always opens a tag and "&" an entity.
  std::vector<QString> open;
  bool inTag = false;
  bool inEntity = false;
  qsizetype tagStart = 0;
  for (qsizetype i = 0; i < html.size(); ++i) {
    const QChar c = html[i];
    if (inTag) {
      if (c != QLatin1Char('>')) continue;
      inTag = false;
      const QString tag = html.mid(tagStart + 1, i - tagStart - 1);
      if (tag.startsWith(QLatin1Char('/'))) {
        if (!open.empty()) open.pop_back();
      } else if (!tag.endsWith(QLatin1Char('/'))) {
        // Only the name is kept, without attributes, as a closing tag needs no more. Tags that end
        // in a slash, such as br, are never pushed.
        open.push_back(tag.section(QLatin1Char(' '), 0, 0));
      }
    } else if (inEntity) {
      inEntity = c != QLatin1Char(';');
    } else if (c == QLatin1Char('<')) {
      inTag = true;
      tagStart = i;
    } else if (c == QLatin1Char('&')) {
      inEntity = true;
    } else if (c == QLatin1Char(' ') && i >= length) {
      QString start = html.left(i);
      // The innermost element closes first: a cut in bold text inside the outer span adds the
      // closing b, then the closing span.
      for (auto tag = open.rbegin(); tag != open.rend(); ++tag) {
        start += QLatin1String("</") + *tag + QLatin1Char('>');
      }
      return start;
    }
  }
  return html;
}
