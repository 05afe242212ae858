#pragma once

// A bound on how deeply JSON from outside may nest. The JSON library parses any depth, but
// copying, comparing and writing a value recurse once per level, so a deep enough value
// (a few hundred thousand brackets fit in well under a megabyte) overflows the stack of the
// thread that touches it. Text nested deeper than the bound is treated as unreadable before
// it is parsed; no hook event, settings file or log line comes close to it.

#include <nlohmann/json.hpp>
#include <string_view>

namespace JsonNesting {

inline constexpr int kMaxDepth = 512;

// True when arrays and objects nest deeper than kMaxDepth anywhere in the text. Strings are
// skipped with their escapes. On text that is not JSON the answer does not matter, since the
// parser refuses it anyway. Linear in the text's length; any thread.
bool tooDeep(std::string_view text);

// The parsed value, or a discarded value for text that is not JSON or nests too deeply.
// Never throws.
nlohmann::json parse(std::string_view text);

}  // namespace JsonNesting
