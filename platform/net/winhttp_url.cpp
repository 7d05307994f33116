// WinHttpCrackUrl and the host rules shared by the requests.
#include <cwctype>
#include <string>

#include "winhttp.h"
#include "winhttp_internal.h"
#include "win_error.h"

namespace {

// Splits http and https URLs into their parts and tells loopback host names from others. CrackUrl
// finds the parts as offsets into the URL; WinHttpCrackUrl applies those offsets to the caller's
// own string and passes each part to SetPart, which stores a pointer or copies the text. CrackUrl
// hands errors back through its argument, and WinHttpCrackUrl turns them into the thread's last
// error. IsLoopbackHost works on a bare host name.
bool SetPart(LPWSTR& pointer, DWORD& length, const wchar_t* start, std::size_t count) {
  if (length == 0 && !pointer) return true;  // not asked for
  if (!pointer) {
    pointer = const_cast<LPWSTR>(start);
    length = static_cast<DWORD>(count);
    return true;
  }
  // The buffer must also hold the terminator: a part of 4 characters needs a length of at least 5.
  // On failure the length becomes that needed size; on success it excludes the terminator.
  if (length <= count) {
    length = static_cast<DWORD>(count + 1);
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) pointer[i] = start[i];
  pointer[count] = L'\0';
  length = static_cast<DWORD>(count);
  return true;
}

}  // namespace

namespace vorlane::net::detail {

bool CrackUrl(const std::wstring& url, CrackedUrl& out, DWORD& error) {
  out = CrackedUrl();
  const std::size_t schemeEnd = url.find(L"://");
  if (schemeEnd == std::wstring::npos) {
    error = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    return false;
  }
  std::wstring scheme = url.substr(0, schemeEnd);
  for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(c));
  if (scheme == L"http") {
    out.scheme = INTERNET_SCHEME_HTTP;
  } else if (scheme == L"https") {
    out.scheme = INTERNET_SCHEME_HTTPS;
  } else {
    error = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    return false;
  }
  out.schemeStart = 0;
  out.schemeLength = schemeEnd;
  const std::size_t authorityStart = schemeEnd + 3;
  // The first of these characters ends the authority, so an @ or a colon in the path or query is
  // not taken for user info or a port.
  std::size_t authorityEnd = url.find_first_of(L"/?#", authorityStart);
  if (authorityEnd == std::wstring::npos) authorityEnd = url.size();
  std::size_t hostStart = authorityStart;
  const std::size_t at = url.rfind(L'@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at != std::wstring::npos && at >= authorityStart && at < authorityEnd) {
    const std::size_t colon = url.find(L':', authorityStart);
    const std::size_t userEnd = colon != std::wstring::npos && colon < at ? colon : at;
    out.userStart = authorityStart;
    out.userLength = userEnd - authorityStart;
    if (userEnd < at) {
      out.passwordStart = userEnd + 1;
      out.passwordLength = at - userEnd - 1;
    }
    hostStart = at + 1;
  }
  std::size_t hostEnd = authorityEnd;
  std::size_t portStart = std::wstring::npos;
  if (hostStart < authorityEnd && url[hostStart] == L'[') {
    const std::size_t close = url.find(L']', hostStart);
    if (close == std::wstring::npos || close >= authorityEnd) {
      error = ERROR_WINHTTP_INVALID_URL;
      return false;
    }
    out.hostStart = hostStart + 1;
    out.hostLength = close - hostStart - 1;
    if (close + 1 < authorityEnd) {
      if (url[close + 1] != L':') {
        error = ERROR_WINHTTP_INVALID_URL;
        return false;
      }
      portStart = close + 2;
    }
  } else {
    const std::size_t colon = url.find(L':', hostStart);
    if (colon != std::wstring::npos && colon < authorityEnd) {
      hostEnd = colon;
      portStart = colon + 1;
    }
    out.hostStart = hostStart;
    out.hostLength = hostEnd - hostStart;
  }
  if (out.hostLength == 0) {
    error = ERROR_WINHTTP_INVALID_URL;
    return false;
  }
  out.port = out.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (portStart != std::wstring::npos && portStart < authorityEnd) {
    unsigned long port = 0;
    for (std::size_t i = portStart; i < authorityEnd; ++i) {
      // Testing the value before the next digit is added keeps a long run of digits from
      // overflowing; one that passes the limit on its last digit, such as 65536, is caught after
      // the loop.
      if (url[i] < L'0' || url[i] > L'9' || port > 65535) {
        error = ERROR_WINHTTP_INVALID_URL;
        return false;
      }
      port = port * 10 + static_cast<unsigned long>(url[i] - L'0');
    }
    if (port == 0 || port > 65535) {
      error = ERROR_WINHTTP_INVALID_URL;
      return false;
    }
    out.port = static_cast<INTERNET_PORT>(port);
  }
  const std::size_t extraStart = url.find_first_of(L"?#", authorityEnd);
  out.pathStart = authorityEnd;
  out.pathLength = (extraStart == std::wstring::npos ? url.size() : extraStart) - authorityEnd;
  out.extraStart = extraStart == std::wstring::npos ? url.size() : extraStart;
  out.extraLength = url.size() - out.extraStart;
  return true;
}

bool IsLoopbackHost(const std::string& hostIn) {
  std::string host;
  for (char c : hostIn) host += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  int parts = 0;
  int first = -1;
  std::size_t i = 0;
  while (true) {
    std::size_t j = i;
    long value = 0;
    while (j < host.size() && host[j] >= '0' && host[j] <= '9' && j - i < 3) value = value * 10 + (host[j++] - '0');
    if (j == i || value > 255) return false;
    if (parts == 0) first = static_cast<int>(value);
    ++parts;
    if (j == host.size()) break;
    if (host[j] != '.') return false;
    i = j + 1;
  }
  return parts == 4 && first == 127;
}

}  // namespace vorlane::net::detail

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD, LPURL_COMPONENTS c) {
  if (!url || !c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring text = urlLength ? std::wstring(url, urlLength) : std::wstring(url);
  vorlane::net::detail::CrackedUrl parts;
  DWORD error = 0;
  if (!vorlane::net::detail::CrackUrl(text, parts, error)) {
    SetLastError(error);
    return FALSE;
  }
  c->nScheme = parts.scheme;
  c->nPort = parts.port;
  // The pointers are based on the caller's string because the local copy ends with this call. With
  // fits last in each line, SetPart runs for every part, so one failed call reports all the needed
  // sizes.
  bool fits = SetPart(c->lpszScheme, c->dwSchemeLength, url + parts.schemeStart, parts.schemeLength);
  fits = SetPart(c->lpszHostName, c->dwHostNameLength, url + parts.hostStart, parts.hostLength) && fits;
  fits = SetPart(c->lpszUserName, c->dwUserNameLength, url + parts.userStart, parts.userLength) && fits;
  fits = SetPart(c->lpszPassword, c->dwPasswordLength, url + parts.passwordStart, parts.passwordLength) && fits;
  fits = SetPart(c->lpszUrlPath, c->dwUrlPathLength, url + parts.pathStart, parts.pathLength) && fits;
  fits = SetPart(c->lpszExtraInfo, c->dwExtraInfoLength, url + parts.extraStart, parts.extraLength) && fits;
  if (!fits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
