#include "Agents/ViewModels/MarkdownDocument.h"

#include <QDesktopServices>
#include <algorithm>
#include <deque>
#include <QUrl>
#include <QVariantMap>

#include "Agents/ViewModels/Markdown.h"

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

QString escapedCode(const QString& code) {
  // Code is shown verbatim, line breaks and runs of spaces included.
  return QLatin1String("<span style=\"white-space:pre-wrap\">") +
         code.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>")) +
         QLatin1String("</span>");
}

}  // namespace

MarkdownDocument::MarkdownDocument(QObject* parent) : QObject(parent) {}

void MarkdownDocument::setMarkdown(const QString& markdown) {
  if (markdown == markdown_) return;
  markdown_ = markdown;
  update();
}

void MarkdownDocument::setLinkColor(const QColor& color) {
  if (color == linkColor_) return;
  linkColor_ = color;
  update();
}

void MarkdownDocument::update() {
  const QString css = linkColor_.isValid() ? linkColor_.name(QColor::HexRgb) : QString();
  // Each opening of the island makes its plan card anew: keep the last few results.
  struct Cached {
    QString markdown;
    QString css;
    QVariantList blocks;
  };
  static std::deque<Cached> cache;
  const auto hit = std::find_if(cache.begin(), cache.end(), [&](const Cached& entry) {
    return entry.css == css && entry.markdown == markdown_;
  });
  if (hit != cache.end()) {
    blocks_ = hit->blocks;
  } else {
    blocks_ = blocksFor(markdown_, css);
    cache.push_front({markdown_, css, blocks_});
    if (cache.size() > 4) cache.pop_back();
  }
  Q_EMIT markdownChanged();
}

bool MarkdownDocument::openLink(const QString& url) const {
  if (!Markdown::isSafeLink(url)) return false;
  return QDesktopServices::openUrl(QUrl(url));
}

QVariantList MarkdownDocument::blocksFor(const QString& markdown, const QString& linkColor) {
  QString shown = markdown;
  const bool cut = markdown.size() > kDisplayLimit;
  if (cut) {
    const qsizetype lineEnd = markdown.lastIndexOf(QLatin1Char('\n'), kDisplayLimit);
    shown = markdown.left(lineEnd > kDisplayLimit / 2 ? lineEnd : kDisplayLimit);
  }
  QString rest;
  std::vector<Markdown::Block> blocks = Markdown::parseBlocks(shown, kMaxBlocks, &rest);
  if (cut && rest.isEmpty()) {
    Markdown::Block ellipsis;
    ellipsis.text = QStringLiteral("…");
    blocks.push_back(ellipsis);
  }
  QVariantList result;
  qsizetype offset = 0;
  for (const Markdown::Block& block : blocks) {
    QVariantMap map;
    map.insert(QStringLiteral("kind"), kindName(block.kind));
    const QString html = block.kind == Markdown::Block::Kind::code
                             ? escapedCode(block.text)
                             : Markdown::inlineRichText(block.text, linkColor);
    map.insert(QStringLiteral("html"), html);
    map.insert(QStringLiteral("offset"), int(offset));
    if (html.size() > kFirstScreen) {
      const QString start = htmlStart(html, kFirstScreen);
      if (start.size() < html.size()) map.insert(QStringLiteral("htmlStart"), start);
    }
    offset += std::max(html.size(), kBlockCost);
    map.insert(QStringLiteral("level"), block.level);
    map.insert(QStringLiteral("indent"), std::min(block.indent, kMaxIndent));
    map.insert(QStringLiteral("marker"), block.marker);
    // Whole pixels: 15, 13.5 and 12.5 points of the original design, rounded up.
    map.insert(QStringLiteral("fontSize"), block.level == 1 ? 15 : block.level == 2 ? 14 : 13);
    map.insert(QStringLiteral("topInset"), block.level <= 2 ? 4 : 2);
    result.append(map);
  }
  if (!rest.isEmpty()) {
    // The text past the blocks laid out, as it stands: one plain text costs little however
    // many blocks it would have made.
    if (cut) rest += QStringLiteral("\n…");
    QVariantMap map;
    map.insert(QStringLiteral("kind"), QStringLiteral("plain"));
    map.insert(QStringLiteral("html"), rest);
    map.insert(QStringLiteral("offset"), int(offset));
    if (rest.size() > kFirstScreen) {
      const qsizetype lineEnd = rest.indexOf(QLatin1Char('\n'), kFirstScreen);
      if (lineEnd > 0) map.insert(QStringLiteral("htmlStart"), rest.left(lineEnd));
    }
    for (const char* key : {"level", "indent"}) map.insert(QLatin1String(key), 0);
    map.insert(QStringLiteral("marker"), QString());
    map.insert(QStringLiteral("fontSize"), 13);
    map.insert(QStringLiteral("topInset"), 2);
    result.append(map);
  }
  return result;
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
      for (auto tag = open.rbegin(); tag != open.rend(); ++tag) {
        start += QLatin1String("</") + *tag + QLatin1Char('>');
      }
      return start;
    }
  }
  return html;
}
