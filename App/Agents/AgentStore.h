#pragma once

#include <QString>
#include <optional>

// The application's single store of agent sessions. For now it holds only the one-line text
// forms that the store and the transcript reader share; the store's state, its event
// handling, the pending-decision operations and its cleanup join this class.
class AgentStore {
 public:
  // Turns markdown-ish text into one line: drops bold markers, double underscores and
  // backticks, heading, bullet and numbered-list marks at line starts, turns links into
  // their text, folds every run of white space (line breaks included) into one space and
  // trims both ends. A result longer than 400 characters (grapheme clusters) is cut to 400
  // and gets "…" appended. Pure; any thread.
  static QString condense(const QString& text);

  // The one-line form of a submitted prompt: a slash command as "/name args", pasted blocks
  // as "[Pasted text]", the rest condensed. Nothing for an empty result or for text that
  // starts with a lower-case tag (text the agent injected, not typed by the user). Pure;
  // any thread.
  static std::optional<QString> promptPreview(const QString& text);
};
