/*
 * Converts bytes to Base64 text and back in groups: three bytes form a 24-bit number that is cut
 * into four 6-bit indexes. Both directions rest on kAlphabet, which encode() indexes and from
 * which the table for decode() is built at compile time. Decoding gives the whole result or
 * nothing.
 */
#include "Shared/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeReverse() {
  std::array<int8_t, 256> table{};
  // -1 marks characters outside the alphabet. "=" is among them, so decode() must deal with it
  // before the lookup.
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr auto kReverse = makeReverse();

}  // namespace

namespace Base64 {

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    // Eight bits fill one index and part of a second, with zeros for the rest: "A" (65) gives 16
    // and 16, so "QQ==".
    const uint32_t n = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  // Empty text passes and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  // Written in place: a payload may be tens of megabytes.
  std::string out(text.size() / 4 * 3, '\0');
  size_t written = 0;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        // Padding may only close the final group, in its last one or two places.
        if (!last || k < 2) return std::nullopt;
        values[k] = 0;
        ++padding;
        continue;
      }
      // Refuses a character after padding, as in "QQ=A".
      if (padding > 0) return std::nullopt;
      values[k] = kReverse[static_cast<uint8_t>(c)];
      if (values[k] < 0) return std::nullopt;
    }
    const uint32_t n = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    out[written++] = static_cast<char>((n >> 16) & 0xFF);
    // Each "=" stands for one byte less: "QQ==" yields one byte, a group with one "=" yields two.
    if (padding < 2) out[written++] = static_cast<char>((n >> 8) & 0xFF);
    if (padding < 1) out[written++] = static_cast<char>(n & 0xFF);
  }
  // Cuts off the places reserved for bytes that padding left out.
  out.resize(written);
  return out;
}

}  // namespace Base64
