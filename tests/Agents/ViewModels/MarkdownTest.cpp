// The Markdown view's block parser and its inline styling, which must never let markup of the
// input through.

#include <gtest/gtest.h>

#include <algorithm>

#include <QRegularExpression>

#include "Agents/ViewModels/Markdown.h"
#include "Agents/ViewModels/MarkdownDocument.h"
#include "Harness/QStringPrinters.h"

using Markdown::Block;
using BlockKind = Markdown::Block::Kind;

namespace Markdown {
void PrintTo(const Block& b, std::ostream* os) {
  *os << "{kind " << int(b.kind) << ", \"" << b.text.toStdString() << "\", level " << b.level
      << ", indent " << b.indent << ", marker \"" << b.marker.toStdString() << "\"}";
}
}  // namespace Markdown

namespace {

Block block(BlockKind kind, QString text = {}, int level = 0, int indent = 0, QString marker = {}) {
  Block b;
  b.kind = kind;
  b.text = std::move(text);
  b.level = level;
  b.indent = indent;
  b.marker = std::move(marker);
  return b;
}

Block bullet(QString text, QString marker = QStringLiteral("•"), int indent = 0) {
  return block(BlockKind::bullet, std::move(text), 0, indent, std::move(marker));
}

struct BlockCase {
  const char* label;
  const char* markdown;
  std::vector<Block> blocks;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.label; }

class BlockParserTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockParserTest, ParsesBlocks) {
  EXPECT_EQ(Markdown::parseBlocks(QString::fromUtf8(GetParam().markdown)), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BlockParserTest,
    ::testing::Values(
        BlockCase{"heading3", "### Word", {block(BlockKind::heading, "Word", 3)}},
        BlockCase{"heading_without_space", "#Word", {block(BlockKind::heading, "Word", 1)}},
        BlockCase{"lone_hash", "#", {block(BlockKind::heading, "", 1)}},
        BlockCase{"dashes_item", "- - -", {bullet("- -")}},
        BlockCase{"rule", "---", {block(BlockKind::rule)}},
        BlockCase{"star_rule", "***", {block(BlockKind::rule)}},
        BlockCase{
            "bold_is_paragraph", "**bold** text", {block(BlockKind::paragraph, "**bold** text")}},
        BlockCase{"numbered", "12. Step", {bullet("Step", "12.")}},
        BlockCase{"star_item", "* Item", {bullet("Item")}},
        BlockCase{"plus_item", "+ Item", {bullet("Item")}},
        BlockCase{
            "decimal_is_paragraph", "1.5 litres", {block(BlockKind::paragraph, "1.5 litres")}},
        BlockCase{"indent_three_spaces", "   - Nested", {bullet("Nested", "•", 1)}},
        BlockCase{"indent_tab", "\t- Tabbed", {bullet("Tabbed", "•", 0)}},
        BlockCase{"quote", "> Said", {block(BlockKind::quote, "Said")}},
        BlockCase{"quote_needs_space", ">Said", {block(BlockKind::paragraph, ">Said")}},
        BlockCase{"paragraphs",
                  "one\ntwo\n\nthree",
                  {block(BlockKind::paragraph, "one two"), block(BlockKind::paragraph, "three")}},
        BlockCase{"heading_ends_paragraph",
                  "text\n## Next",
                  {block(BlockKind::paragraph, "text"), block(BlockKind::heading, "Next", 2)}},
        BlockCase{"fence_keeps_lines",
                  "```swift\n  let x = 1\n# not a heading\n```\nafter",
                  {block(BlockKind::code, "  let x = 1\n# not a heading"),
                   block(BlockKind::paragraph, "after")}},
        BlockCase{"indented_fence", "  ```\ncode\n   ```", {block(BlockKind::code, "code")}},
        BlockCase{"unclosed_fence",
                  "intro\n```\na\nb",
                  {block(BlockKind::paragraph, "intro"), block(BlockKind::code, "a\nb")}},
        BlockCase{"fence_on_last_line", "```", {block(BlockKind::code, "")}},
        BlockCase{"trailing_newline", "text\n", {block(BlockKind::paragraph, "text")}},
        BlockCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.label); });

