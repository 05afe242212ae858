#pragma once

// Finding one member of a JSON object in its text without parsing the object: a payload of many
// megabytes is mostly the bytes of a few long strings, which are stepped over with memchr, so
// finding a member costs little however large the payload is. Used where a few members are
// needed whole, or sooner, than parsing the whole text allows.

#include <optional>
#include <string_view>

namespace JsonTopLevel {

// The text of the value of the top-level member whose name is written exactly `name` (no
// escapes in it), from its first character to its last (a string with its quotes); of the last
// such member when the name is written more than once, as a parser keeps the last. Nothing
// when the text is not an object, holds no such member or ends within it. The text is not
// validated: on text that is not JSON the answer is any part of it or nothing. Linear in the
// text's length; any thread.
std::optional<std::string_view> member(std::string_view text, std::string_view name);

// What the start of an object's text tells of its first top-level member named `name`.
struct Start {
  enum class Result { found, absent, unfinished };
  Result result = Result::unfinished;
  std::string_view value;  // with `found`: the value's text, as member() gives it
};

// The first top-level member named `name` in `start`, which may be only the beginning of the
// text: `unfinished` when the text ends before the member or the object does. `absent` also
// for text that is not an object. Not validated, as member(); any thread.
Start first(std::string_view start, std::string_view name);

}  // namespace JsonTopLevel
