#pragma once
// The manual update check, the update download's state, plain downloads and
// the read receipt of announcements. No request leaves this machine yet:
// each one answers as an unreachable server does (ok false, HTTP status 0)
// unless the test answers of NetTestAnswers.h stand in for the server. Every
// address follows IsAllowedServiceUrl: the manifest location, the package
// and picture addresses a reply carries, and links. All of this is safe to
// run on any thread and touches no window or document.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/NetworkSettings.h"
#include "on_string.h"

// What the update check found. ok: a package address was found; status: the
// HTTP status of the reply that counts (0: no answer at all, negative: no
// request was made because an address was refused); message: why it failed.
// The announcement fields mirror AnnouncementInfo's and are set only with
// has_announcement.
struct UpdateCheckResult {
  bool ok = false;
  bool update_available = false;
  int status = 0;
  ON_wString message;
  ON_wString current_version;
  ON_wString latest_version;
  ON_wString download_url;
  bool has_announcement = false;
  int announcement_id = 0;
  int revision = 1;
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
};

// The status a check or download reports when it refused an address and sent nothing.
inline constexpr int kRefusedAddressStatus = -1;
// The environment variable that overrides the manifest's location.
inline constexpr const wchar_t* kUpdateManifestUrlVariable = L"TMN_UPDATE_MANIFEST_URL";

// The manifest's address: TMN_UPDATE_MANIFEST_URL when it holds more than
// blanks (trimmed), else the service's "/api/update/latest".
ON_wString GetUpdateManifestUrl();

// Resets and fills `result`; returns result.ok. A manifest address, or a
// package address in the reply, that the address rule refuses fails the
// check with kRefusedAddressStatus and a message naming the address; a
// refused picture or link address of the announcement is dropped.
bool CheckForUpdateNow(UpdateCheckResult& result);

// The update download's progress (bytes, 64-bit) and whether it runs;
// returns true while it is busy (running, or bytes received above 0).
bool GetUpdateDownloadState(int64_t& downloadedBytes, int64_t& totalBytes, bool& inProgress);

// HTTP GET of `url` into `bytes`. On success ok is true with the status and
// empty texts; on failure ok is false with the status and the request's
// message, or "download failed" when it has none. A refused address sends
// nothing (kRefusedAddressStatus, "address refused"). At most `maxBytes`
// are accepted: a longer body fails with "download too large" and no bytes.
bool DownloadUrlBytes(const NetworkSettings& settings, NetRequestResult& result, const wchar_t* url,
                      std::vector<unsigned char>& bytes, int timeoutMs, size_t maxBytes = SIZE_MAX);

// Sends the read receipt of an announcement (5000 ms time-out) and, on
// success, keeps its revision as the local read mark.
bool AcknowledgeAnnouncement(const NetworkSettings& settings, NetRequestResult& result, int announcementId,
                             int revision);
// The revision last acknowledged for an announcement; 0 when none was.
int AnnouncementReadMark(int announcementId);