struct InlineCase {
  const char* label;
  const char* text;
  const char* html;  // between the wrapping span's tags
};

void PrintTo(const InlineCase& c, std::ostream* os) { *os << c.label; }

class InlineTest : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineTest, StylesEscapedText) {
  const QString html = Markdown::inlineRichText(QString::fromUtf8(GetParam().text));
  const QString prefix = QStringLiteral("<span style=\"white-space:pre-wrap\">");
  ASSERT_TRUE(html.startsWith(prefix) && html.endsWith(QStringLiteral("</span>")))
      << html.toStdString();
  EXPECT_EQ(html.mid(prefix.size(), html.size() - prefix.size() - 7),
            QString::fromUtf8(GetParam().html));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InlineTest,
    ::testing::Values(
        InlineCase{"plain", "plain words", "plain words"},
        InlineCase{"strong", "a **bold** b", "a <b>bold</b> b"},
        InlineCase{"strong_underscores", "__bold__", "<b>bold</b>"},
        InlineCase{"emphasis", "*it* and _it_", "<i>it</i> and <i>it</i>"},
        InlineCase{"nested", "**bold *it***", "<b>bold <i>it</i></b>"},
        InlineCase{"strike", "~~old~~", "<s>old</s>"},
        InlineCase{"snake_case", "snake_case_name", "snake_case_name"},
        InlineCase{"unclosed", "2 * 3 = 6 and **x", "2 * 3 = 6 and **x"},
        InlineCase{"code_escapes", "`<b>&</b>`", "<code>&lt;b&gt;&amp;&lt;/b&gt;</code>"},
        InlineCase{"code_keeps_stars", "`**x**`", "<code>**x**</code>"},
        InlineCase{"html_is_text", "<script>alert(1)</script>",
                   "&lt;script&gt;alert(1)&lt;/script&gt;"},
        InlineCase{"img_is_text", "<img src=x onerror=y>", "&lt;img src=x onerror=y&gt;"},
        InlineCase{"entity_is_text", "&amp; &lt;", "&amp;amp; &amp;lt;"},
        InlineCase{"https_link", "see [the docs](https://example.com/a?b=1&c=2)",
                   "see <a href=\"https://example.com/a?b=1&amp;c=2\">the docs</a>"},
        InlineCase{"mailto_link", "[mail](mailto:a@example.com)",
                   "<a href=\"mailto:a@example.com\">mail</a>"},
        InlineCase{"javascript_link", "[click](javascript:alert(1))", "click"},
        InlineCase{"file_link", "[secret](file:///etc/passwd)", "secret"},
        InlineCase{"quote_in_link", "[x](https://e.com/\"onmouseover=\"y)", "x"},
        InlineCase{"styled_link_text", "[**b** <i>](http://e.com)",
                   "<a href=\"http://e.com\"><b>b</b> &lt;i&gt;</a>"},
        InlineCase{"backslash_escape", "\\*not\\*", "*not*"},
        InlineCase{"unmatched_code_run", "``a` b", "``a` b"},
        InlineCase{"longer_code_run", "``a`b``", "<code>a`b</code>"},
        InlineCase{"many_unmatched", "*a *b _c [d (e", "*a *b _c [d (e"},
        InlineCase{"inner_bracket_opens_link", "[[a](https://e.com)",
                   "[<a href=\"https://e.com\">a</a>"},
        InlineCase{"link_in_emphasis", "*see [x](https://e.com/(a))*",
                   "<i>see <a href=\"https://e.com/(a)\">x</a></i>"},
        InlineCase{"closer_at_range_end", "**a *b***", "<b>a <i>b</i></b>"},
        InlineCase{"bold_in_emphasis", "*emph **strong** emph*", "<i>emph <b>strong</b> emph</i>"},
        InlineCase{"stray_star_before_bold", "*stray and **bold**", "*stray and <b>bold</b>"},
        InlineCase{"opening_pair_closes_nothing", "x*y **b** z", "x*y <b>b</b> z"},
        InlineCase{"triple_closes_both", "*a **b***", "<i>a <b>b</b></i>"},
        InlineCase{"quotes", "it's \"ok\"", "it&#39;s &quot;ok&quot;"}),
    [](const auto& info) { return std::string(info.param.label); });

