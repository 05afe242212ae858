/*
 * Pulls an application's identifier out of its bundle folder by loading the Info.plist into memory
 * and scanning it tag by tag. The scanner keeps only the text and a position and hands out views
 * into that text; the loop that consumes them carries the nesting depth and the last key seen.
 * Entities are resolved late, once a whole key or value has been gathered. A failure along the way
 * ends the search with an empty optional, without a reason.
 */
#include "Shared/Platform/BundleInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// An Info.plist is a few kilobytes; anything this large is not one.
constexpr size_t kMaxPlistBytes = 1 << 20;

std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  bool ok = true;
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read error discards what was gathered, because a shortened plist could otherwise be
    // scanned as if it were whole.
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    // Checked after the append, so the string may overshoot by up to one buffer before the file is
    // refused; exactly 1048576 bytes still pass.
    if (text.size() > kMaxPlistBytes) {
      ok = false;
      break;
    }
  }
  close(fd);
  if (!ok) return std::nullopt;
  return text;
}

// Expects a code point already checked by unescape; it tests no range itself. U+00E9 takes the
// two-byte form: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits, 0x29, give 0xA9.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Character data with the five named entities and numeric references resolved; nothing for
// a reference that is not well formed.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const size_t end = text.find(';', i);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp") {
      out += '&';
    } else if (entity == "lt") {
      out += '<';
    } else if (entity == "gt") {
      out += '>';
    } else if (entity == "quot") {
      out += '"';
    } else if (entity == "apos") {
      out += '\'';
    } else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x';
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      // Eight digits at most keep the sum within 32 bits: the largest hex value is 0xFFFFFFFF, the
      // largest decimal one 99999999. Leading zeros count towards the limit.
      if (digits.empty() || digits.size() > 8) return std::nullopt;
      uint32_t code = 0;
      for (const char c : digits) {
        int value = -1;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
        if (value < 0) return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(value);
      }
      // Zero, surrogates and values past the Unicode range are refused here, since appendUtf8
      // would encode them unchecked.
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
      appendUtf8(out, code);
    } else {
      return std::nullopt;
    }
    i = end + 1;
  }
  return out;
}

// One piece of the document: a tag or the character data between two tags.
struct Token {
  enum Kind { open, close, empty, text, end, error } kind;
  // Points into the text given to the Scanner, so that text must outlive the token.
  std::string_view name;  // tag name, or the raw character data
};

// Neither matches closing names to opening ones nor tracks nesting; the caller counts depth from
// the token kinds.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  Token next() {
    while (pos_ < text_.size()) {
      if (text_[pos_] != '<') {
        const size_t start = pos_;
        pos_ = text_.find('<', pos_);
        if (pos_ == std::string_view::npos) pos_ = text_.size();
        return {Token::text, text_.substr(start, pos_ - start)};
      }
      // The order matters: the bare "<!" also begins comments and CDATA, and tried earlier it
      // would stop at the first ">" inside them.
      if (skip("<?", "?>") || skip("<!--", "-->") || skip("<![CDATA[", "]]>") || skip("<!", ">")) {
        if (pos_ == std::string_view::npos) return {Token::error, {}};
        continue;
      }
      const size_t close = text_.find('>', pos_);
      if (close == std::string_view::npos) return {Token::error, {}};
      std::string_view tag = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      Token::Kind kind = Token::open;
      if (!tag.empty() && tag.front() == '/') {
        kind = Token::close;
        tag.remove_prefix(1);
      } else if (!tag.empty() && tag.back() == '/') {
        kind = Token::empty;
        tag.remove_suffix(1);
      }
      // Attributes are dropped: plist version="1.0" yields "plist". Without white space nameEnd is
      // npos and substr takes the whole tag.
      const size_t nameEnd = tag.find_first_of(" \t\r\n");
      return {kind, tag.substr(0, nameEnd)};
    }
    return {Token::end, {}};
  }

 private:
  // Steps over a construct that carries no plist data; npos in pos_ when it never ends.
  bool skip(std::string_view opening, std::string_view closing) {
    if (text_.substr(pos_, opening.size()) != opening) return false;
    const size_t end = text_.find(closing, pos_ + opening.size());
    pos_ = end == std::string_view::npos ? end : end + closing.size();
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

namespace BundleInfo {

std::optional<std::string> identifierFromPlist(std::string_view text) {
  Scanner scanner(text);
  // Depth counts open elements; <plist> is 1 and its top-level <dict> is 2, so the keys
  // of that dictionary sit at depth 3.
  int depth = 0;
  bool inTopDict = false;
  bool sawDict = false;
  std::optional<std::string> currentKey;
  bool readingKey = false, readingString = false;
  std::string keyText, stringText;
  bool valueFollowsKey = false;
  while (true) {
    const Token token = scanner.next();
    switch (token.kind) {
      case Token::end:
      case Token::error:
        return std::nullopt;
      case Token::text:
        // Appended, since a comment inside an element splits its text into several tokens.
        if (readingKey) keyText.append(token.name);
        else if (readingString) stringText.append(token.name);
        break;
      case Token::empty:
        // A self-closed element has no close token and leaves depth alone, so its value is dealt
        // with here; an empty string element gives an identifier that is present but empty.
        if (inTopDict && depth == 2) {
          if (token.name == "string" && valueFollowsKey && currentKey == "CFBundleIdentifier") {
            return std::string();
          }
          valueFollowsKey = false;
        }
        break;
      case Token::open:
        ++depth;
        if (depth == 1 && token.name != "plist") return std::nullopt;
        if (depth == 2) {
          if (token.name != "dict" || sawDict) return std::nullopt;
          inTopDict = sawDict = true;
        }
        // Only depth 3 is looked at, so the same key inside a nested dictionary, at depth 4 or
        // more, is passed over.
        if (inTopDict && depth == 3) {
          if (token.name == "key") {
            readingKey = true;
            keyText.clear();
          } else if (token.name == "string" && valueFollowsKey) {
            readingString = true;
            stringText.clear();
          }
        }
        break;
      case Token::close:
        if (inTopDict && depth == 2) return std::nullopt;  // the top dictionary ended
        if (inTopDict && depth == 3) {
          if (readingKey) {
            readingKey = false;
            currentKey = unescape(keyText);
            valueFollowsKey = currentKey.has_value();
          } else if (readingString) {
            readingString = false;
            if (currentKey == "CFBundleIdentifier") return unescape(stringText);
            valueFollowsKey = false;
          } else {
            // A value of another type uses up the key: after an integer for CFBundleIdentifier, a
            // following string is not taken.
            valueFollowsKey = false;
          }
        }
        if (--depth < 0) return std::nullopt;
        break;
    }
  }
}

std::optional<std::string> identifier(const std::string& bundlePath) {
  struct stat info {};
  if (stat(bundlePath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  const auto text = readSmallFile(bundlePath + "/Contents/Info.plist");
  if (!text) return std::nullopt;
  return identifierFromPlist(*text);
}

}  // namespace BundleInfo
