/*
 * Checks how raw message text becomes a short line for display. One table feeds Markdown through
 * condense(), which strips marks and joins lines with single spaces, and a separate test covers
 * its length limit in graphemes. A second table covers promptPreview(), which also rewrites slash
 * commands and pastes and returns nothing for text that is no real prompt. The tables share one
 * row type, in which a missing expectation means that no preview may be made.
 */
#include <gtest/gtest.h>

#include <QString>
#include <optional>

#include "Agents/Sessions/Graphemes.h"
#include "Agents/Sessions/MessageText.h"
#include "Harness/QStringPrinters.h"

namespace {

// Decodes explicitly as UTF-8, which the rows with umlauts, Japanese and emoji depend on.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

struct TextCase {
  const char* name;
  const char* input;
  std::optional<const char*> expected;  // nothing: no preview
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CondenseTable : public testing::TestWithParam<TextCase> {};

TEST_P(CondenseTable, Condense) {
  // The expectation is dereferenced unchecked, so every row of the condense table must have one.
  // Text that condenses to nothing is written as "", not as nullopt.
  EXPECT_EQ(MessageText::condense(q(GetParam().input)), q(*GetParam().expected));
}

// List and heading marks count only at the start of a line and with a space after them, so
// "#hashtag" and the hyphens inside a sentence stay. Line starts include those after U+2028, and
// numbers may have several digits or be full-width. Any run of Unicode white space, such as a
// no-break space followed by an ideographic one, becomes a single space.
INSTANTIATE_TEST_SUITE_P(
    Markdown, CondenseTable,
    testing::Values(
        TextCase{"BoldLinkAndUnderscores",
                 "**Done.** See [the docs](https://example.com/docs) and __notes__",
                 "Done. See the docs and notes"},
        TextCase{"HeadingAndBullets", "# Summary\n\n- first item\n- second item",
                 "Summary first item second item"},
        TextCase{"NumberedItems", "1. build\n2. test\n10. ship", "build test ship"},
        TextCase{"StarAndPlusBullets", "  * one\n+ two", "one two"},
        TextCase{"HyphenInsideLineStays", "a well-known fix - not a bullet",
                 "a well-known fix - not a bullet"},
        TextCase{"HashtagWithoutSpaceStays", "#hashtag and ####### seven",
                 "#hashtag and ####### seven"},
        TextCase{"Backticks", "Run `make test` now", "Run make test now"},
        TextCase{"UnicodeWhiteSpace", " a\u00A0\u3000b\tc\r\n\u2029d ", "a b c d"},
        TextCase{"BulletAfterLineSeparator", "Steps:\u2028- one\u2028- two", "Steps: one two"},
        TextCase{"FullWidthDigitList", "１. erster Schritt", "erster Schritt"},
        TextCase{"NonAsciiProse", "## Änderungen\n\n- **Größe** geprüft ✓\n- 日本語のテスト",
                 "Änderungen Größe geprüft ✓ 日本語のテスト"},
        TextCase{"Empty", "", ""}, TextCase{"OnlyMarks", "**``**", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Condense, CutsAt400GraphemesAndAddsEllipsis) {
  // "é" written as e and a combining accent: two code units, one character.
  QString text;
  // 450 characters make 900 code units. The cut keeps 400 characters, which are 800 units, and the
  // ellipsis makes 401 graphemes; a limit counted in units would stop after 200 characters.
  for (int i = 0; i < 450; ++i) text += QStringLiteral("e\u0301");
  const QString condensed = MessageText::condense(text);
  EXPECT_EQ(condensed, text.left(800) + QChar(0x2026));
  EXPECT_EQ(Graphemes::count(condensed), 401);

  QString exact;
  // Exactly 400 characters are within the limit, so neither a cut nor an ellipsis is allowed.
  for (int i = 0; i < 400; ++i) exact += QStringLiteral("e\u0301");
  EXPECT_EQ(MessageText::condense(exact), exact);
}

class PreviewTable : public testing::TestWithParam<TextCase> {};

TEST_P(PreviewTable, PromptPreview) {
  const auto preview = MessageText::promptPreview(q(GetParam().input));
  // Absent and empty are different results here: a row without an expectation demands nullopt, and
  // an empty string would fail it.
  if (GetParam().expected) {
    EXPECT_EQ(preview, q(*GetParam().expected));
  } else {
    EXPECT_EQ(preview, std::nullopt) << preview.value_or(QString()).toStdString();
  }
}

// A command gets its slash if it lacks one, and its trimmed arguments follow after one space;
// blank arguments leave no trailing space. A paste becomes "[Pasted text]", set off by spaces even
// where the text touched it, and an unclosed one swallows the rest. Text that begins with a
// lower-case tag, even after white space, is no prompt, while "<Component>" or a tag further on is
// ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Prompts, PreviewTable,
    testing::Values(
        TextCase{"SlashCommand",
                 "<command-message>review is running…</command-message>\n"
                 "<command-name>/review</command-name>\n<command-args>  42  </command-args>",
                 "/review 42"},
        TextCase{"SlashCommandWithoutSlash",
                 "<command-name>review</command-name><command-args>42</command-args>",
                 "/review 42"},
        TextCase{"SlashCommandWithoutArgs", "<command-name>/review</command-name>", "/review"},
        TextCase{"SlashCommandEmptyArgs",
                 "<command-name> /compact </command-name><command-args>\n</command-args>",
                 "/compact"},
        TextCase{"SlashCommandMultiLineArgs",
                 "<command-name>/fix</command-name><command-args>the **login**\nbug</command-args>",
                 "/fix the login bug"},
        TextCase{"ClosedPaste",
                 "before<pasted_content id=\"1\" lines=\"3\">lots\nof\ntext</pasted_content>after",
                 "before [Pasted text] after"},
        TextCase{"TwoPastes",
                 "a <pasted_content>x</pasted_content> b <pasted_content>y</pasted_content>",
                 "a [Pasted text] b [Pasted text]"},
        TextCase{"UnclosedPaste", "look at this <pasted_content>never\nclosed",
                 "look at this [Pasted text]"},
        TextCase{"OnlyPaste", "<pasted_content>x</pasted_content>", "[Pasted text]"},
        TextCase{"SystemReminder", "<system-reminder>\nThe user opened a file.\n</system-reminder>",
                 std::nullopt},
        TextCase{"LocalCommandOutput", "<local-command-stdout>ok</local-command-stdout>",
                 std::nullopt},
        TextCase{"LeadingBlankThenTag", "\n  <user-prompt-submit-hook>x", std::nullopt},
        TextCase{"OnlyWhiteSpace", "   \n\t \u3000", std::nullopt},
        TextCase{"CapitalTagIsAPrompt", "<Component> renders twice", "<Component> renders twice"},
        TextCase{"TagLaterIsAPrompt", "why does <div> collapse?", "why does <div> collapse?"},
        TextCase{"MarkdownPrompt", "Fix the **bug** in `main.c`:\n\n- login\n- logout",
                 "Fix the bug in main.c: login logout"},
        TextCase{"NonAscii", "Bitte überprüfe die Änderungen 🙏\nund 日本語 auch",
                 "Bitte überprüfe die Änderungen 🙏 und 日本語 auch"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