// Whatever the input, the only tags in the output are the ones the styling makes.
TEST(InlineTest, NoInputMarkupSurvives) {
  const char* inputs[] = {"<a href='javascript:x'>x</a>",
                          "**<b>**",
                          "[<x>](https://e.com/<y>)",
                          "`a` <`b`>",
                          "<<script>>",
                          "[a](http://e.com \"title\")",
                          "~~<s>~~",
                          "_<i>_ \n <br>"};
  static const QRegularExpression tag(QStringLiteral("<(/?)([a-z]+)([^>]*)>"));
  for (const char* input : inputs) {
    const QString html = Markdown::inlineRichText(QString::fromUtf8(input));
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
      const auto match = it.next();
      const QString name = match.captured(2);
      EXPECT_TRUE(QStringList({"span", "b", "i", "s", "code", "a", "br"}).contains(name))
          << input << " → " << html.toStdString();
      if (name == QLatin1String("a") && match.captured(1).isEmpty()) {
        EXPECT_TRUE(match.captured(3).startsWith(QStringLiteral(" href=\"http")))
            << html.toStdString();
      }
    }
  }
}

// Nesting that would take the renderer's recursion through the stack ends in plain text, and
// thousands of openings that never close stay literal.
TEST(InlineTest, HostileNestingEndsInPlainText) {
  const QString nested =
      QString(20000, QLatin1Char('[')) + "x" + QStringLiteral("](h)").repeated(20000);
  const QString html = Markdown::inlineRichText(nested);
  EXPECT_TRUE(html.contains(QStringLiteral("[[[x](h)](h)")));
  EXPECT_FALSE(html.contains(QStringLiteral("<a")));

  const QString brackets(300000, QLatin1Char('['));
  EXPECT_EQ(Markdown::inlineRichText(brackets).count(QLatin1Char('[')), 300000);
}

TEST(InlineTest, LinksTakeTheGivenColour) {
  EXPECT_TRUE(Markdown::inlineRichText(QStringLiteral("[a](https://e.com)"),
                                       QStringLiteral("#73adff"))
                  .contains(QStringLiteral("<a href=\"https://e.com\" style=\"color:#73adff\">a</a>")));
}

