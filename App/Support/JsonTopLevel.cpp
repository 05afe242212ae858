#include "Support/JsonTopLevel.h"

#include <cstring>

namespace JsonTopLevel {

namespace {

constexpr std::string_view kSpace = " \t\r\n";

// Where the string whose opening quote is at `quote` ends: the index of its closing quote, or
// npos when it does not end. A quote preceded by an odd number of backslashes is escaped.
size_t stringEnd(std::string_view text, size_t quote) {
  size_t from = quote + 1;
  while (from < text.size()) {
    const auto* found =
        static_cast<const char*>(std::memchr(text.data() + from, '"', text.size() - from));
    if (!found) return std::string_view::npos;
    const size_t at = size_t(found - text.data());
    size_t backslashes = 0;
    while (at - backslashes > quote + 1 && text[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// Where the value starting at `start` ends: one past its last character, or npos when it does
// not end within the text.
size_t valueEnd(std::string_view text, size_t start) {
  if (text[start] == '"') {
    const size_t end = stringEnd(text, start);
    return end == std::string_view::npos ? end : end + 1;
  }
  int depth = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = stringEnd(text, i);
      if (i == std::string_view::npos) return i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;  // the end of the enclosing object: a scalar ends here
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || kSpace.find(c) != std::string_view::npos)) {
      return i;
    }
  }
  return depth == 0 ? text.size() : std::string_view::npos;
}

// Goes through the top-level members of `text` in order, giving each name (as written) and
// value text to `visit` until it returns true. Tells how the walk ended: `found` when `visit`
// stopped it, `absent` at the object's end (or for text that is not an object), `unfinished`
// when the text ended first.
template <typename Visit>
Start::Result walk(std::string_view text, Visit&& visit) {
  using Result = Start::Result;
  size_t i = text.find_first_not_of(kSpace);
  if (i == std::string_view::npos) return Result::unfinished;
  if (text[i] != '{') return Result::absent;
  ++i;
  for (;;) {
    // At a member's name, or at the object's end.
    i = text.find_first_not_of(kSpace, i);
    if (i == std::string_view::npos) return Result::unfinished;
    if (text[i] != '"') return Result::absent;
    const size_t nameEnd = stringEnd(text, i);
    if (nameEnd == std::string_view::npos) return Result::unfinished;
    const std::string_view name = text.substr(i + 1, nameEnd - i - 1);
    i = text.find_first_not_of(kSpace, nameEnd + 1);
    if (i == std::string_view::npos) return Result::unfinished;
    if (text[i] != ':') return Result::absent;
    i = text.find_first_not_of(kSpace, i + 1);
    if (i == std::string_view::npos) return Result::unfinished;
    const size_t end = valueEnd(text, i);
    // A scalar that reaches the end of the text may go on past it.
    if (end == std::string_view::npos || end == text.size()) return Result::unfinished;
    if (end == i) return Result::absent;
    if (visit(name, text.substr(i, end - i))) return Result::found;
    i = text.find_first_not_of(kSpace, end);
    if (i == std::string_view::npos) return Result::unfinished;
    if (text[i] != ',') return Result::absent;
    ++i;
  }
}

}  // namespace

std::optional<std::string_view> member(std::string_view text, std::string_view name) {
  std::optional<std::string_view> found;
  const auto result = walk(text, [&](std::string_view written, std::string_view value) {
    if (written == name) found = value;
    return false;
  });
  if (result != Start::Result::absent) return std::nullopt;
  return found;
}

Start first(std::string_view start, std::string_view name) {
  Start found;
  found.result = walk(start, [&](std::string_view written, std::string_view value) {
    if (written != name) return false;
    found.value = value;
    return true;
  });
  return found;
}

}  // namespace JsonTopLevel
