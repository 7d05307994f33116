#pragma once
// The small synchronous HTTP client every server call shares: a GET that
// returns bytes and a POST that sends a JSON body and returns the reply,
// both on the calling thread over WinHTTP. It knows nothing of JSON.
//
// Every request first meets the address rule (IsAllowedServiceUrl) and is
// refused, sending nothing, when it fails it (status kRefusedAddressStatus).
// Bodies are capped: what would pass the cap fails with "Reply too large."
// and nothing of it is kept. A body that breaks off fails too.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "on_string.h"

class NetworkSettings;

// The result of one server call: ok when it reached its goal (each call says
// what that is), the HTTP status (0: no reply was read; kRefusedAddressStatus:
// the address was refused and nothing was sent) and a message. The two
// further texts are left empty by every call.
struct NetRequestResult {
  bool ok = false;
  int status = 0;
  ON_wString message;
  ON_wString content_type;
  ON_wString body_text;
};

// The server's address when the settings name none (always https).
inline constexpr const wchar_t* kBuiltInServerUrl = L"https://updates.vorlane.invalid";
// The status a call reports when the address rule refused its address.
inline constexpr int kRefusedAddressStatus = -1;

// Caps on what a reply may hold.
inline constexpr std::size_t kMaxJsonReplyBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxAnnouncementImageBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxDownloadBytes = std::size_t{16} << 20;

// GET of an absolute http(s) URL or of a path on the configured server (a
// text without "http://" or "https://"; a text naming another scheme
// ("file://...") is refused). Plain http off the loopback host is asked over
// https. True only for a status below 400 with a non-empty body; a status of
// 400 or more gives "HTTP error: <status>" with the error page's bytes in
// `body`. Outputs are reset first.
bool HttpGet(NetworkSettings& settings, const wchar_t* url, int timeoutMs, int& status,
             std::vector<unsigned char>& body, std::wstring& error, std::size_t maxBytes = kMaxDownloadBytes);
// POST of a JSON body (UTF-8) to a path on the configured server. True
// whenever a reply arrived, whatever its status; the reply is capped at
// kMaxJsonReplyBytes. Error texts are localized.
bool HttpPostJson(NetworkSettings& settings, const wchar_t* path, const std::string& json, int timeoutMs, int& status,
                  std::string& response, std::wstring& error);
// The configured server's base (normalized, without its trailing slash)
// followed by the path, given with or without its leading slash. The caller
// holds the settings' mutex.
std::wstring JoinServerUrl(const NetworkSettings& settings, std::wstring_view path);
// The address a GET of `url` goes to (see HttpGet); empty when a text names a
// scheme other than http and https. Takes the settings' mutex.
std::wstring ResolveGetUrl(NetworkSettings& settings, std::wstring_view url);

// The time-out a service call uses: `ms`, unless tests set another one.
int ServiceTimeoutMs(int ms);
