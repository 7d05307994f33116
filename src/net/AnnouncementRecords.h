#pragma once
// The records the announcement service hands to its callers, the answers
// its fetches hand to the UI thread, and the address rule every request
// follows.
#include <vector>

#include "net/HttpClient.h"
#include "on_string.h"

// The largest distance, in pixels at 96 dpi, that a server may move any part
// of an announcement by: far beyond any screen, yet small enough that the
// dialog's layout arithmetic (scaled for the monitor, then added to its
// margins) stays well inside an int. Larger offsets are taken as this one.
constexpr int kMaxAnnouncementOffset = 10000;

// One announcement as the server describes it.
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
  int title_offset_y = 0;  // pixels at 96 dpi, within +-kMaxAnnouncementOffset
  ON_wString link_color;
  ON_wString bg_color;
  bool is_read = false;       // list replies only
  ON_wString last_read_time;  // list replies only, as received
};

// The answer of one active-announcement fetch, filled on a worker and handed
// to the UI thread: the request's outcome, the announcement (id 0: there is
// none) with its picture's bytes, and whether the user asked for it (only
// then are failures and empty answers reported).
struct AnnouncementFetchPayload {
  NetRequestResult result;
  AnnouncementInfo announcement;
  std::vector<unsigned char> image_bytes;
  bool user_initiated = false;
};

// The answer of one list fetch: the announcements in the server's order.
struct AnnouncementListPayload {
  NetRequestResult result;
  std::vector<AnnouncementInfo> announcements;
  bool user_initiated = false;
};

// The address rule of every request and every address a reply carries
// (links, images, downloads): "https://host...", or "http://" to the
// loopback host only (localhost, 127.x.x.x, [::1]); the scheme is compared
// without regard to case, the host must not be empty and no user part
// ("user@host") is accepted.
bool IsAllowedServiceUrl(const wchar_t* url);
