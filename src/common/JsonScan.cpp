/*
 * Finds single values in a JSON text by searching for their quoted key, without building a tree.
 * JsonKeyEnd locates the key, JsonValueStart steps from there to the value, and that position goes
 * on to JsonReadStringAt or JsonReadBoolAt. Both readers reject a position at or past the end, so
 * an npos can be handed to them unchecked. JsonObjectsOfArray starts from the same key search but
 * copies out whole objects, which can be searched in turn. No state is kept between calls.
 */
#include "common/JsonScan.h"

#include <cstdint>

namespace {

bool IsJsonScanBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int JsonHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at json[at..at+3]; -1 when they do not fit or are not hex.
int JsonHex4(std::string_view json, std::size_t at) {
  // The first test keeps the unsigned subtraction from wrapping when at lies past the end.
  if (at > json.size() || json.size() - at < 4) return -1;
  int value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = JsonHexDigit(json[at + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Appends cp as one to four UTF-8 bytes: the lead byte carries the top bits, each following byte
// six more. U+00E9 gives C3 A9.
void AppendJsonCodePoint(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::size_t JsonKeyEnd(std::string_view json, std::string_view key) {
  std::string pattern;
  pattern.reserve(key.size() + 2);
  pattern += '"';
  pattern += key;
  pattern += '"';
  // The quotes are part of the search, so the key id does not match inside "uuid".
  const std::size_t at = json.find(pattern);
  return at == std::string_view::npos ? at : at + pattern.size();
}

std::size_t JsonValueStart(std::string_view json, std::string_view key) {
  const std::size_t keyEnd = JsonKeyEnd(json, key);
  if (keyEnd == std::string_view::npos) return keyEnd;
  std::size_t at = json.find(':', keyEnd);
  if (at == std::string_view::npos) return at;
  ++at;
  while (at < json.size() && IsJsonScanBlank(json[at])) ++at;
  return at < json.size() ? at : std::string_view::npos;
}

bool JsonReadStringAt(std::string_view json, std::size_t at, std::string& out) {
  if (at >= json.size() || json[at] != '"') return false;
  ++at;
  // Decoded into a local string, so that out keeps its value when the closing quote is missing.
  std::string result;
  while (at < json.size()) {
    // Plain bytes go over in runs: a long value (a whole curve text) costs
    // one copy, not one append per byte.
    std::size_t run = at;
    while (run < json.size() && json[run] != '"' && json[run] != '\\') ++run;
    result.append(json.data() + at, run - at);
    at = run;
    if (at >= json.size()) break;
    const char c = json[at++];
    if (c == '"') {
      out = std::move(result);
      return true;
    }
    if (at >= json.size()) break;
    const char e = json[at++];
    switch (e) {
      case 'b': result += '\b'; break;
      case 'f': result += '\f'; break;
      case 'n': result += '\n'; break;
      case 'r': result += '\r'; break;
      case 't': result += '\t'; break;
      case 'u': {
        const int high = JsonHex4(json, at);
        if (high < 0) {
          result += 'u';  // the bytes after it are read as written
          break;
        }
        std::uint32_t cp = static_cast<std::uint32_t>(high);
        at += 4;
        if (high >= 0xD800 && high <= 0xDBFF && json.size() - at >= 6 && json[at] == '\\' && json[at + 1] == 'u') {
          const int low = JsonHex4(json, at + 2);
          // When the second escape is not a low half, at stays in front of it and the next round
          // decodes it by itself.
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // Each half gives ten bits: D83D and DE00 leave 0x3D and 0x200, which join to 0xF600
            // and become U+1F600.
            cp = 0x10000 +
                 ((static_cast<std::uint32_t>(high - 0xD800) << 10) | static_cast<std::uint32_t>(low - 0xDC00));
            at += 6;
          }
        }
        AppendJsonCodePoint(result, cp);
        break;
      }
      default: result += e; break;  // \" \\ \/ and any other byte stand for themselves
    }
  }
  return false;
}

bool JsonReadBoolAt(std::string_view json, std::size_t at, bool& value) {
  if (at >= json.size()) return false;
  const std::string_view rest = json.substr(at);
  // substr cuts the length to what is left, so a text shorter than the literal compares unequal
  // instead of being read past its end.
  if (rest.substr(0, 4) == "true") {
    value = true;
    return true;
  }
  if (rest.substr(0, 5) == "false") {
    value = false;
    return true;
  }
  return false;
}

bool JsonObjectsOfArray(std::string_view json, std::string_view key, std::vector<std::string>& objects) {
  objects.clear();
  const std::size_t keyEnd = JsonKeyEnd(json, key);
  if (keyEnd == std::string_view::npos) return false;
  const std::size_t bracket = json.find('[', keyEnd);
  if (bracket == std::string_view::npos) return false;
  bool inString = false, escape = false;
  int depth = 0;
  std::size_t objectStart = 0;
  for (std::size_t at = bracket + 1; at < json.size(); ++at) {
    const char c = json[at];
    if (inString) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{') {
      if (depth == 0) objectStart = at;
      ++depth;
    } else if (c == '}') {
      // Objects are copied when the depth returns to 0: {"a":{"b":1}} is one entry, its inner
      // object part of it. A closing brace at depth 0 is ignored, which keeps the depth from going
      // negative.
      if (depth > 0 && --depth == 0) objects.emplace_back(json.substr(objectStart, at - objectStart + 1));
    } else if (c == ']' && depth == 0) {
      break;
    }
  }
  return true;
}
