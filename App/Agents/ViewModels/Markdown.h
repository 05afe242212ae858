#pragma once

#include <QString>
#include <vector>

// The small Markdown dialect in which agents write their plans: a line-based block parser
// (headings, list items, fenced code, quotes, rules, paragraphs) and inline styling (strong,
// emphasis, strike-through, code spans, links). Pure functions; any thread.
namespace Markdown {

// One visual block, in the order of the text.
struct Block {
  enum class Kind { heading, bullet, code, quote, paragraph, rule };

  Kind kind = Kind::paragraph;
  QString text;    // heading, bullet, quote and paragraph text; the code block's lines
  int level = 0;   // heading: the number of leading "#" (1 or more)
  int indent = 0;  // bullet: leading spaces of the line / 2
  QString marker;  // bullet: "•", or the item's number with its period ("3.")

  bool operator==(const Block&) const = default;
};

// The blocks of `markdown`. Never fails: a line that fits no rule is paragraph text, and a
// fence that is never closed takes the rest of the text as code.
std::vector<Block> parseBlocks(const QString& markdown);

// `text` with its inline Markdown turned into rich text for a Qt text item. Every character
// of the input is escaped, so no markup of the input ever reaches the result: the only tags
// are the ones made here (b, i, s, code, a, br inside one pre-wrap span). A link becomes an
// anchor only for http, https and mailto addresses; any other link shows its text alone.
// `linkColor`, a CSS colour such as "#6aa8ff", colours the anchors when not empty. Linear in
// the length of `text`; nesting too deep to draw is shown as plain text.
QString inlineRichText(const QString& text, const QString& linkColor = {});

// Whether a link target may be opened: an http, https or mailto address.
bool isSafeLink(const QString& url);

}  // namespace Markdown
