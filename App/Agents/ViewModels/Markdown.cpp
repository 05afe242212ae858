#include "Agents/ViewModels/Markdown.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace Markdown {

namespace {

Block make(Block::Kind kind, QString text = {}, int level = 0) {
  Block block;
  block.kind = kind;
  block.text = std::move(text);
  block.level = level;
  return block;
}

struct BlockParser {
  std::vector<Block> blocks;
  QStringList paragraph;
  std::optional<QStringList> code;

  void flush() {
    if (paragraph.isEmpty()) return;
    blocks.push_back(make(Block::Kind::paragraph, paragraph.join(QLatin1Char(' '))));
    paragraph.clear();
  }

  void closeCode() {
    blocks.push_back(make(Block::Kind::code, code->join(QLatin1Char('\n'))));
    code.reset();
  }

  void take(const QString& line) {
    static const QRegularExpression item(QStringLiteral("^([-*+]|\\d+\\.)\\s+(.*)$"));
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("```"))) {
      if (code) {
        closeCode();
      } else {
        flush();
        code.emplace();  // the rest of the fence line (a language name) is not shown
      }
      return;
    }
    if (code) {
      code->append(line);
      return;
    }
    if (t.isEmpty()) {
      flush();
      return;
    }
    if (t.startsWith(QLatin1Char('#'))) {
      flush();
      int level = 0;
      while (level < t.size() && t[level] == QLatin1Char('#')) ++level;
      blocks.push_back(make(Block::Kind::heading, t.mid(level).trimmed(), level));
      return;
    }
    if (t == QLatin1String("---") || t == QLatin1String("***")) {
      flush();
      blocks.push_back(make(Block::Kind::rule));
      return;
    }
    if (t.startsWith(QLatin1String("> "))) {
      flush();
      blocks.push_back(make(Block::Kind::quote, t.mid(2)));
      return;
    }
    if (const auto match = item.match(t); match.hasMatch()) {
      flush();
      int spaces = 0;
      while (spaces < line.size() && line[spaces] == QLatin1Char(' ')) ++spaces;
      const QString marker = match.captured(1);
      Block bullet = make(Block::Kind::bullet, match.captured(2));
      bullet.indent = spaces / 2;
      bullet.marker = marker[0].isDigit() ? marker : QStringLiteral("•");
      blocks.push_back(bullet);
      return;
    }
    paragraph.append(t);
  }
};

// Inline Markdown over the raw text; every character that is not markup is escaped on output.
class InlineRenderer {
 public:
  explicit InlineRenderer(const QString& text) : s_(text) {}

