/*
 * Finds the address of the current package and decides whether to offer it, building the answer
 * step by step in one UpdateCheckResult. CheckForUpdateNow drives the sequence: it resets the
 * result, asks the manifest, and turns to the announcement list when that yields no address.
 * ApplyManifestToResult must run before AttachUpdateAnnouncement, which uses the latest_version it
 * derives to pick the matching announcement. The text and version helpers underneath work only on
 * their arguments, so the check keeps no state of its own between calls.
 */
#include "net/UpdateCheck.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "common/PlugInInfo.h"
#include "net/AnnouncementService.h"
#include "net/NetText.h"
#include "net/NetworkSettings.h"
#include "win_env.h"

namespace {

constexpr int kManifestTimeoutMs = 8000;
constexpr int kVersionGroupCap = 1000000;

bool IsUpdateKind(const AnnouncementInfo& a) { return EqualsNoCase(TrimSpaces(a.kind), L"update"); }

// An "update" announcement that names a package the address rule allows
// and a version; its parsed version in `version`.
bool UsableUpdate(const AnnouncementInfo& a, UpdateVersion& version) {
  // The version is read from the package's file name first; update_version is consulted only when
  // the address yields no name.
  if (!IsUpdateKind(a)) return false;
  const ON_wString url = TrimSpaces(a.update_url);
  ON_wString text = VersionTextFromUrl(url);
  if (text.IsEmpty()) text = TrimSpaces(a.update_version);
  if (url.IsEmpty() || text.IsEmpty() || !IsAllowedServiceUrl(url)) return false;
  version = UpdateVersion();
  return ParseUpdateVersion(text, version);
}

// The "update" announcement to use: the first whose version equals
// `target` when one is given, else the one with the greatest version (the
// earlier of equals).
const AnnouncementInfo* ChooseUpdateAnnouncement(const std::vector<AnnouncementInfo>& list,
                                                 const UpdateVersion* target) {
  // Points into the caller's list, so it is valid only while that list lives unchanged.
  const AnnouncementInfo* chosen = nullptr;
  UpdateVersion chosenVersion;
  for (const AnnouncementInfo& a : list) {
    UpdateVersion version;
    if (!UsableUpdate(a, version)) continue;
    // An exact match ends the search at once. When no entry matches the target, the loop runs to
    // its end and the greatest version is returned, just as without a target.
    if (target && CompareUpdateVersion(version, *target) == 0) return &a;
    if (!chosen || CompareUpdateVersion(version, chosenVersion) > 0) {
      chosen = &a;
      chosenVersion = version;
    }
  }
  return chosen;
}

// The package address of a reply, held to the address rule.
bool RefuseUnlessAllowed(UpdateCheckResult& result) {
  if (result.download_url.IsEmpty() || IsAllowedServiceUrl(result.download_url)) return false;
  // Copied first, because the reset on the next line wipes download_url and the message still has
  // to name it.
  const ON_wString refused = result.download_url;
  result = UpdateCheckResult();
  result.status = kRefusedAddressStatus;
  result.message = ON_wString(L"download address refused: ") + refused;
  return true;
}

}  // namespace

// ---- text helpers ----

ON_wString TrimSpaces(const ON_wString& text) {
  const std::wstring& s = text.str();
  // The kept text is the half-open range [first, last); for a text of blanks only, the two meet
  // and the result is empty.
  std::size_t first = 0, last = s.size();
  while (first < last && std::iswspace(s[first])) ++first;
  while (last > first && std::iswspace(s[last - 1])) --last;
  return ON_wString(s.substr(first, last - first));
}

