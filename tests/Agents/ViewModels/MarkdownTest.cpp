// The Markdown view's block parser and its inline styling, which must never let markup of the
// input through.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>

#include "Agents/ViewModels/Markdown.h"
#include "Agents/ViewModels/MarkdownDocument.h"
#include "Harness/QStringPrinters.h"

using Markdown::Block;
using BlockKind = Markdown::Block::Kind;

namespace Markdown {
// It has to stand in Block's own namespace, or GoogleTest's lookup by argument would not find it.
// The kind is printed as its enumerator's number.
void PrintTo(const Block& b, std::ostream* os) {
  *os << "{kind " << int(b.kind) << ", \"" << b.text.toStdString() << "\", level " << b.level
      << ", indent " << b.indent << ", marker \"" << b.marker.toStdString() << "\"}";
}
}  // namespace Markdown

namespace {

// Builds an expected block; what a case leaves out stays zero or empty, so a rule needs its kind
// alone and a heading its text and level.
Block block(BlockKind kind, QString text = {}, int level = 0, int indent = 0, QString marker = {}) {
  Block b;
  b.kind = kind;
  b.text = std::move(text);
  b.level = level;
  b.indent = indent;
  b.marker = std::move(marker);
  return b;
}

// Numbered items are bullets as well, with their number as the marker: "12. Step" is expected as
// bullet("Step", "12.").
Block bullet(QString text, QString marker = QStringLiteral("•"), int indent = 0) {
  return block(BlockKind::bullet, std::move(text), 0, indent, std::move(marker));
}

struct BlockCase {
  const char* label;
  const char* markdown;
  std::vector<Block> blocks;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.label; }

// The parameter is a whole input with its full list of blocks, so a block too many or too few
// fails as well as a wrong one.
class BlockParserTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockParserTest, ParsesBlocks) {
  EXPECT_EQ(Markdown::parseBlocks(QString::fromUtf8(GetParam().markdown)), GetParam().blocks);
}

// The rules here are looser or stricter than common Markdown in places. A heading needs no space
// after its hashes, but a quote needs one after ">", and "- - -" is a list item, not a rule. Three
// leading spaces give indent 1, a tab gives 0. Lines of a paragraph are joined by a space until a
// blank line or another kind of block. A fence drops its language word, keeps its lines as they
// are, may be closed by an indented fence, and runs to the end of the input when it is not closed.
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

// `html` leaves out the outer span, which the test checks and strips by itself.
struct InlineCase {
  const char* label;
  const char* text;
  const char* html;  // between the wrapping span's tags
};

void PrintTo(const InlineCase& c, std::ostream* os) { *os << c.label; }

// The plain TEST cases further down share this name but not the class: TEST builds on GoogleTest's
// own Test, so they have no parameter.
class InlineTest : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineTest, StylesEscapedText) {
  const QString html = Markdown::inlineRichText(QString::fromUtf8(GetParam().text));
  // pre-wrap makes the view keep runs of spaces and line breaks that rich text would otherwise
  // collapse.
  const QString prefix = QStringLiteral("<span style=\"white-space:pre-wrap\">");
  ASSERT_TRUE(html.startsWith(prefix) && html.endsWith(QStringLiteral("</span>")))
      << html.toStdString();
  // 7 is the length of "</span>". The assertion above has to hold first, or the part cut out here
  // would be meaningless.
  EXPECT_EQ(html.mid(prefix.size(), html.size() - prefix.size() - 7),
            QString::fromUtf8(GetParam().html));
}

// Text is escaped even when it already looks like an entity: "&amp;" becomes "&amp;amp;" and so
// shows as typed. Markers without a partner stay literal, as do underscores inside a word. Within
// code, stars are plain text, and a code run closes at a run of the same length, so "``a`b``"
// holds a backtick. A link with a refused scheme or a quote in its address leaves its text alone.
// Brackets in an address are paired, which is why "javascript:alert(1)" leaves no stray ")"
// behind. Three stars can close two styles at once, the inner one first.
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
  // The groups are the slash of a closing tag, the tag's name and its attributes with the space
  // before them.
  static const QRegularExpression tag(QStringLiteral("<(/?)([a-z]+)([^>]*)>"));
  for (const char* input : inputs) {
    const QString html = Markdown::inlineRichText(QString::fromUtf8(input));
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
      const auto match = it.next();
      const QString name = match.captured(2);
      EXPECT_TRUE(QStringList({"span", "b", "i", "s", "code", "a", "br"}).contains(name))
          << input << " → " << html.toStdString();
      // A closing tag has no attributes to check. For an opening one the address must follow at
      // once, and the prefix "http" covers both http and https.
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
  // The text has 20,000 links, one inside the other, with "x" in the middle.
  const QString nested =
      QString(20000, QLatin1Char('[')) + "x" + QStringLiteral("](h)").repeated(20000);
  const QString html = Markdown::inlineRichText(nested);
  // This is the innermost part: brackets and addresses come out as typed, which shows that the
  // nesting was given up there and not merely that the links were dropped.
  EXPECT_TRUE(html.contains(QStringLiteral("[[[x](h)](h)")));
  EXPECT_FALSE(html.contains(QStringLiteral("<a")));

  // A search to the end of the text from each bracket would come to about 45,000,000,000 steps, so
  // this also needs a parser that does not repeat such searches.
  const QString brackets(300000, QLatin1Char('['));
  EXPECT_EQ(Markdown::inlineRichText(brackets).count(QLatin1Char('[')), 300000);
}