  QString render(qsizetype from, qsizetype to) const {
    QString out;
    qsizetype i = from;
    while (i < to) {
      const QChar c = s_[i];
      if (c == QLatin1Char('\\') && i + 1 < to && s_[i + 1].isPunct()) {
        appendEscaped(out, s_[i + 1]);
        i += 2;
        continue;
      }
      if (c == QLatin1Char('`')) {
        if (const auto next = codeSpan(i, to, out)) {
          i = *next;
          continue;
        }
      }
      if (c == QLatin1Char('[')) {
        if (const auto next = link(i, to, out)) {
          i = *next;
          continue;
        }
      }
      if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
        if (const auto next = emphasis(i, to, out)) {
          i = *next;
          continue;
        }
      }
      appendEscaped(out, c);
      ++i;
    }
    return out;
  }

 private:
  static void appendEscaped(QString& out, QChar c) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '\'':
        out += QLatin1String("&#39;");
        break;
      case '\n':
        out += QLatin1String("<br/>");
        break;
      default:
        out += c;
    }
  }

  static QString escaped(const QString& text) {
    QString out;
    for (QChar c : text) appendEscaped(out, c);
    return out;
  }

  qsizetype run(qsizetype i, qsizetype to, QChar c) const {
    qsizetype n = 0;
    while (i + n < to && s_[i + n] == c) ++n;
    return n;
  }

  // `code`: a run of n backquotes up to the next run of exactly n.
  std::optional<qsizetype> codeSpan(qsizetype i, qsizetype to, QString& out) const {
    const qsizetype n = run(i, to, QLatin1Char('`'));
    for (qsizetype j = i + n; j < to;) {
      if (s_[j] != QLatin1Char('`')) {
        ++j;
        continue;
      }
      const qsizetype m = run(j, to, QLatin1Char('`'));
      if (m == n) {
        out +=
            QLatin1String("<code>") + escaped(s_.mid(i + n, j - i - n)) + QLatin1String("</code>");
        return j + m;
      }
      j += m;
    }
    return std::nullopt;
  }

  // [text](target): an anchor for a safe target, else the text alone.
  std::optional<qsizetype> link(qsizetype i, qsizetype to, QString& out) const {
    int depth = 0;
    qsizetype close = -1;
    for (qsizetype j = i; j < to; ++j) {
      if (s_[j] == QLatin1Char('\\')) {
        ++j;
        continue;
      }
      if (s_[j] == QLatin1Char('[')) ++depth;
      if (s_[j] == QLatin1Char(']') && --depth == 0) {
        close = j;
        break;
      }
    }
    if (close < 0 || close + 1 >= to || s_[close + 1] != QLatin1Char('(')) return std::nullopt;
    // The target ends at the parenthesis that balances the opening one.
    qsizetype end = -1;
    for (qsizetype j = close + 2, open = 1; j < to; ++j) {
      if (s_[j] == QLatin1Char('(')) ++open;
      if (s_[j] == QLatin1Char(')') && --open == 0) {
        end = j;
        break;
      }
    }
    if (end < 0) return std::nullopt;
    const QString target = s_.mid(close + 2, end - close - 2).trimmed();
    const QString label = render(i + 1, close);
    if (isSafeLink(target)) {
      out += QLatin1String("<a href=\"") + escaped(target) + QLatin1String("\">") + label +
             QLatin1String("</a>");
    } else {
      out += label;
    }
    return end + 1;
  }

  // **strong**, __strong__, *emphasis*, _emphasis_, ~~strike~~: the same delimiter run
  // closes; an opening delimiter must be followed, and a closing one preceded, by a
  // character that is not white space.
  std::optional<qsizetype> emphasis(qsizetype i, qsizetype to, QString& out) const {
    const QChar c = s_[i];
    qsizetype n = std::min<qsizetype>(run(i, to, c), 2);
    if (c == QLatin1Char('~') && n != 2) return std::nullopt;
    // Underscores inside a word (snake_case) are literal.
    if (c == QLatin1Char('_') && i > 0 && s_[i - 1].isLetterOrNumber()) return std::nullopt;
    if (i + n >= to || s_[i + n].isSpace()) return std::nullopt;
    const QString delimiter(n, c);
    for (qsizetype j = i + n + 1; j + n <= to; ++j) {
      if (s_[j] == QLatin1Char('\\')) {
        ++j;
        continue;
      }
      if (s_.mid(j, n) != delimiter || s_[j - 1].isSpace()) continue;
      if (j + n < to && s_[j + n] == c) continue;  // part of a longer run
      if (c == QLatin1Char('_') && j + n < to && s_[j + n].isLetterOrNumber()) continue;
      const char* tag = c == QLatin1Char('~') ? "s" : (n == 2 ? "b" : "i");
      out += QStringLiteral("<%1>").arg(QLatin1String(tag)) + render(i + n, j) +
             QStringLiteral("</%1>").arg(QLatin1String(tag));
      return j + n;
    }
    return std::nullopt;
  }

  const QString& s_;
};

}  // namespace

std::vector<Block> parseBlocks(const QString& markdown) {
  BlockParser parser;
  for (const QString& line : markdown.split(QLatin1Char('\n'))) parser.take(line);
  if (parser.code) parser.closeCode();
  parser.flush();
  return std::move(parser.blocks);
}

QString inlineRichText(const QString& text) {
  const InlineRenderer renderer(text);
  return QLatin1String("<span style=\"white-space:pre-wrap\">") + renderer.render(0, text.size()) +
         QLatin1String("</span>");
}

bool isSafeLink(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !parsed.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

}  // namespace Markdown
