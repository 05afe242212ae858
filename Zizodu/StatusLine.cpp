/*
 * Builds the status line from the model's name and the used share of the context window, testing
 * the type of each JSON value before reading it. A missing or unsuitable value drops only its own
 * part.
 */
#include "Zizodu/StatusLine.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

std::optional<int64_t> roundedPercentage(const nlohmann::json& value) {
  // Tested first because the library also counts unsigned numbers as integers, and reading one
  // above INT64_MAX as signed would change its value.
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  // A half goes away from zero, so 42.5 becomes 43. The range test must precede the cast, which is
  // undefined for a double that does not fit.
  const double rounded = std::round(value.get<double>());
  // 2^63 is the first double outside the signed 64-bit range.
  if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0 ||
      rounded < -9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(rounded);
}

}  // namespace

std::string statusLineText(const nlohmann::json& payload) {
  std::vector<std::string> parts;
  if (payload.is_object()) {
    if (const auto model = payload.find("model"); model != payload.end() && model->is_object()) {
      if (const auto name = model->find("display_name");
          name != model->end() && name->is_string()) {
        parts.push_back(name->get<std::string>());
      }
    }
    if (const auto window = payload.find("context_window");
        window != payload.end() && window->is_object()) {
      if (const auto used = window->find("used_percentage"); used != window->end()) {
        if (const auto percentage = roundedPercentage(*used)) {
          parts.push_back("ctx " + std::to_string(*percentage) + "%");
        }
      }
    }
  }
  std::string text;
  // The separator, a middle dot in UTF-8, goes only between parts: "Opus" and 42.5 give "Opus ·
  // ctx 43%", and a lone part stands bare.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += " \xC2\xB7 ";
    text += parts[i];
  }
  return text;
}