bool EqualsNoCase(const ON_wString& a, const ON_wString& b) {
  if (a.Length() != b.Length()) return false;
  for (int i = 0; i < a.Length(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

ON_wString GetEnvironmentText(const wchar_t* name) {
  // With no buffer the call returns the size including the terminator; the second call returns the
  // length without it, so success means length < needed.
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return ON_wString();
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, buffer.data(), needed);
  // A length of at least needed means the value grew between the two calls and the buffer was not
  // filled; that is treated as not set.
  if (length == 0 || length >= needed) return ON_wString();
  buffer.resize(length);
  return TrimSpaces(ON_wString(buffer));
}

ON_wString VersionTextFromUrl(const ON_wString& text) {
  std::wstring t = TrimSpaces(text).str();
  if (t.empty()) return ON_wString();
  // The query and fragment go first, so that a slash or dot inside them is not taken for part of
  // the path.
  t = t.substr(0, t.find_first_of(L"?#"));
  const std::size_t slash = t.find_last_of(L"/\\");
  if (slash != std::wstring::npos) t = t.substr(slash + 1);
  t = TrimSpaces(t).str();
  if (t.empty()) return ON_wString();
  // Only the part after the last dot is dropped, so the dots inside a version survive. A name
  // whose only dot comes first, such as ".zip", is kept whole.
  const std::size_t dot = t.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) t = t.substr(0, dot);
  return TrimSpaces(t);
}

bool ParseUpdateVersion(const ON_wString& text, UpdateVersion& version) {
  int groups[4] = {0, 0, 0, 0};
  int count = 0;
  int value = 0;
  bool open = false;
  for (int i = 0; i < text.Length() && count < 4; ++i) {
    const wchar_t c = text[i];
    if (c >= L'0' && c <= L'9') {
      open = true;
      // Capping at every digit keeps the arithmetic within int: the largest intermediate value is
      // 1000000 * 10 + 9.
      value = std::min(value * 10 + (c - L'0'), kVersionGroupCap);
    } else if (open) {
      groups[count++] = value;
      value = 0;
      open = false;
    }
  }
  // A group that ends with the text has no following character to close it. "Vorlane1.1.7" stores
  // 1 and 1 at the dots and 7 here, giving {1, 1, 7, 0}.
  if (open && count < 4) groups[count++] = value;
  if (count == 0) return false;
  // Absent groups are stored as zero, so "1.2" and "1.2.0" compare as equal.
  for (int i = 0; i < 4; ++i) version.parts[i] = groups[i];
  version.valid = true;
  return true;
}

int CompareUpdateVersion(const UpdateVersion& a, const UpdateVersion& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.parts[i] < b.parts[i]) return -1;
    if (a.parts[i] > b.parts[i]) return 1;
  }
  return 0;
}

// ---- the check ----

ON_wString GetUpdateManifestUrl() {
  // The override is used as the complete address; no path is appended to it.
  const ON_wString fromEnvironment = GetEnvironmentText(kUpdateManifestUrlVariable);
  if (fromEnvironment.IsNotEmpty()) return fromEnvironment;
  ON_wString base = TrimSpaces(PluginNetworkSettings().ServerUrl());
  if (base.IsEmpty()) return ON_wString();
  if (base.EndsWith(L"/") || base.EndsWith(L"\\")) base = base.Left(base.Length() - 1);
  return base + L"/api/update/latest";
}

void ApplyManifestToResult(UpdateCheckResult& result, const ON_wString& url) {
  result.ok = true;
  result.download_url = url;
  if (url.IsEmpty()) {
    // Clearing ok is what sends CheckForUpdateNow on to the announcement list.
    result.ok = false;
    result.message = L"download_url missing";
    return;
  }
  result.current_version = TrimSpaces(vorlane::plugin::kPlugInName);
  result.latest_version = VersionTextFromUrl(url);
  result.update_available = false;
  // The address still counts as found: ok stays true, but without both names nothing is offered.
  if (result.current_version.IsEmpty() || result.latest_version.IsEmpty()) return;
  result.update_available = !EqualsNoCase(result.current_version, result.latest_version);
  // An older package is never offered: when both names carry a version, only a greater one is an update.
  UpdateVersion current, latest;
  // Numbers overrule the differing names: from "Vorlane1.1.6", "Vorlane1.1.10" is offered because
  // 10 > 6, while another name with the same numbers is not. If either name has no digits, the
  // difference in names alone decides.
  if (result.update_available && ParseUpdateVersion(result.current_version, current) &&
      ParseUpdateVersion(result.latest_version, latest))
    result.update_available = CompareUpdateVersion(latest, current) > 0;
}

