#pragma once
// The records the announcement service hands to its callers, the address rule
// every request follows, and the two fetches. No request leaves this machine
// yet: each fetch answers as an unreachable server does (ok false, HTTP
// status 0), which callers show as "connect to the internet".
#include <vector>

#include "net/NetworkSettings.h"
#include "on_string.h"

// One announcement as the service describes it.
struct AnnouncementInfo {
  int announcement_id = 0;
  int revision = 1;
  ON_wString kind;
  ON_wString update_version;
  ON_wString update_url;
  ON_wString title;
  ON_wString content;
  ON_wString link_url;
  ON_wString image_url;
  ON_wString font_name;
  int font_size = 12;
  ON_wString font_color;
  int title_size = 14;
  ON_wString title_color;
  int title_offset_y = 0;
  ON_wString link_color;
  ON_wString bg_color;
  bool read = false;
};

// The outcome of one request: ok with the HTTP status, or the failure's
// status (0: no answer at all) and text.
struct NetRequestResult {
  bool ok = false;
  int http_status = 0;
  ON_wString message;
  ON_wString content_type;
  ON_wString body_text;
};

// What the active-announcement fetch posts back: the request's outcome, the
// announcement (id 0: there is none) with its image bytes, and whether the
// user asked for it (only then are failures shown).
struct AnnouncementFetchResult {
  NetRequestResult request;
  AnnouncementInfo announcement;
  std::vector<unsigned char> image_bytes;
  bool user_initiated = false;
};

// What the announcement-list fetch posts back.
struct AnnouncementListResult {
  NetRequestResult request;
  std::vector<AnnouncementInfo> announcements;
  bool user_initiated = false;
};

// Images above this size are dropped before decoding.
inline constexpr size_t kMaxAnnouncementImageBytes = 8u * 1024u * 1024u;

// The address rule of every request and every address a reply carries
// (links, images, downloads): "https://host...", or "http://" to the
// loopback host only (localhost, 127.x.x.x, [::1]); the scheme is compared
// without regard to case, the host must not be empty and no user part
// ("user@host") is accepted.
bool IsAllowedServiceUrl(const wchar_t* url);

// The service's addresses: the base (https) joined with a path under "/api/".
ON_wString AnnouncementServiceUrl(const wchar_t* path);

// Blocking fetches, run on a worker thread; they touch no window or document
// and are safe to run on any thread. Return result.request.ok.
// Fills the result as a request that got no answer at all (status 0).
void AnswerUnreachable(NetRequestResult& result);

bool FetchActiveAnnouncement(const NetworkSettings& settings, AnnouncementFetchResult& result);
bool FetchAnnouncementList(const NetworkSettings& settings, AnnouncementListResult& result);
