/*
 * Supplies the text, URL and JSON helpers beneath the HTTP client and the announcement calls. The
 * URL helpers build on each other: NormalizeUrl asks IsLoopbackUrl, which relies on SplitUrl and
 * WinHTTP's own parser. The JSON readers look a key up in the raw text on each call and build no
 * document tree. Nothing is shared between calls except the thread's last error, which SplitUrl
 * leaves for its caller to read.
 */
#include "net/NetText.h"

#include <cstdint>
#include <cstdio>
#include <cwctype>

#include "common/JsonScan.h"
#include "win_api.h"
#include "winhttp.h"

namespace {

bool IsTrimBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

std::string Utf16ToUtf8(std::wstring_view text) { return text.empty() ? std::string() : vorlane::win::ToUtf8(text); }

std::wstring Utf8ToUtf16(std::string_view text) { return text.empty() ? std::wstring() : vorlane::win::FromUtf8(text); }

std::wstring TrimWhitespace(std::wstring_view text) {
  // The range from first up to last shrinks from both ends; for an all-blank text they meet and
  // the result is empty.
  std::size_t first = 0, last = text.size();
  while (first < last && IsTrimBlank(text[first])) ++first;
  while (last > first && IsTrimBlank(text[last - 1])) --last;
  return std::wstring(text.substr(first, last - first));
}

std::wstring ToLowerCase(std::wstring_view text) {
  std::wstring out(text);
  // Each character is replaced by one character, so positions found in the copy also hold in the
  // original; NormalizeUrl and ResolveGetUrl rely on this when they cut off the scheme.
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

std::wstring GetSystemErrorText(DWORD code) {
  if (code == 0) return std::wstring();
  LPWSTR buffer = nullptr;
  // The system allocates the buffer, so it must be released with LocalFree after copying. Inserts
  // are ignored because no arguments are passed for placeholders such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || !buffer) return std::wstring();
  const std::wstring text(buffer, length);
  LocalFree(buffer);
  // System messages usually end in a line break, which would split the error text.
  return TrimWhitespace(text);
}

bool SplitUrl(std::wstring_view url, UrlParts& out) {
  out = UrlParts();
  const std::wstring text(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point into the given text instead
  // of copying, so `text` must live until the parts are assigned below.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (text.empty()) {
    // Send reads the last error after a false return, so this early exit has to set one itself.
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return false;
  }
  if (!WinHttpCrackUrl(text.c_str(), 0, 0, &parts) || !parts.lpszHostName) return false;
  out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.pathAndExtra.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // "/a?b=1" arrives as the path "/a" and the extra part "?b=1"; joined, they form the request
  // target.
  if (parts.dwExtraInfoLength) out.pathAndExtra.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  out.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

bool IsLoopbackUrl(std::wstring_view url) {
  UrlParts parts;
  // An address that cannot be split counts as not loopback, so plain http is switched to https for
  // it.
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
    // Without the unsigned cast, UTF-8 bytes from 128 up could be negative, fall below 32 and be
    // escaped as control characters.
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
  // Cleared first, so a missing key leaves an empty string; JsonGetBool and JsonGetInt leave the
  // caller's value alone in that case.
  value.clear();
  const std::size_t at = JsonValueStart(json, key);
  return at != std::string_view::npos && JsonReadStringAt(json, at, value);
}

bool JsonGetBool(std::string_view json, std::string_view key, bool& value) {
  const std::size_t at = JsonValueStart(json, key);
  return at != std::string_view::npos && JsonReadBoolAt(json, at, value);
}

bool JsonGetInt(std::string_view json, std::string_view key, int& value) {
  std::size_t i = JsonValueStart(json, key);
  if (i == std::string_view::npos) return false;
  // Numbers sent as strings are accepted too: 12 and "12" both give 12. Reading stops at the first
  // non-digit, so 12.7 also gives 12.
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
  // Negates in unsigned arithmetic: for -5 the low 32 bits become 0xFFFFFFFB, which the cast below
  // turns into -5.
  if (negative) accumulator = ~accumulator + 1;
  value = static_cast<int>(static_cast<std::uint32_t>(accumulator & 0xFFFFFFFFu));
  return true;
}

bool JsonGetObjectArray(std::string_view json, std::string_view key, std::vector<std::string>& objects) {
  return JsonObjectsOfArray(json, key, objects);
}