void ApplyAnnouncementToResult(UpdateCheckResult& result, const AnnouncementInfo& a) {
  result.has_announcement = true;
  result.announcement_id = a.announcement_id;
  result.revision = a.revision > 0 ? a.revision : 1;
  result.title = TrimSpaces(a.title);
  result.content = TrimSpaces(a.content);
  result.link_url = TrimSpaces(a.link_url);
  result.image_url = TrimSpaces(a.image_url);
  result.font_name = TrimSpaces(a.font_name);
  result.font_size = a.font_size > 0 ? a.font_size : 12;
  result.font_color = TrimSpaces(a.font_color);
  result.title_size = a.title_size > 0 ? a.title_size : 14;
  result.title_color = TrimSpaces(a.title_color);
  result.title_offset_y = a.title_offset_y;
  result.link_color = TrimSpaces(a.link_color);
  result.bg_color = TrimSpaces(a.bg_color);
  // A picture or a link that the address rule refuses is left out; a
  // picture may be a path on the server.
  if (result.link_url.IsNotEmpty() && !IsAllowedServiceUrl(result.link_url)) result.link_url.Empty();
  // The address is resolved only for this test; image_url itself keeps the text it was given.
  if (result.image_url.IsNotEmpty() &&
      !IsAllowedServiceUrl(ResolveGetUrl(PluginNetworkSettings(), result.image_url.str()).c_str()))
    result.image_url.Empty();
}

void AttachUpdateAnnouncement(UpdateCheckResult& result) {
  std::vector<AnnouncementInfo> list;
  // A failed or empty list leaves the result as it was, so the update is still reported, only
  // without an announcement.
  if (!FetchAnnouncementList(PluginNetworkSettings(), list).ok || list.empty()) return;
  UpdateVersion target;
  const bool hasTarget = result.latest_version.IsNotEmpty() && ParseUpdateVersion(result.latest_version, target);
  if (const AnnouncementInfo* chosen = ChooseUpdateAnnouncement(list, hasTarget ? &target : nullptr))
    ApplyAnnouncementToResult(result, *chosen);
}

bool CheckForUpdateNow(UpdateCheckResult& result) {
  result = UpdateCheckResult();
  NetworkSettings& settings = PluginNetworkSettings();
  const ON_wString url = GetUpdateManifestUrl();
  if (url.IsEmpty()) {
    result.message = L"manifest url is not configured";
  } else {
    std::vector<unsigned char> bytes;
    const NetRequestResult manifest =
        DownloadUrlBytes(settings, url, bytes, ServiceTimeoutMs(kManifestTimeoutMs), kMaxJsonReplyBytes);
    result.status = manifest.status;
    // An empty body counts as a failed download even when the request itself succeeded.
    if (!manifest.ok || bytes.empty()) {
      result.message = manifest.message.IsNotEmpty() ? manifest.message : ON_wString(L"manifest download failed");
    } else {
      std::string packageUrl;
      JsonGetString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "download_url",
                    packageUrl);
      ApplyManifestToResult(result, TrimSpaces(ON_wString(Utf8ToUtf16(packageUrl))));
      if (result.ok) {
        // A refused address ends the check here; the announcement list is not tried as a
        // substitute.
        if (RefuseUnlessAllowed(result)) return false;
        // The list is requested only for an actual update, so an up-to-date plug-in costs one
        // request.
        if (result.update_available) AttachUpdateAnnouncement(result);
        return true;
      }
    }
  }
  // The announcement list names the package when the manifest does not.
  std::vector<AnnouncementInfo> list;
  const NetRequestResult fetched = FetchAnnouncementList(settings, list);
  if (!fetched.ok) {
    // The manifest's own status and message take precedence; the list's failure only fills in what
    // is still unset.
    if (result.status == 0 && fetched.status != 0) result.status = fetched.status;
    if (result.message.IsEmpty() && fetched.message.IsNotEmpty()) result.message = fetched.message;
    return false;
  }
  const AnnouncementInfo* chosen = ChooseUpdateAnnouncement(list, nullptr);
  if (!chosen) return false;
  result.status = fetched.status;
  // UsableUpdate has already required a non-empty, allowed address, so this sets ok and needs no
  // further refusal test.
  ApplyManifestToResult(result, TrimSpaces(chosen->update_url));
  // Unlike on the manifest path, the announcement is filled in even when update_available is
  // false.
  ApplyAnnouncementToResult(result, *chosen);
  return result.ok;
}
