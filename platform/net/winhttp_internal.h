#pragma once
// Shared between the stand-in's files; not for the plug-in.
#include <cstddef>
#include <string>

#include "winhttp.h"

namespace vorlane::net::detail {

// Offsets of a URL's parts (WinHttpCrackUrl's rules).
struct CrackedUrl {
  INTERNET_SCHEME scheme = 0;
  INTERNET_PORT port = 0;
  std::size_t schemeStart = 0, schemeLength = 0;
  std::size_t userStart = 0, userLength = 0;
  std::size_t passwordStart = 0, passwordLength = 0;
  std::size_t hostStart = 0, hostLength = 0;
  std::size_t pathStart = 0, pathLength = 0;
  std::size_t extraStart = 0, extraLength = 0;
};
bool CrackUrl(const std::wstring& url, CrackedUrl& out, DWORD& error);

// localhost, 127.0.0.0/8 in four decimal parts, ::1 (with or without brackets).
bool IsLoopbackHost(const std::string& host);

}  // namespace vorlane::net::detail