// The colour is an optional second argument that adds a style attribute to the anchor; the cases
// above leave it out and expect the address alone.
TEST(InlineTest, LinksTakeTheGivenColour) {
  EXPECT_TRUE(Markdown::inlineRichText(QStringLiteral("[a](https://e.com)"),
                                       QStringLiteral("#73adff"))
                  .contains(QStringLiteral("<a href=\"https://e.com\" style=\"color:#73adff\">a</a>")));
}

// Rows are the blocks in document order, counted from 0.
QVariant roleOf(const MarkdownDocument& doc, int row, MarkdownDocument::Roles role) {
  return doc.data(doc.index(row), role);
}

// Every block within the cut is drawn as Markdown, however many there are; a plan longer than
// a card shows is cut at a line break, with an ellipsis paragraph after it.
TEST(MarkdownDocumentTest, MakesEveryBlockWithinTheCut) {
  // These 231 lines come to 4,512 characters, which is within the display limit, so nothing may be
  // cut.
  QString items;
  for (int i = 1; i <= 231; ++i) items += QStringLiteral("- item %1 **done**\n").arg(i);
  QString steps;
  while (steps.size() < 3 * MarkdownDocument::kDisplayLimit) steps += QStringLiteral("- step\n");
  // Two characters make a block here, which gives the largest number of rows for the length of the
  // text.
  const QString headings = QStringLiteral("#\n").repeated(100'000);
  QString deepList;
  // The item at level n has 2n spaces before it, so the nesting in the text grows far past what
  // the model may report; the loop below checks that IndentRole stops at kMaxIndent.
  for (int level = 0; deepList.size() < 3 * MarkdownDocument::kDisplayLimit; ++level) {
    deepList += QString(2 * level, QLatin1Char(' ')) + QStringLiteral("- x\n");
  }
  struct Case {
    const char* label;
    QString markdown;
    const char* kind;  // of every block but the ellipsis
    bool ellipsis;
  };
  for (const Case& c : {Case{"231 items", items, "bullet", false},
                        Case{"many steps", steps, "bullet", true},
                        Case{"empty headings", headings, "heading", true},
                        Case{"deep list", deepList, "bullet", true}}) {
    SCOPED_TRACE(c.label);
    MarkdownDocument doc;
    // Attached before setMarkdown, so that it watches the model's signals and row counts while the
    // blocks are put in.
    QAbstractItemModelTester tester(&doc, QAbstractItemModelTester::FailureReportingMode::Warning);
    doc.setMarkdown(c.markdown);
    // The cut is at the last line break at or before the limit. With a limit of 20, "- step" lines
    // have breaks at 6, 13 and 20, so the cut would be at 20.
    const qsizetype shown =
        c.ellipsis ? c.markdown.lastIndexOf(QLatin1Char('\n'), MarkdownDocument::kDisplayLimit)
                   : c.markdown.size();
    // The line break at the cut is not part of the kept text, so the last kept line is added by
    // hand: in that example 2 breaks plus 1 make 3 lines, and the ellipsis makes 4 rows. An uncut
    // text ends in a line break, so its breaks are its lines.
    const int lines = int(c.markdown.left(shown).count(QLatin1Char('\n'))) + (c.ellipsis ? 1 : 0);
    ASSERT_EQ(doc.rowCount(), lines + (c.ellipsis ? 1 : 0));
    // The ellipsis row is a paragraph and would fail the check of the kind.
    const int made = c.ellipsis ? doc.rowCount() - 1 : doc.rowCount();
    for (int row = 0; row < made; ++row) {
      ASSERT_EQ(roleOf(doc, row, MarkdownDocument::KindRole), c.kind) << row;
      EXPECT_LE(roleOf(doc, row, MarkdownDocument::IndentRole).toInt(),
                MarkdownDocument::kMaxIndent);
    }
    const int last = doc.rowCount() - 1;
    EXPECT_EQ(roleOf(doc, last, MarkdownDocument::HtmlRole).toString().contains(u'\u2026'),
              c.ellipsis);
  }

  // The last items are Markdown like the first: a list item with its bold text.
  MarkdownDocument doc;
  doc.setMarkdown(items);
  // Row 219 is item 220.
  EXPECT_EQ(roleOf(doc, 219, MarkdownDocument::MarkerRole), QStringLiteral("•"));
  const QString item220 = roleOf(doc, 219, MarkdownDocument::HtmlRole).toString();
  EXPECT_TRUE(item220.contains(QStringLiteral("item 220 <b>done</b>"))) << item220.toStdString();
}

// The first screen of a long block: its html up to a space past the given length, cut
// outside any tag or entity, with the tags open there closed, so that it lays out as the
// whole block's first lines.
TEST(MarkdownDocumentTest, StartsLongBlocksWithWellFormedFirstScreens) {
  // Each repeat has an ampersand and angle brackets, which the html turns into entities, so there
  // are many places where a careless cut would split one.
  QString words;
  while (words.size() < 400) words += QStringLiteral("a&b <c> ");
  words = words.trimmed();  // so that a closing "**" right after it closes
  struct Case {
    QString markdown;
    QString closing;  // what follows the cut
    std::vector<qsizetype> lengths;
  };
  // In the plain case the span's tag takes 35 characters and each repeat 18, so characters 97 to
  // 105 are "&lt;c&gt;". The six lengths fall inside that stretch, and the next space is at 106.
  const std::vector<qsizetype> inWords = {100, 101, 102, 103, 104, 105};
  // The closing tags come innermost first, so the italic inside the bold ends before it. In the
  // last case the anchor starts at 35 and its own space is at 37: a search for the next space from
  // 36 that ignored tags would stop there and leave "<a" open.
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
      // Apart from the closing tags the result must be the unchanged beginning of the html.
      EXPECT_TRUE(html.startsWith(cut));
      EXPECT_GE(cut.size(), length);
      EXPECT_EQ(html[cut.size()], QLatin1Char(' '));
      const qsizetype entity = cut.lastIndexOf(QLatin1Char('&'));
      // The last entity in the cut must have its semicolon there too; indexOf gives -1 when it is
      // missing, which fails the comparison.
      if (entity >= 0) { EXPECT_GT(cut.indexOf(QLatin1Char(';'), entity), entity); }
    }
  }
  // No space past the length: the whole text.
  const QString html = Markdown::inlineRichText(QStringLiteral("short **text**"));
  // The length falls inside the final "</span>", so the html comes back as it is, without a second
  // set of closing tags.
  EXPECT_EQ(MarkdownDocument::htmlStart(html, html.size() - 3), html);

  // Only a block longer than a first screen has a first screen of its own.
  MarkdownDocument doc;
  // The long block has one space in its text, after all the x's, so its first screen can end just
  // there, before the "y". The heading and the 399-character paragraph around it are short enough
  // to give an empty string.
  doc.setMarkdown(QStringLiteral("# Plan\n") +
                  QString(3 * MarkdownDocument::kFirstScreen, QLatin1Char('x')) +
                  QStringLiteral(" y\n\n") + words);
  ASSERT_EQ(doc.rowCount(), 3);
  EXPECT_EQ(roleOf(doc, 0, MarkdownDocument::HtmlStartRole), QString());
  EXPECT_EQ(roleOf(doc, 2, MarkdownDocument::HtmlStartRole), QString());
  const QString start = roleOf(doc, 1, MarkdownDocument::HtmlStartRole).toString();
  EXPECT_LT(start.size(), roleOf(doc, 1, MarkdownDocument::HtmlRole).toString().size());
  EXPECT_TRUE(start.endsWith(QStringLiteral("</span>")));
}