// A plan longer than a card shows is cut at a line break, with an ellipsis after it; past the
// first blocks the text is one plain block, however many blocks it would make.
TEST(MarkdownDocumentTest, CutsLongTextsForDisplay) {
  constexpr int kMax = int(MarkdownDocument::kMaxBlocks);
  QString steps;
  while (steps.size() < 3 * MarkdownDocument::kDisplayLimit) steps += QStringLiteral("- step\n");
  QString headings;
  for (int i = 0; i < 100'000; ++i) headings += QStringLiteral("#\n");
  QString fewHeadings;
  for (int i = 0; i < kMax; ++i) fewHeadings += QStringLiteral("# h\n");
  QString deepList;
  for (int level = 0; deepList.size() < 3 * MarkdownDocument::kDisplayLimit; ++level) {
    deepList += QString(2 * level, QLatin1Char(' ')) + QStringLiteral("- x\n");
  }
  struct Case {
    const char* label;
    QString markdown;
    const char* kind;  // of the blocks laid out
    bool plainRest;
    bool ellipsis;
  };
  for (const Case& c : {Case{"many steps", steps, "bullet", true, true},
                        Case{"empty headings", headings, "heading", true, true},
                        Case{"as many headings as laid out", fewHeadings, "heading", false, false},
                        Case{"deep list", deepList, "bullet", false, true}}) {
    SCOPED_TRACE(c.label);
    const QVariantList blocks = MarkdownDocument::blocksFor(c.markdown);
    ASSERT_FALSE(blocks.isEmpty());
    const QVariantMap last = blocks.last().toMap();
    EXPECT_LE(blocks.size(), kMax + 1);
    const int laidOut = int(blocks.size()) - (c.plainRest || c.ellipsis ? 1 : 0);
    for (int i = 0; i < laidOut; ++i) {
      const QVariantMap map = blocks[i].toMap();
      EXPECT_EQ(map["kind"], c.kind);
      EXPECT_LE(map["indent"].toInt(), MarkdownDocument::kMaxIndent);
    }
    EXPECT_EQ(last["kind"], c.plainRest ? "plain" : c.ellipsis ? "paragraph" : c.kind);
    EXPECT_EQ(last["html"].toString().contains(QStringLiteral("\u2026")), c.ellipsis);
    if (c.plainRest) {
      // The text itself from the first block not made on (each is one line here) to the cut.
      qsizetype from = 0;
      for (int i = 0; i < kMax; ++i) from = c.markdown.indexOf(QLatin1Char('\n'), from) + 1;
      const qsizetype cut = c.markdown.lastIndexOf(QLatin1Char('\n'), MarkdownDocument::kDisplayLimit);
      EXPECT_EQ(last["html"].toString(),
                c.markdown.mid(from, cut - from) + QStringLiteral("\n\u2026"));
    }
  }
}

// Where the blocks stop, the rest starts at the first line of the first block not made: a
// paragraph or code block under way is left out whole, and a line that ends a paragraph and
// makes a block of its own leaves that block out.
TEST(MarkdownTest, ParsesAtMostTheBlocksAsked) {
  struct Case {
    const char* markdown;
    size_t maxBlocks;
    int blocks;
    const char* rest;
  };
  for (const Case& c : {Case{"# a\n# b\n# c", 2, 2, "# c"},
                        Case{"# a\n# b", 2, 2, ""},
                        Case{"# a\npara\ngraph\n\n# b", 1, 1, "para\ngraph\n\n# b"},
                        Case{"para\n# b\n# c", 1, 1, "# b\n# c"},
                        Case{"# a\n```\ncode\n```\n# b", 1, 1, "```\ncode\n```\n# b"},
                        Case{"# a\ntrailing\nparagraph", 1, 1, "trailing\nparagraph"},
                        Case{"one\n\ntwo", 5, 2, ""}}) {
    SCOPED_TRACE(c.markdown);
    QString rest = QStringLiteral("unset");
    const auto blocks = Markdown::parseBlocks(QString::fromUtf8(c.markdown), c.maxBlocks, &rest);
    EXPECT_EQ(int(blocks.size()), c.blocks);
    EXPECT_EQ(rest, QString::fromUtf8(c.rest));
    const auto all = Markdown::parseBlocks(QString::fromUtf8(c.markdown));
    ASSERT_GE(int(all.size()), c.blocks);
    EXPECT_EQ(blocks, std::vector<Block>(all.begin(), all.begin() + c.blocks));
  }
}

// The first screen of a long block: its html up to a space past the given length, cut
// outside any tag or entity, with the tags open there closed, so that it lays out as the
// whole block's first lines.
TEST(MarkdownDocumentTest, StartsLongBlocksWithWellFormedFirstScreens) {
  QString words;
  while (words.size() < 400) words += QStringLiteral("a&b <c> ");
  words = words.trimmed();  // so that a closing "**" right after it closes
  struct Case {
    QString markdown;
    QString closing;  // what follows the cut
    std::vector<qsizetype> lengths;
  };
  const std::vector<qsizetype> inWords = {100, 101, 102, 103, 104, 105};
  const std::vector<Case> cases = {
      {words, QStringLiteral("</span>"), inWords},
      {QStringLiteral("**") + words + QStringLiteral("**"), QStringLiteral("</b></span>"), inWords},
      {QStringLiteral("pre **bold _") + words + QStringLiteral("_ b** post"),
       QStringLiteral("</i></b></span>"), inWords},
      // 36 falls inside the anchor's opening tag, which has a space of its own.
      {QStringLiteral("[") + words + QStringLiteral("](https://e.org/a)"),
       QStringLiteral("</a></span>"), {36, 100, 103}},
  };
  for (const Case& c : cases) {
    const QString html = Markdown::inlineRichText(c.markdown);
    for (qsizetype length : c.lengths) {
      const QString start = MarkdownDocument::htmlStart(html, length);
      SCOPED_TRACE(start.toStdString());
      ASSERT_TRUE(start.endsWith(c.closing));
      const QString cut = start.left(start.size() - c.closing.size());
      EXPECT_TRUE(html.startsWith(cut));
      EXPECT_GE(cut.size(), length);
      EXPECT_EQ(html[cut.size()], QLatin1Char(' '));
      const qsizetype entity = cut.lastIndexOf(QLatin1Char('&'));
      if (entity >= 0) { EXPECT_GT(cut.indexOf(QLatin1Char(';'), entity), entity); }
    }
  }
  // No space past the length: the whole text.
  const QString html = Markdown::inlineRichText(QStringLiteral("short **text**"));
  EXPECT_EQ(MarkdownDocument::htmlStart(html, html.size() - 3), html);

  // The blocks say where each begins, and only a long one has a first screen of its own.
  const QVariantList blocks = MarkdownDocument::blocksFor(
      QStringLiteral("# Plan\n") + QString(3 * MarkdownDocument::kFirstScreen, QLatin1Char('x')) +
      QStringLiteral(" y\n\n") + words);
  ASSERT_EQ(blocks.size(), 3);
  qsizetype offset = 0;
  for (const QVariant& block : blocks) {
    const QVariantMap map = block.toMap();
    EXPECT_EQ(map["offset"].toInt(), offset);
    offset += std::max(map["html"].toString().size(), MarkdownDocument::kBlockCost);
  }
  EXPECT_FALSE(blocks[0].toMap().contains("htmlStart"));
  EXPECT_FALSE(blocks[2].toMap().contains("htmlStart"));
  const QString start = blocks[1].toMap()["htmlStart"].toString();
  EXPECT_LT(start.size(), blocks[1].toMap()["html"].toString().size());
  EXPECT_TRUE(start.endsWith(QStringLiteral("</span>")));
}

// Blocks that hold little or nothing still cost a text item each: a first screen holds no
// more of them than of blocks a line long, however many the plan has.
TEST(MarkdownDocumentTest, AFirstScreenHoldsFewBlocksHoweverSmallTheyAre) {
  const int lineLong = int(MarkdownDocument::kFirstScreen / MarkdownDocument::kBlockCost);
  const std::pair<QString, int> cases[] = {
      {QStringLiteral("#\n").repeated(100'000), lineLong},
      {QStringLiteral("- \n").repeated(5'000), lineLong},
      {QStringLiteral("a\n\n").repeated(5'000), lineLong},
      // Long blocks fill it with fewer.
      {(QString(4'000, QLatin1Char('x')) + QStringLiteral("\n\n")).repeated(3), 1},
  };
  for (const auto& [markdown, most] : cases) {
    SCOPED_TRACE(markdown.left(8).toStdString());
    int first = 0;
    for (const QVariant& block : MarkdownDocument::blocksFor(markdown)) {
      if (block.toMap()["offset"].toInt() < MarkdownDocument::kFirstScreen) ++first;
    }
    EXPECT_GE(first, 1);
    EXPECT_LE(first, most);
  }
}

TEST(MarkdownDocumentTest, DescribesBlocksForTheView) {
  MarkdownDocument doc;
  doc.setMarkdown(QStringLiteral("# Plan\n1. **Do** <it>\n```\n<raw> & \n```"));
  ASSERT_EQ(doc.blocks().size(), 3);
  const QVariantMap heading = doc.blocks()[0].toMap();
  EXPECT_EQ(heading["kind"], "heading");
  EXPECT_EQ(heading["fontSize"].toDouble(), 15.0);
  EXPECT_EQ(heading["topInset"].toInt(), 4);
  const QVariantMap item = doc.blocks()[1].toMap();
  EXPECT_EQ(item["marker"], "1.");
  EXPECT_TRUE(item["html"].toString().contains("<b>Do</b> &lt;it&gt;"));
  const QVariantMap code = doc.blocks()[2].toMap();
  EXPECT_EQ(code["kind"], "code");
  EXPECT_TRUE(code["html"].toString().contains("&lt;raw&gt; &amp; "))
      << code["html"].toString().toStdString();
  EXPECT_FALSE(doc.openLink(QStringLiteral("javascript:alert(1)")));
  EXPECT_FALSE(doc.openLink(QStringLiteral("file:///etc/passwd")));
}

}  // namespace
