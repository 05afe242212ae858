#pragma once

// Small readers of values in JSON that comes from outside (hook payloads, transcripts, the
// agents' files and command output): nothing in it is trusted to have the expected type.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace JsonValues {

// The member `key` of `object` when `object` is an object that has it; null otherwise.
inline const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The member as text when it is a JSON string.
inline std::optional<QString> string(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

// The member when it is a JSON object, without copying it; null otherwise.
inline const nlohmann::json* objectMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  return value && value->is_object() ? value : nullptr;
}

// A copy of the member when it is a JSON object.
inline std::optional<nlohmann::json> object(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (!value || !value->is_object()) return std::nullopt;
  return *value;
}

}  // namespace JsonValues
