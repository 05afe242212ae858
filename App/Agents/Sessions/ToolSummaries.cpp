/*
 * Turns a tool call, given as a name and its JSON input, into the texts shown for it: a short
 * name, a one-line summary, an activity sentence and a longer detail. summary and detail take the
 * tool's raw name and pick the input member that says most about that tool, with a generic
 * fallback for tools they do not know. activity works on the displayed name and an already made
 * summary, so displayName and summary come before it. Input that is not an object is read as an
 * empty one, and no state is kept between calls.
 */
#include "Agents/Sessions/ToolSummaries.h"

#include <QStringList>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <string>

#include "Agents/Sessions/Graphemes.h"
#include "Agents/Sessions/MessageText.h"
#include "Shared/HookVocabulary.h"
#include "Support/JsonValues.h"

using nlohmann::json;

namespace {

QString toolText(std::string_view view) {
  return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

bool is(const QString& name, std::string_view vocabularyName) {
  return name == toolText(vocabularyName);
}

// A static object, so that objectOrEmpty can return a reference that outlives the call.
const json& emptyObject() {
  static const json object = json::object();
  return object;
}

// The input as an object; anything else reads as an empty one.
const json& objectOrEmpty(const json& input) { return input.is_object() ? input : emptyObject(); }

// "command" as an array of strings joined with single spaces, else "command" as a string,
// else "cmd" as a string.
std::optional<QString> shellCommand(const json& input) {
  const auto it = input.find(std::string(ToolInputKey::kCommand));
  // ["git", "status"] gives "git status", and an empty array gives an empty string rather than
  // nothing. One element that is not a string rejects the whole array, and the look-ups below
  // decide.
  if (it != input.end() && it->is_array()) {
    QStringList words;
    bool allStrings = true;
    for (const json& word : *it) {
      if (!word.is_string()) {
        allStrings = false;
        break;
      }
      words << QString::fromStdString(word.get_ref<const std::string&>());
    }
    if (allStrings) return words.join(QLatin1Char(' '));
  }
  if (auto command = JsonValues::string(input, ToolInputKey::kCommand)) return command;
  return JsonValues::string(input, ToolInputKey::kCmd);
}

// Lists the last path component of each file a patch names, in patch order: "*** Update File:
// src/a.cpp" gives "a.cpp". The patch text comes from kInput, or from kPatch when that has no
// string. A file named by two marker lines is listed twice.
std::optional<QString> patchedFiles(const json& input) {
  QString patch =
      JsonValues::string(input, ToolInputKey::kInput)
          .value_or(JsonValues::string(input, ToolInputKey::kPatch).value_or(QString()));
  static const QStringList markers = {QStringLiteral("*** Update File:"),
                                      QStringLiteral("*** Add File:"),
                                      QStringLiteral("*** Delete File:")};
  QStringList names;
  for (const QString& line : patch.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const bool marked = std::any_of(markers.begin(), markers.end(),
                                    [&](const QString& marker) { return line.startsWith(marker); });
    if (!marked) continue;
    // Each marker ends in a colon, so the first colon is the marker's own and a colon within the
    // path is kept. A line with nothing after the marker is used whole.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    QString name = colon + 1 < line.size() ? line.mid(colon + 1) : line;
    // Only spaces and tabs are trimmed, as a patch writes them.
    qsizetype start = 0, end = name.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(name[start])) ++start;
    while (end > start && blank(name[end - 1])) --end;
    names << ToolSummaries::lastPathComponent(name.mid(start, end - start));
  }
  if (names.isEmpty()) return std::nullopt;
  return names.join(QStringLiteral(", "));
}

std::optional<QString> firstString(const json& input) {
  // The object iterates in key order, not in the order written: {"b": "x", "a": "y"} gives "y".
  for (const auto& [key, value] : input.items()) {
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  }
  return std::nullopt;
}

// The first `count` lines of `text` (split at "\n", empty lines kept), each with `prefix`.
QStringList firstLines(const QString& text, qsizetype count, const QString& prefix = {}) {
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.size() > count) lines.resize(count);
  if (!prefix.isEmpty()) {
    for (QString& line : lines) line.prepend(prefix);
  }
  return lines;
}

QString joinedLines(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

}  // namespace

