#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
namespace Base64 {

std::string encode(std::string_view bytes);

// Strict decoding: the length must be a multiple of four, padding only at the end,
// and every other character from the alphabet. Gives nothing for anything else.
std::optional<std::string> decode(std::string_view text);

}  // namespace Base64
