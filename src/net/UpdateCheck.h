#pragma once
// The manual update check: where is the current plug-in package, and is it
// another one than the running plug-in? The manifest (TMN_UPDATE_MANIFEST_URL,
// else "/api/update/latest" on the configured server) is asked first; when it
// names no package, the announcement list's "update" announcements are. The
// package is recognized by name: its file name without extension is compared,
// without regard to case, with the plug-in's name ("Vorlane1.1.6"); when both
// carry a version, a package is offered only when its version is greater.
// Every address follows IsAllowedServiceUrl: the manifest location, the
// package address a reply names (refused: the check fails with
// kRefusedAddressStatus and a message naming it) and the announcement's
// picture and link (refused: left out). Runs on the caller's thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/AnnouncementRecords.h"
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

// Up to four numbers of a version text, most significant first.
struct UpdateVersion {
  int parts[4] = {0, 0, 0, 0};
  bool valid = false;
};

// The environment variable that overrides the manifest's location.
inline constexpr const wchar_t* kUpdateManifestUrlVariable = L"TMN_UPDATE_MANIFEST_URL";

// TMN_UPDATE_MANIFEST_URL when it holds more than blanks (trimmed), else the
// server's base URL without one trailing slash followed by
// "/api/update/latest"; empty when there is neither.
ON_wString GetUpdateManifestUrl();
// Resets and fills `result` with at most one manifest request and one
// announcement-list request; returns result.ok.
bool CheckForUpdateNow(UpdateCheckResult& result);

// The steps of the check.
void ApplyManifestToResult(UpdateCheckResult& result, const ON_wString& url);
void ApplyAnnouncementToResult(UpdateCheckResult& result, const AnnouncementInfo& announcement);
void AttachUpdateAnnouncement(UpdateCheckResult& result);

// The file name of a package address without its extension ("…/dl/
// Vorlane1.1.7.zip?x=1" gives "Vorlane1.1.7"); empty for an empty text.
ON_wString VersionTextFromUrl(const ON_wString& text);
// The digit groups of a text (at most four, each capped at 1,000,000);
// false, version unchanged, when it has none.
bool ParseUpdateVersion(const ON_wString& text, UpdateVersion& version);
// -1, 0 or 1 by the first of the four numbers that differs.
int CompareUpdateVersion(const UpdateVersion& a, const UpdateVersion& b);
// Without leading and trailing characters that iswspace accepts.
ON_wString TrimSpaces(const ON_wString& text);
// Same length and equal after towlower, character by character.
bool EqualsNoCase(const ON_wString& a, const ON_wString& b);
// The variable's value trimmed with TrimSpaces; empty when it is not set.
ON_wString GetEnvironmentText(const wchar_t* name);