namespace ToolSummaries {

QString lastPathComponent(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
  // A path made only of slashes has been reduced to one by now; without this case the result would
  // be empty.
  if (end == 1 && path[0] == QLatin1Char('/')) return QStringLiteral("/");
  // For "/usr/lib/" end is 8, the slash before it is at 4, and the three characters from 5 give
  // "lib". Without a slash the index is -1 and the path is taken from its start.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
  return path.mid(slash + 1, end - slash - 1);
}

QString displayName(const QString& tool) {
  if (tool.startsWith(toolText(ToolName::kMcpPrefix))) {
    // Splits at single underscores too, so a name that ends in "__read_file" shows as "file".
    const QStringList pieces = tool.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? tool : pieces.last();
  }
  if (is(tool, ToolName::kShell) || is(tool, ToolName::kExecCommand) ||
      is(tool, ToolName::kLocalShell)) {
    return toolText(ToolName::kBash);
  }
  if (is(tool, ToolName::kApplyPatch)) return toolText(ToolName::kEdit);
  return tool;
}

std::optional<QString> summary(const QString& tool, const json& anyInput) {
  const json& input = objectOrEmpty(anyInput);
  // The vocabulary is compared as UTF-8, hence the copy of the name.
  const std::string name = tool.toStdString();
  std::optional<QString> chosen;
  if (ToolName::isShell(name)) {
    chosen = shellCommand(input);
  } else if (name == ToolName::kRead || name == ToolName::kWrite || name == ToolName::kEdit ||
             name == ToolName::kMultiEdit || name == ToolName::kNotebookEdit) {
    // Without a path nothing is chosen and the call has no summary; the generic fallback is not
    // tried for a known tool.
    if (auto path = JsonValues::string(input, ToolInputKey::kFilePath))
      chosen = lastPathComponent(*path);
  } else if (name == ToolName::kGlob || name == ToolName::kGrep) {
    chosen = JsonValues::string(input, ToolInputKey::kPattern);
  } else if (name == ToolName::kWebFetch) {
    chosen = JsonValues::string(input, ToolInputKey::kUrl);
  } else if (name == ToolName::kWebSearch) {
    chosen = JsonValues::string(input, ToolInputKey::kQuery);
  } else if (name == ToolName::kTask || name == ToolName::kAgent) {
    chosen = JsonValues::string(input, ToolInputKey::kDescription);
  } else if (name == ToolName::kApplyPatch) {
    chosen = patchedFiles(input);
  } else {
    chosen = firstString(input);
  }
  if (!chosen) return std::nullopt;
  // Commands and file lists may span lines or run long; condensing gives them the same one-line
  // form and length limit as messages.
  return MessageText::condense(*chosen);
}

// Shell tools are recognised by kBash alone, the name displayName maps them to; a raw name that
// matches no branch gets the closing "Using" sentence.
QString activity(const QString& displayName, const std::optional<QString>& summary) {
  const std::string name = displayName.toStdString();
  auto sentence = [&](const char* withSummary, const char* without) {
    return summary ? QString::fromUtf8(withSummary) + *summary : QString::fromUtf8(without);
  };
  if (name == ToolName::kRead) return sentence("Reading ", "Reading");
  if (name == ToolName::kWrite) return sentence("Writing ", "Writing");
  if (name == ToolName::kEdit || name == ToolName::kMultiEdit || name == ToolName::kNotebookEdit) {
    return sentence("Editing ", "Editing");
  }
  if (name == ToolName::kBash) return sentence("Running ", "Running a command");
  if (name == ToolName::kGlob || name == ToolName::kGrep) {
    return sentence("Searching for ", "Searching");
  }
  if (name == ToolName::kWebFetch) {
    if (!summary) return QStringLiteral("Reading a web page");
    // A full URL shows only its host. Text from which no host can be read, such as one without a
    // scheme, is shown as it is.
    const QString host = QUrl(*summary).host();
    return QStringLiteral("Reading ") + (host.isEmpty() ? *summary : host);
  }
  if (name == ToolName::kWebSearch) return sentence("Searching the web for ", "Searching the web");
  if (name == ToolName::kTask || name == ToolName::kAgent) {
    return sentence("Subagent: ", "Starting a subagent");
  }
  if (name == ToolName::kTodoWrite) return QStringLiteral("Updating the to-do list");
  if (name == ToolName::kAskUserQuestion) return QStringLiteral("Asking you a question");
  if (name == ToolName::kExitPlanMode) return QStringLiteral("Finishing the plan");
  return QStringLiteral("Using ") + displayName;
}

std::optional<QString> detail(const QString& tool, const json& anyInput) {
  const json& input = objectOrEmpty(anyInput);
  const std::string name = tool.toStdString();
  // A diff in the input wins for every tool, even a shell; an empty one is passed over.
  if (auto diff = JsonValues::string(input, ToolInputKey::kDiff); diff && !diff->isEmpty()) {
    return joinedLines(firstLines(*diff, 30));
  }
  // Returned as written, not condensed, so a command of several lines keeps its line breaks.
  if (ToolName::isShell(name)) return shellCommand(input);
  if (name == ToolName::kEdit) {
    const QString oldText = JsonValues::string(input, ToolInputKey::kOldString).value_or(QString());
    const QString newText = JsonValues::string(input, ToolInputKey::kNewString).value_or(QString());
    // At most 12 removed lines and then 12 added ones. A missing or empty text still splits into
    // one empty line, so its side shows a bare prefix.
    return joinedLines(firstLines(oldText, 12, QStringLiteral("- ")) +
                       firstLines(newText, 12, QStringLiteral("+ ")));
  }
  if (name == ToolName::kWrite) {
    return joinedLines(
        firstLines(JsonValues::string(input, ToolInputKey::kContent).value_or(QString()), 20));
  }
  if (name == ToolName::kApplyPatch) {
    const QString patch =
        JsonValues::string(input, ToolInputKey::kInput)
            .value_or(JsonValues::string(input, ToolInputKey::kPatch).value_or(QString()));
    return joinedLines(firstLines(patch, 30));
  }
  std::string pretty;
  // dump throws when a string in the input is not valid UTF-8; the call then has no detail.
  try {
    // nlohmann's objects keep their keys sorted, and "/" is written unescaped.
    pretty = input.dump(2);
  } catch (const json::exception&) {
    return std::nullopt;
  }
  const QString whole = QString::fromStdString(pretty);
  // The limit counts characters as the user sees them, so the cut never splits one. It applies to
  // this JSON form only; the diff, edit, write and patch forms above are bounded by lines.
  if (auto cut = Graphemes::cutAfter(whole, 1200))
    return *cut + QStringLiteral("\n") + QChar(0x2026);
  return whole;
}

}  // namespace ToolSummaries
