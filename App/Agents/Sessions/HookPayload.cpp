#include "Agents/Sessions/HookPayload.h"

#include <cstdio>
#include <functional>
#include <string>

#include "Shared/HookVocabulary.h"
#include "Shared/JsonNesting.h"
#include "Support/JsonTopLevel.h"

namespace HookPayload {

namespace {

using nlohmann::json;

// How many bytes of a literal's content, as written, fit in kKeptTextBytes without ending
// inside an escape or a UTF-8 sequence.
size_t keptLength(std::string_view content) {
  size_t kept = 0;
  while (kept < content.size()) {
    size_t step = 1;
    if (content[kept] == '\\') {
      step = kept + 1 < content.size() && content[kept + 1] == 'u' ? 6 : 2;
    } else {
      const auto lead = static_cast<unsigned char>(content[kept]);
      step = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    if (kept + step > kKeptTextBytes) break;
    kept += step;
  }
  return kept;
}

// `text` with the content of every string literal longer than kKeptTextBytes, as written,
// replaced by its start, an ellipsis, its length and a hash of it. Parsing the result costs
// little however long the literals were. Text that is not JSON stays not JSON.
std::string withLongLiteralsCut(std::string_view text) {
  std::string result;
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    const std::string_view content = text.substr(i + 1, std::min(end, text.size()) - i - 1);
    if (content.size() > kKeptTextBytes) {
      result.append(text.substr(copied, i + 1 - copied));
      result.append(content.substr(0, keptLength(content)));
      char mark[64];
      std::snprintf(mark, sizeof mark, "\\n\\u2026 (%zu bytes, %016zx)", content.size(),
                    std::hash<std::string_view>{}(content));
      result.append(mark);
      copied = i + 1 + content.size();
    }
    i = end;
  }
  result.append(text.substr(std::min(copied, text.size())));
  return result;
}

bool isQuestion(const json& payload) {
  const auto tool = payload.find(std::string(HookKey::kToolName));
  return tool != payload.end() && tool->is_string() &&
         tool->get_ref<const std::string&>() == ToolName::kAskUserQuestion;
}

// Puts the member `name` of `text`, parsed whole, in place of its cut copy in `payload`. The
// member is found in the text without parsing the rest; a name spelt with escapes is not
// found that way, and the whole text is parsed for it.
void keepWhole(json& payload, std::string_view text, std::string_view name) {
  const auto cut = payload.find(std::string(name));
  if (cut == payload.end()) return;
  if (const auto written = JsonTopLevel::member(text, name)) {
    json whole = JsonNesting::parse(*written);
    if (!whole.is_discarded()) {
      *cut = std::move(whole);
      return;
    }
  }
  json whole = JsonNesting::parse(text);
  const auto member = whole.find(std::string(name));
  if (member != whole.end()) *cut = std::move(*member);
}

}  // namespace

json read(std::string_view text) {
  // A payload this short holds no text longer than the bound.
  if (text.size() <= kKeptTextBytes) return JsonNesting::parse(text);
  json payload = JsonNesting::parse(withLongLiteralsCut(text));
  if (!payload.is_object()) return payload;
  keepWhole(payload, text, HookKey::kPermissionSuggestions);
  if (isQuestion(payload)) keepWhole(payload, text, HookKey::kToolInput);
  return payload;
}

}  // namespace HookPayload
