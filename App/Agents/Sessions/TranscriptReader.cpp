#include "Agents/Sessions/TranscriptReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <string_view>

#include "Agents/Sessions/MessageText.h"
#include "Shared/JsonNesting.h"
#include "Support/JsonValues.h"

using nlohmann::json;

namespace {

// The bytes of the tail that hold whole lines, and whether the tail covers the whole file.
struct Tail {
  std::string text;
  bool wholeFile = true;
};

std::optional<Tail> readTail(const QString& path, qint64 bytes) {
  const QByteArray name = QFile::encodeName(path);
  // Non-blocking, so a path that names a pipe cannot stall the caller; only regular files are
  // read.
  const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) size = 0;
  const off_t start = size > bytes ? size - off_t(std::max<qint64>(bytes, 0)) : 0;
  lseek(fd, start, SEEK_SET);

  Tail tail;
  tail.wholeFile = start == 0;
  tail.text.resize(size_t(size - start));
  size_t filled = 0;
  while (filled < tail.text.size()) {
    const ssize_t n = read(fd, tail.text.data() + filled, tail.text.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;  // the file shrank meanwhile
    filled += size_t(n);
  }
  close(fd);
  tail.text.resize(filled);

  // The first line of a cut tail is the end of an earlier line and may begin inside a
  // multi-byte character: drop it before anything is decoded.
  if (!tail.wholeFile) {
    const size_t newline = tail.text.find('\n');
    tail.text.erase(0, newline == std::string::npos ? tail.text.size() : newline + 1);
  }
  return tail;
}

// Parses one line; nothing for a line that is not a JSON object (which includes a line that
// is not valid UTF-8: the parser rejects it) or that nests too deeply to copy safely.
std::optional<json> parseObject(std::string_view line) {
  if (line.empty()) return std::nullopt;
  json value = JsonNesting::parse(line);
  if (!value.is_object()) return std::nullopt;
  return value;
}

// Calls `visit` with each object of `text`, newest line first, until it returns a result.
template <typename Result, typename Visit>
std::optional<Result> findNewestFirst(const std::string& text, Visit visit) {
  size_t end = text.size();
  while (end > 0) {
    const size_t newline = text.rfind('\n', end - 1);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    if (auto object = parseObject(std::string_view(text).substr(start, end - start))) {
      if (std::optional<Result> result = visit(*object)) return result;
    }
    if (newline == std::string::npos) break;
    end = newline;
  }
  return std::nullopt;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
  const json* value = JsonValues::member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool isTrue(const json& object, const char* key) {
  const json* value = JsonValues::member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

// The "text" strings of the items whose "type" is "text", joined with single spaces; nothing
// when `content` is not an array of objects or holds no such item.
std::optional<QString> joinedText(const json& content) {
  if (!content.is_array()) return std::nullopt;
  QStringList parts;
  bool any = false;
  for (const json& item : content) {
    if (!item.is_object()) return std::nullopt;
    if (stringMember(item, "type") != "text") continue;
    if (auto text = stringMember(item, "text")) {
      parts << qtext(*text);
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return parts.join(QLatin1Char(' '));
}

// Codex keeps its events under "payload"; its "type" says what happened.
std::optional<std::string> codexType(const json& object) {
  const json* payload = JsonValues::member(object, "payload");
  if (!payload || !payload->is_object()) return std::nullopt;
  return stringMember(*payload, "type");
}

std::optional<QString> lastUserPromptIn(AgentKind agent, const std::string& text) {
  if (agent == AgentKind::claude) {
    return findNewestFirst<QString>(text, [](const json& entry) -> std::optional<QString> {
      if (stringMember(entry, "type") != "user") return std::nullopt;
      if (isTrue(entry, "isMeta") || isTrue(entry, "isCompactSummary")) return std::nullopt;
      const json* message = JsonValues::member(entry, "message");
      if (!message || !message->is_object()) return std::nullopt;
      const json* content = JsonValues::member(*message, "content");
      if (!content) return std::nullopt;
      if (content->is_string())
        return MessageText::promptPreview(qtext(content->get<std::string>()));
      if (auto joined = joinedText(*content)) return MessageText::promptPreview(*joined);
      return std::nullopt;
    });
  }
  if (agent == AgentKind::codex) {
    return findNewestFirst<QString>(text, [](const json& line) -> std::optional<QString> {
      if (codexType(line) != "user_message") return std::nullopt;
      const auto message = stringMember(*JsonValues::member(line, "payload"), "message");
      if (!message || message->empty()) return std::nullopt;
      return MessageText::condense(qtext(*message));
    });
  }
  return std::nullopt;
}

}  // namespace

namespace TranscriptReader {

std::vector<json> tailObjects(const QString& path, qint64 bytes) {
  std::vector<json> objects;
  const auto tail = readTail(path, bytes);
  if (!tail) return objects;
  const std::string_view text = tail->text;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto object = parseObject(text.substr(start, end - start))) {
      objects.push_back(std::move(*object));
    }
    start = end + 1;
  }
  return objects;
}

bool turnIsOver(AgentKind agent, const QString& path) {
  if (agent != AgentKind::claude && agent != AgentKind::codex) return false;
  const auto tail = readTail(path, kTurnTailBytes);
  if (!tail) return false;
  std::optional<bool> over;
  if (agent == AgentKind::claude) {
    over = findNewestFirst<bool>(tail->text, [](const json& entry) -> std::optional<bool> {
      const auto type = stringMember(entry, "type");
      if (type == "user" || type == "assistant") return false;
      if (type == "system") {
        const auto subtype = stringMember(entry, "subtype");
        if (subtype == "stop_hook_summary" || subtype == "turn_duration") return true;
      }
      return std::nullopt;
    });
  } else {
    over = findNewestFirst<bool>(tail->text, [](const json& line) -> std::optional<bool> {
      const auto type = codexType(line);
      if (type == "task_complete" || type == "turn_aborted") return true;
      if (type == "task_started") return false;
      return std::nullopt;
    });
  }
  return over.value_or(false);
}

std::optional<QString> lastAssistantMessage(AgentKind agent, const std::optional<QString>& path) {
  if (!path || (agent != AgentKind::claude && agent != AgentKind::codex)) return std::nullopt;
  const auto tail = readTail(*path, kMessageTailBytes);
  if (!tail) return std::nullopt;
  if (agent == AgentKind::claude) {
    return findNewestFirst<QString>(tail->text, [](const json& entry) -> std::optional<QString> {
      if (stringMember(entry, "type") != "assistant") return std::nullopt;
      const json* message = JsonValues::member(entry, "message");
      if (!message || !message->is_object()) return std::nullopt;
      const json* content = JsonValues::member(*message, "content");
      if (!content) return std::nullopt;
      const auto joined = joinedText(*content);
      if (!joined || joined->isEmpty()) return std::nullopt;
      return MessageText::condense(*joined);
    });
  }
  return findNewestFirst<QString>(tail->text, [](const json& line) -> std::optional<QString> {
    const auto type = codexType(line);
    if (type == "task_complete") {
      if (auto message = stringMember(*JsonValues::member(line, "payload"), "last_agent_message")) {
        return MessageText::condense(qtext(*message));
      }
    } else if (type == "agent_message") {
      if (auto message = stringMember(*JsonValues::member(line, "payload"), "message")) {
        return MessageText::condense(qtext(*message));
      }
    }
    return std::nullopt;
  });
}

std::optional<QString> lastUserPrompt(AgentKind agent, const QString& path) {
  if (agent != AgentKind::claude && agent != AgentKind::codex) return std::nullopt;
  for (const qint64 bytes : kPromptTailBytes) {
    const auto tail = readTail(path, bytes);
    if (!tail) return std::nullopt;
    if (auto prompt = lastUserPromptIn(agent, tail->text)) return prompt;
    // A larger tail of a file that fitted whole would read the same lines again.
    if (tail->wholeFile) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace TranscriptReader
