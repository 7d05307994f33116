/*
 * Judges an address from its text alone, without resolving any name. IsAllowedServiceUrl rejects
 * blanks, matches the scheme, and cuts out the authority. SplitHost then takes the host from it,
 * and IsLoopbackHost is asked only when the scheme is plain http.
 */
#include "net/AnnouncementRecords.h"

#include <cwctype>
#include <string>

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size() || std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

// The host part of an authority: without port, brackets kept for IPv6.
bool SplitHost(const std::wstring& authority, std::wstring& host) {
  if (authority.empty() || authority.find(L'@') != std::wstring::npos) return false;
  if (authority[0] == L'[') {
    const size_t close = authority.find(L']');
    if (close == std::wstring::npos) return false;
    host = authority.substr(0, close + 1);
    // Only a port may follow the bracket: "[::1]:8080" passes, "[::1]x" does not.
    const std::wstring rest = authority.substr(close + 1);
    return rest.empty() || rest[0] == L':';
  }
  host = authority.substr(0, authority.find(L':'));
  return !host.empty();
}

bool IsLoopbackHost(std::wstring host) {
  for (wchar_t& c : host) c = static_cast<wchar_t>(std::towlower(c));
  if (host == L"localhost" || host == L"[::1]") return true;
  // 127.0.0.0/8 written as four decimal parts.
  int parts = 0;
  size_t i = 0;
  int first = -1;
  // The bound includes the end so that a trailing dot is caught: in "127.0.0.1." the fifth part
  // starts at the end, has no digits and is refused.
  while (i <= host.size()) {
    size_t j = i;
    long value = 0;
    while (j < host.size() && host[j] >= L'0' && host[j] <= L'9' && j - i < 3) value = value * 10 + (host[j++] - L'0');
    if (j == i || value > 255) return false;
    if (parts == 0) first = static_cast<int>(value);
    ++parts;
    if (j == host.size()) break;
    if (host[j] != L'.') return false;
    i = j + 1;
  }
  return parts == 4 && first == 127;
}

}  // namespace

bool IsAllowedServiceUrl(const wchar_t* url) {
  if (!url) return false;
  const std::wstring text(url);
  for (wchar_t c : text) {
    if (c <= L' ' || c == 0x7F) return false;  // no blanks or control characters anywhere
  }
  bool secure = false;
  size_t schemeLength = 0;
  if (StartsWithNoCase(text, L"https://")) {
    secure = true;
    schemeLength = 8;
  } else if (StartsWithNoCase(text, L"http://")) {
    schemeLength = 7;
  } else {
    return false;
  }
  const size_t end = text.find_first_of(L"/?#", schemeLength);
  const std::wstring authority =
      text.substr(schemeLength, end == std::wstring::npos ? std::wstring::npos : end - schemeLength);
  std::wstring host;
  if (!SplitHost(authority, host)) return false;
  return secure || IsLoopbackHost(host);
}
