/*
 * Reduces message and prompt text to a single display line through a fixed chain of regular
 * expressions. promptPreview first rewrites the prompt, either into a slash command or with its
 * pastes replaced, and hands the result to condense, so both share one clean-up and one length
 * limit. The expressions are function-local statics, built on first use and reused by later calls.
 */
#include "Agents/Sessions/MessageText.h"

#include <QRegularExpression>

#include "Agents/Sessions/Graphemes.h"

namespace {

// "\s" and "\d" keep their Unicode meaning: any white space (no-break and ideographic spaces,
// line and paragraph separators) and any decimal digit.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

constexpr qsizetype kCondensedLength = 400;

}  // namespace

namespace MessageText {

QString condense(const QString& text) {
  // Markers go wherever they stand, also inside a word: "a__b" becomes "ab". A single "*" or "_"
  // stays.
  static const QRegularExpression emphasis(QStringLiteral("\\*\\*|__|`"), kUnicode);
  // (*ANY) lets "^" follow every kind of line break, not only "\n".
  static const QRegularExpression lineMarks(
      QStringLiteral("(*ANY)(?m)^\\s*(#{1,6}|[-*+]|\\d+\\.)\\s+"), kUnicode);
  static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"), kUnicode);
  static const QRegularExpression blanks(QStringLiteral("\\s+"), kUnicode);

  QString result = text;
  result.remove(emphasis);
  // Must run before the blanks are folded, since "^" needs the line breaks, and after the emphasis
  // is gone: "**1.** Run" is first "1. Run" and then "Run".
  result.remove(lineMarks);
  result.replace(link, QStringLiteral("\\1"));
  result.replace(blanks, QStringLiteral(" "));
  result = result.trimmed();
  if (auto cut = Graphemes::cutAfter(result, kCondensedLength)) {
    return *cut + QChar(0x2026);
  }
  return result;
}

std::optional<QString> promptPreview(const QString& text) {
  static const QRegularExpression commandName(
      QStringLiteral("(?s)<command-name>\\s*(.*?)\\s*</command-name>"), kUnicode);
  static const QRegularExpression commandArgs(
      QStringLiteral("(?s)<command-args>\\s*(.*?)\\s*</command-args>"), kUnicode);
  static const QRegularExpression closedPaste(
      QStringLiteral("(?s)<pasted_content\\b[^>]*>.*?</pasted_content>"), kUnicode);
  static const QRegularExpression openPaste(QStringLiteral("(?s)<pasted_content\\b[^>]*>.*$"),
                                            kUnicode);
  static const QRegularExpression injectedTag(QStringLiteral("^<[a-z][a-z0-9_-]*[\\s>]"), kUnicode);

  QString condensed;
  if (const auto name = commandName.match(text); name.hasMatch()) {
    QString command = name.captured(1);
    if (!command.startsWith(QLatin1Char('/'))) command.prepend(QLatin1Char('/'));
    const auto args = commandArgs.match(text);
    const QString arguments = args.hasMatch() ? args.captured(1) : QString();
    if (!arguments.isEmpty()) command += QLatin1Char(' ') + arguments;
    condensed = condense(command);
  } else {
    QString prompt = text;
    prompt.replace(closedPaste, QStringLiteral(" [Pasted text] "));
    // Must follow the closed pastes: this pattern runs to the end of the text, so it would swallow
    // whatever was typed after a closed paste.
    prompt.replace(openPaste, QStringLiteral(" [Pasted text] "));
    condensed = condense(prompt);
  }
  // Tested on the condensed form, so leading white space cannot hide a tag. The name must be
  // followed by white space or ">", and "<3" is kept as typed.
  if (condensed.isEmpty() || injectedTag.match(condensed).hasMatch()) return std::nullopt;
  return condensed;
}

}  // namespace MessageText