TEST(MarkdownDocumentTest, DescribesBlocksForTheView) {
  MarkdownDocument doc;
  QAbstractItemModelTester tester(&doc, QAbstractItemModelTester::FailureReportingMode::Warning);
  // Three blocks, a heading, a numbered item and code, where both the item and the code hold angle
  // brackets that must come out escaped.
  doc.setMarkdown(QStringLiteral("# Plan\n1. **Do** <it> [a](https://e.com)\n```\n<raw> & \n```"));
  ASSERT_EQ(doc.rowCount(), 3);
  EXPECT_EQ(roleOf(doc, 0, MarkdownDocument::KindRole), "heading");
  EXPECT_EQ(roleOf(doc, 0, MarkdownDocument::FontSizeRole).toInt(), 15);
  EXPECT_EQ(roleOf(doc, 0, MarkdownDocument::TopInsetRole).toInt(), 4);
  EXPECT_EQ(roleOf(doc, 1, MarkdownDocument::MarkerRole), "1.");
  EXPECT_TRUE(roleOf(doc, 1, MarkdownDocument::HtmlRole).toString().contains("<b>Do</b> &lt;it&gt;"));
  EXPECT_EQ(roleOf(doc, 2, MarkdownDocument::KindRole), "code");
  EXPECT_TRUE(roleOf(doc, 2, MarkdownDocument::HtmlRole).toString().contains("&lt;raw&gt; &amp; "));

  // A new link colour reaches the rich text already made.
  QSignalSpy changed(&doc, &QAbstractItemModel::dataChanged);
  // The colour is part of the html, so the model has to make it anew and announce it once with
  // dataChanged for the view to read it again.
  doc.setLinkColor(QColor(QStringLiteral("#73adff")));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(roleOf(doc, 1, MarkdownDocument::HtmlRole).toString().contains("color:#73adff"));

  // The address is checked here as well, apart from the styling that already leaves such links
  // out, so a refused scheme gives false whatever the view passes in.
  EXPECT_FALSE(doc.openLink(QStringLiteral("javascript:alert(1)")));
  EXPECT_FALSE(doc.openLink(QStringLiteral("file:///etc/passwd")));
}

}  // namespace
