#include "net/NetText.h"

#include <cstdint>
#include <cstdio>
#include <cwctype>

#include "win_api.h"
#include "winhttp.h"

namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsTrimBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// The position after the colon of the first "key" and the blanks behind it;
// npos when the key, the colon or anything after them is missing.
std::size_t ValueStart(std::string_view json, std::string_view key) {
  std::string pattern;
  pattern.reserve(key.size() + 2);
  pattern += '"';
  pattern += key;
  pattern += '"';
  const std::size_t at = json.find(pattern);
  if (at == std::string_view::npos) return std::string_view::npos;
  std::size_t i = json.find(':', at + pattern.size());
  if (i == std::string_view::npos) return std::string_view::npos;
  ++i;
  while (i < json.size() && IsJsonBlank(json[i])) ++i;
  return i < json.size() ? i : std::string_view::npos;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits at `at`; -1 when fewer remain or one is not a digit.
long ParseHex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += '?';
  }
}

}  // namespace

std::string Utf16ToUtf8(std::wstring_view text) { return text.empty() ? std::string() : vorlane::win::ToUtf8(text); }

std::wstring Utf8ToUtf16(std::string_view text) { return text.empty() ? std::wstring() : vorlane::win::FromUtf8(text); }

std::wstring TrimWhitespace(std::wstring_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsTrimBlank(text[first])) ++first;
  while (last > first && IsTrimBlank(text[last - 1])) --last;
  return std::wstring(text.substr(first, last - first));
}

std::wstring ToLowerCase(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

std::wstring GetSystemErrorText(DWORD code) {
  if (code == 0) return std::wstring();
  LPWSTR buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                     code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || !buffer) return std::wstring();
  const std::wstring text(buffer, length);
  LocalFree(buffer);
  return TrimWhitespace(text);
}

bool SplitUrl(std::wstring_view url, UrlParts& out) {
  out = UrlParts();
  const std::wstring text(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (text.empty()) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return false;
  }
  if (!WinHttpCrackUrl(text.c_str(), 0, 0, &parts) || !parts.lpszHostName) return false;
  out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.pathAndExtra.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.dwExtraInfoLength) out.pathAndExtra.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  out.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

bool IsLoopbackUrl(std::wstring_view url) {
  UrlParts parts;
  if (!SplitUrl(url, parts)) return false;
  const std::wstring host = ToLowerCase(TrimWhitespace(parts.host));
  return host == L"localhost" || host == L"127.0.0.1" || host == L"::1";
}

std::wstring NormalizeUrl(std::wstring_view url, std::wstring_view fallback) {
  std::wstring text = TrimWhitespace(url);
  if (text.empty()) text = TrimWhitespace(fallback);
  if (text.empty()) return text;
  while (!text.empty() && (text.back() == L'/' || text.back() == L'\\')) text.pop_back();
  if (text.find(L"://") == std::wstring::npos) text = L"https://" + text;
  if (ToLowerCase(text).rfind(L"http://", 0) == 0 && !IsLoopbackUrl(text)) text = L"https://" + text.substr(7);
  return text;
}

std::string JsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      case 34: out += "\\\""; break;
      case 92: out += "\\\\"; break;
      default:
        if (c < 32) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

bool JsonGetString(std::string_view json, std::string_view key, std::string& value) {
  value.clear();
  std::size_t i = ValueStart(json, key);
  if (i == std::string_view::npos || json[i] != '"') return false;
  ++i;
  std::string out;
  while (i < json.size()) {
    const char c = json[i];
    if (c == '"') {
      value = std::move(out);
      return true;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (++i >= json.size()) break;
    const char e = json[i++];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        const long high = ParseHex4(json, i);
        if (high < 0) {
          out += 'u';
          break;
        }
        i += 4;
        std::uint32_t cp = static_cast<std::uint32_t>(high);
        if (high >= 0xD800 && high <= 0xDBFF && i + 1 < json.size() && json[i] == '\\' && json[i + 1] == 'u') {
          const long low = ParseHex4(json, i + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + (static_cast<std::uint32_t>(high) - 0xD800) * 0x400 + (static_cast<std::uint32_t>(low) - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, cp);
        break;
      }
      default:
        out += e;  // quote, slash, backslash and anything else stand for themselves
    }
  }
  return false;
}

bool JsonGetBool(std::string_view json, std::string_view key, bool& value) {
  const std::size_t i = ValueStart(json, key);
  if (i == std::string_view::npos) return false;
  const std::string_view rest = json.substr(i);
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

bool JsonGetInt(std::string_view json, std::string_view key, int& value) {
  std::size_t i = ValueStart(json, key);
  if (i == std::string_view::npos) return false;
  const bool quoted = json[i] == '"';
  if (quoted) ++i;
  const bool negative = i < json.size() && json[i] == '-';
  if (negative) ++i;
  std::uint64_t accumulator = 0;
  bool digits = false;
  while (i < json.size() && json[i] >= '0' && json[i] <= '9') {
    accumulator = accumulator * 10 + static_cast<std::uint64_t>(json[i] - '0');
    digits = true;
    ++i;
  }
  if (!digits) return false;
  if (negative) accumulator = ~accumulator + 1;
  value = static_cast<int>(static_cast<std::uint32_t>(accumulator & 0xFFFFFFFFu));
  return true;
}

bool JsonGetObjectArray(std::string_view json, std::string_view key, std::vector<std::string>& objects) {
  objects.clear();
  std::string pattern;
  pattern += '"';
  pattern += key;
  pattern += '"';
  const std::size_t at = json.find(pattern);
  if (at == std::string_view::npos) return false;
  const std::size_t bracket = json.find('[', at + pattern.size());
  if (bracket == std::string_view::npos) return false;
  bool inString = false, escaped = false;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = bracket + 1; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{') {
      if (depth == 0) start = i;
      ++depth;
    } else if (c == '}') {
      if (depth > 0 && --depth == 0) objects.emplace_back(json.substr(start, i - start + 1));
    } else if (c == ']' && depth == 0) {
      break;
    }
  }
  return true;
}
