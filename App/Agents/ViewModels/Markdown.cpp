#include "Agents/ViewModels/Markdown.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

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

// Nesting deeper than this (emphasis in a link in emphasis ...) shows the rest as plain text,
// so that no text can drive the renderer's recursion through the stack.
constexpr int kMaxNesting = 24;

constexpr qsizetype kNone = -1;

// Inline Markdown over the raw text; every character that is not markup is escaped on output.
// Where each opening delimiter closes is looked up in tables made in one pass over the text,
// so the whole rendering is linear in the text's length however many delimiters stay open.
class InlineRenderer {
 public:
  InlineRenderer(const QString& text, const QString& linkColor)
      : s_(text), size_(text.size()), linkColor_(linkColor) {
    indexEscapes();
    indexRuns();
    indexPairs();
    indexCodeRuns();
    for (int k = 0; k < kDelimiterKinds; ++k) indexClosers(k);
  }

  void render(qsizetype from, qsizetype to, int depth, QString& out) const {
    if (depth > kMaxNesting) {
      for (qsizetype i = from; i < to; ++i) appendEscaped(out, s_[i]);
      return;
    }
    qsizetype i = from;
    while (i < to) {
      const QChar c = s_[i];
      if (c == QLatin1Char('\\') && i + 1 < to && s_[i + 1].isPunct()) {
        appendEscaped(out, s_[i + 1]);
        i += 2;
        continue;
      }
      if (c == QLatin1Char('`')) {
        i = codeSpan(i, to, out);
        continue;
      }
      if (c == QLatin1Char('[')) {
        if (const qsizetype next = link(i, to, depth, out); next != kNone) {
          i = next;
          continue;
        }
      }
      if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
        if (const qsizetype next = emphasis(i, to, depth, out); next != kNone) {
          i = next;
          continue;
        }
      }
      appendEscaped(out, c);
      ++i;
    }
  }

 private:
  // Delimiter kinds: "*", "**", "_", "__", "~~".
  static constexpr int kDelimiterKinds = 5;
  static QChar delimiterChar(int kind) {
    return QLatin1Char(kind < 2 ? '*' : kind < 4 ? '_' : '~');
  }
  static int delimiterLength(int kind) { return kind == 0 || kind == 2 ? 1 : 2; }
  static int kindOf(QChar c, qsizetype n) {
    if (c == QLatin1Char('*')) return n == 1 ? 0 : 1;
    if (c == QLatin1Char('_')) return n == 1 ? 2 : 3;
    return 4;
  }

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

  void appendEscaped(QString& out, qsizetype from, qsizetype to) const {
    for (qsizetype i = from; i < to; ++i) appendEscaped(out, s_[i]);
  }

  // A character is escaped when an odd run of backslashes stands right before it.
  void indexEscapes() {
    escaped_.assign(size_, false);
    for (qsizetype i = 1; i < size_; ++i)
      escaped_[i] = s_[i - 1] == QLatin1Char('\\') && !escaped_[i - 1];
  }

  // Where the run of one repeated character that each character belongs to starts.
  void indexRuns() {
    runStart_.assign(size_, 0);
    for (qsizetype i = 1; i < size_; ++i)
      runStart_[i] = s_[i] == s_[i - 1] ? runStart_[i - 1] : i;
  }

  // The bracket that closes each "[" and the parenthesis that closes each "(", found with one
  // stack each; what lies between a pair is balanced, as a scan from the opening one finds.
  void indexPairs() {
    bracketClose_.assign(size_, kNone);
    parenClose_.assign(size_, kNone);
    std::vector<qsizetype> brackets;
    std::vector<qsizetype> parens;
    for (qsizetype i = 0; i < size_; ++i) {
      const QChar c = s_[i];
      if (c == QLatin1Char('(')) parens.push_back(i);
      if (c == QLatin1Char(')') && !parens.empty()) {
        parenClose_[parens.back()] = i;
        parens.pop_back();
      }
      if (escaped_[i]) continue;
      if (c == QLatin1Char('[')) brackets.push_back(i);
      if (c == QLatin1Char(']') && !brackets.empty()) {
        bracketClose_[brackets.back()] = i;
        brackets.pop_back();
      }
    }
  }

  // For the first backquote of each run, the start of the next run of the same length. An
  // escaped backquote is literal and starts no run.
  void indexCodeRuns() {
    nextSameRun_.assign(size_, kNone);
    std::vector<std::pair<qsizetype, qsizetype>> runs;  // start, length
    for (qsizetype i = 0; i < size_;) {
      if (s_[i] != QLatin1Char('`') || escaped_[i]) {
        ++i;
        continue;
      }
      const qsizetype n = run(i, size_, QLatin1Char('`'));
      runs.emplace_back(i, n);
      i += n;
    }
    std::unordered_map<qsizetype, qsizetype> laterRunOfLength;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      const auto later = laterRunOfLength.find(it->second);
      if (later != laterRunOfLength.end()) nextSameRun_[it->first] = later->second;
      laterRunOfLength[it->second] = it->first;
    }
  }

  qsizetype run(qsizetype i, qsizetype to, QChar c) const {
    qsizetype n = 0;
    while (i + n < to && s_[i + n] == c) ++n;
    return n;
  }

  // `code`: a run of n backquotes up to the next run of exactly n; with none, the run is
  // literal. Returns where rendering goes on.
  qsizetype codeSpan(qsizetype i, qsizetype to, QString& out) const {
    const qsizetype n = run(i, to, QLatin1Char('`'));
    const qsizetype close = nextSameRun_[i];
    if (close == kNone || close + n > to) {
      appendEscaped(out, i, i + n);
      return i + n;
    }
    out += QLatin1String("<code>");
    appendEscaped(out, i + n, close);
    out += QLatin1String("</code>");
    return close + n;
  }

  // [text](target): an anchor for a safe target, else the text alone.
  qsizetype link(qsizetype i, qsizetype to, int depth, QString& out) const {
    const qsizetype close = bracketClose_[i];
    if (close == kNone || close + 1 >= to || s_[close + 1] != QLatin1Char('(')) return kNone;
    // The target ends at the parenthesis that balances the opening one.
    const qsizetype end = parenClose_[close + 1];
    if (end == kNone || end >= to) return kNone;
    const QString target = s_.mid(close + 2, end - close - 2).trimmed();
    const bool safe = isSafeLink(target);
    if (safe) {
      out += QLatin1String("<a href=\"");
      for (QChar c : target) appendEscaped(out, c);
      out += QLatin1Char('"');
      if (!linkColor_.isEmpty()) {
        out += QLatin1String(" style=\"color:");
        for (QChar c : linkColor_) appendEscaped(out, c);
        out += QLatin1Char('"');
      }
      out += QLatin1Char('>');
    }
    render(i + 1, close, depth + 1, out);
    if (safe) out += QLatin1String("</a>");
    return end + 1;
  }

  // Whether the delimiter of `kind` may close at j, leaving aside what follows it: the run is
  // there, unescaped, and the whole run of that character it belongs to comes right after a
  // character that is not white space (so "a **b" has no closer, not even its second star).
  bool closerAt(int kind, qsizetype j) const {
    const QChar c = delimiterChar(kind);
    const int n = delimiterLength(kind);
    if (j < 1 || j + n > size_ || escaped_[j]) return false;
    for (int k = 0; k < n; ++k)
      if (s_[j + k] != c) return false;
    const qsizetype start = runStart_[j];
    return start >= 1 && !s_[start - 1].isSpace();
  }

  // A run of exactly two closes the double delimiter: a single one never takes its second
  // character, or "*a **b**" would close the "*" inside the bold.
  bool isTailOfPair(int kind, qsizetype j) const {
    return delimiterLength(kind) == 1 && j + 1 - runStart_[j] == 2 &&
           (j + 1 == size_ || s_[j + 1] != s_[j]);
  }

  // Whether the character after a closer at j lets it close: not the same delimiter (a longer
  // run), and for underscores not a letter or digit (snake_case).
  bool followsCloser(int kind, qsizetype after) const {
    const QChar c = delimiterChar(kind);
    if (s_[after] == c) return false;
    return c != QLatin1Char('_') || !s_[after].isLetterOrNumber();
  }

  // nextCloser_[kind][j]: the first closer at or after j that closes whatever follows it. A
  // closer that the next character spoils still closes where the range ends right after it;
  // emphasis() looks at that one place itself.
  void indexClosers(int kind) {
    std::vector<qsizetype>& next = nextCloser_[kind];
    next.assign(size_ + 1, kNone);
    const int n = delimiterLength(kind);
    for (qsizetype j = size_ - 1; j >= 0; --j) {
      const bool closes = closerAt(kind, j) && (j + n == size_ || followsCloser(kind, j + n)) &&
                          !isTailOfPair(kind, j);
      next[j] = closes ? j : next[j + 1];
    }
  }

  // **strong**, __strong__, *emphasis*, _emphasis_, ~~strike~~: the same delimiter run
  // closes; an opening delimiter must be followed, and a closing one preceded, by a
  // character that is not white space.
  qsizetype emphasis(qsizetype i, qsizetype to, int depth, QString& out) const {
    const QChar c = s_[i];
    const qsizetype n = std::min<qsizetype>(run(i, to, c), 2);
    if (c == QLatin1Char('~') && n != 2) return kNone;
    // Underscores inside a word (snake_case) are literal.
    if (c == QLatin1Char('_') && i > 0 && s_[i - 1].isLetterOrNumber()) return kNone;
    if (i + n >= to || s_[i + n].isSpace()) return kNone;
    const int kind = kindOf(c, n);
    const qsizetype from = i + n + 1;
    qsizetype close = nextCloser_[kind][from];
    if (close != kNone && close + n > to) close = kNone;
    if (close == kNone && to - n >= from && closerAt(kind, to - n) && !isTailOfPair(kind, to - n))
      close = to - n;
    if (close == kNone) return kNone;
    const QLatin1String tag(c == QLatin1Char('~') ? "s" : (n == 2 ? "b" : "i"));
    out += QLatin1Char('<') + tag + QLatin1Char('>');
    render(i + n, close, depth + 1, out);
    out += QLatin1String("</") + tag + QLatin1Char('>');
    return close + n;
  }

  const QString& s_;
  const qsizetype size_;
  const QString linkColor_;
  // Made once in the constructor.
  std::vector<bool> escaped_;
  std::vector<qsizetype> runStart_;
  std::vector<qsizetype> bracketClose_;
  std::vector<qsizetype> parenClose_;
  std::vector<qsizetype> nextSameRun_;
  std::array<std::vector<qsizetype>, kDelimiterKinds> nextCloser_;
};

}  // namespace

std::vector<Block> parseBlocks(const QString& markdown) {
  BlockParser parser;
  qsizetype start = 0;
  for (bool last = false; !last;) {
    qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
    last = end < 0;
    if (last) end = markdown.size();
    parser.take(markdown.mid(start, end - start));
    start = end + 1;
  }
  if (parser.code) parser.closeCode();
  parser.flush();
  return std::move(parser.blocks);
}

QString inlineRichText(const QString& text, const QString& linkColor) {
  const InlineRenderer renderer(text, linkColor);
  QString out = QLatin1String("<span style=\"white-space:pre-wrap\">");
  out.reserve(text.size() + text.size() / 4 + 64);
  renderer.render(0, text.size(), 0, out);
  out += QLatin1String("</span>");
  return out;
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
