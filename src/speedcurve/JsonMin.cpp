/*
 * Escapes text for JSON output, finds values by key in JSON text, and converts between UTF-16 and
 * UTF-8. The three readers hold no scanning code of their own: they hand the key to the shared
 * JSON scan helpers, and the string and bool readers first get the offset of the value and then
 * decode it there. The two conversions follow one pattern, a sizing call followed by a filling
 * call, and share no state.
 */
#include "speedcurve/JsonMin.h"

#include <climits>
#include <cstdint>

#include "common/JsonScan.h"
#include "win_text.h"

std::string EscapeJsonText(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size() + 8);
  // Start of the run not yet copied. Each escaped byte flushes the run before it and moves this
  // one past itself.
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const auto byte = static_cast<unsigned char>(c);
    // Bytes that stay as they are go over in runs.
    if (byte >= 0x20 && c != '\\' && c != '"') continue;
    out.append(utf8.data() + plainStart, i - plainStart);
    plainStart = i + 1;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Every other control byte is escaped as well: a raw one makes the
        // text invalid JSON for any strict reader on the other side.
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  out.append(utf8.data() + plainStart, utf8.size() - plainStart);
  return out;
}

bool JsonFindString(std::string_view json, std::string_view key, std::string& value) {
  // The offset is tested before it is used, so a missing key returns false without reaching the
  // decoder.
  const std::size_t at = JsonValueStart(json, key);
  return at != std::string_view::npos && JsonReadStringAt(json, at, value);
}

bool JsonFindBool(std::string_view json, std::string_view key, bool& value) {
  const std::size_t at = JsonValueStart(json, key);
  return at != std::string_view::npos && JsonReadBoolAt(json, at, value);
}

bool JsonFindObjectArray(std::string_view json, std::string_view key, std::vector<std::string>& objects) {
  return JsonObjectsOfArray(json, key, objects);
}

bool WideToUtf8(const std::wstring& wide, std::string& utf8) {
  utf8.clear();
  if (wide.empty()) return true;
  // The system call takes its length as an int, so a longer text is refused before the cast could
  // wrap.
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed < 1) return false;
  utf8.resize(static_cast<std::size_t>(needed));
  // The second call must fill exactly the measured size; otherwise the output is emptied, so that
  // a failure leaves no partial text.
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), needed, nullptr, nullptr) != needed) {
    utf8.clear();
    return false;
  }
  return true;
}

bool Utf8ToWide(const std::string& utf8, std::wstring& wide) {
  wide.clear();
  if (utf8.empty()) return true;
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (needed < 1) return false;
  wide.resize(static_cast<std::size_t>(needed));
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed) != needed) {
    wide.clear();
    return false;
  }
  return true;
}
