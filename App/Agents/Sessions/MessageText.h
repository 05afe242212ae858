#pragma once

#include <QString>
#include <optional>

// The one-line text forms of the agents' messages and of the user's prompts, shared by the
// session store, the tool summaries and the transcript reader. Pure; any thread.
namespace MessageText {

// Turns markdown-ish text into one line: drops bold markers, double underscores and
// backticks, heading, bullet and numbered-list marks at line starts, turns links into
// their text, folds every run of white space (line breaks included) into one space and
// trims both ends. A result longer than 400 characters (grapheme clusters) is cut to 400
// and gets "…" appended.
QString condense(const QString& text);

// The one-line form of a submitted prompt: a slash command as "/name args", pasted blocks
// as "[Pasted text]", the rest condensed. Nothing for an empty result or for text that
// starts with a lower-case tag (text the agent injected, not typed by the user).
std::optional<QString> promptPreview(const QString& text);

}  // namespace MessageText
