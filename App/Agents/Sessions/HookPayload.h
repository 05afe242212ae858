#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

// Reading a bridge request's payload, the hook event as JSON. A peer may send megabytes in one
// text (a plan, a command, a prompt); a card or a row shows only its start (CardLimits). So
// every text longer than kKeptTextBytes as written is cut before it is parsed, to its start
// followed by its length and a hash of the whole: the payload then costs little to read and to
// keep however long it was, shows the same start, and two payloads that were equal stay equal
// (a decision is matched with the event that ends it by its input). What a reply may send back
// to the agent is read whole instead: the permission suggestions, which Always allow returns,
// and the input of an "AskUserQuestion" call, which the answer returns. Pure functions; any
// thread.
namespace HookPayload {

// Far more than any card or row shows of one text.
inline constexpr size_t kKeptTextBytes = 64 * 1024;
// Parsing costs about 25 ms a megabyte: payloads of this size or more are read off the main
// thread.
inline constexpr size_t kOffMainThreadBytes = 256 * 1024;

// The payload of `text`, its long texts cut as above; a discarded value for text that is not
// JSON or nests too deeply (JsonNesting). Linear in the length of `text`; never throws.
nlohmann::json read(std::string_view text);

}  // namespace HookPayload
