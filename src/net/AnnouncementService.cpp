/*
 * Turns announcement calls into JSON posts and their replies into records. Each request body is
 * built from IdentityMembers, sent through Post, which reduces transport errors and the reply's
 * own "status" to one result, and read field by field with ReadAnnouncement. The acknowledgement
 * marks in the settings link two calls: AcknowledgeAnnouncement writes them and
 * FetchActiveAnnouncement compares against them. The settings' mutex must be free when Post or
 * HttpGet is called, since both lock it themselves to build the address.
 */
#include "net/AnnouncementService.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "common/Localization.h"
#include "common/PlugInInfo.h"
#include "net/NetText.h"
#include "net/NetworkSettings.h"
#include "win_api.h"

namespace {

constexpr int kRequestTimeoutMs = 5000;

enum class Body { Active, List, Ack };

// Conversion comes first because JsonEscape works on UTF-8 bytes; it leaves bytes of 128 and above
// alone, so multi-byte characters survive.
std::string Quoted(const std::wstring& text) { return "\"" + JsonEscape(Utf16ToUtf8(text)) + "\""; }

std::wstring MachineName() {
  // A NetBIOS computer name has at most 15 characters, so 16 leaves room for the terminator. On
  // success the call sets size to the length without it.
  wchar_t name[16] = {};
  DWORD size = 16;
  if (!GetComputerNameW(name, &size) || size == 0) return std::wstring();
  return std::wstring(name, size);
}

// The identity members every request sends, in the order the server expects.
std::string IdentityMembers(NetworkSettings& settings, Body kind) {
  std::wstring userName, deviceId;
  {
    // The strings are copied so the lock ends with this block; HttpPostJson takes the same mutex
    // later and would deadlock if it were still held.
    std::lock_guard<std::mutex> lock(settings.Mutex());
    userName = settings.user_name;
    deviceId = settings.device_id;
  }
  std::string body = "\"device_id\":" + Quoted(deviceId);
  if (!userName.empty()) body += ",\"username\":" + Quoted(userName);
  const std::wstring machine = MachineName();
  if (!machine.empty()) body += ",\"machine_name\":" + Quoted(machine);
  if (kind == Body::Active) {
    const std::wstring language = TrimWhitespace(Localization::Instance().CurrentLanguage().str());
    if (!language.empty()) body += ",\"lang\":" + Quoted(language);
  }
  const std::wstring version = TrimWhitespace(vorlane::plugin::kPlugInVersionW);
  if (!version.empty()) body += ",\"plugin_version\":" + Quoted(version);
  return body;
}

// The POST and the common reading of "status" and "message"; ok when the
// reply's status is "success", whatever the HTTP status.
NetRequestResult Post(NetworkSettings& settings, const wchar_t* path, const std::string& body, std::string& reply) {
  NetRequestResult result;
  std::wstring error;
  // On a transport failure there is no JSON to read; the client's error text becomes the message
  // and result.status keeps what HttpPostJson set.
  if (!HttpPostJson(settings, path, body, ServiceTimeoutMs(kRequestTimeoutMs), result.status, reply, error)) {
    result.message = error;
    return result;
  }
  std::string status, message;
  JsonGetString(reply, "status", status);
  JsonGetString(reply, "message", message);
  result.message = Utf8ToUtf16(message);
  // JsonGetString empties its output when the key is missing, so a reply without "status" counts
  // as failed, even with HTTP 200.
  if (status != "success") {
    if (result.message.IsEmpty()) result.message = L"request failed";
    return result;
  }
  result.ok = true;
  return result;
}

ON_wString Text(const std::string& json, const char* key) {
  std::string value;
  JsonGetString(json, key, value);
  return ON_wString(Utf8ToUtf16(value));
}

}  // namespace

// JsonGetInt leaves its target alone when the key is missing, so the defaults of AnnouncementInfo
// stand. Values sent too small are then replaced: a font_size of 0 becomes 12, and a
// title_offset_y of 25000 becomes 10000.
AnnouncementInfo ReadAnnouncement(const std::string& json, bool listItem, int* rawRevision) {
  AnnouncementInfo a;
  JsonGetInt(json, "announcement_id", a.announcement_id);
  JsonGetInt(json, "revision", a.revision);
  JsonGetInt(json, "font_size", a.font_size);
  JsonGetInt(json, "title_size", a.title_size);
  JsonGetInt(json, "title_offset_y", a.title_offset_y);
  if (rawRevision) *rawRevision = a.revision;
  if (a.revision < 1) a.revision = 1;
  if (a.font_size < 1) a.font_size = 12;
  if (a.title_size < 1) a.title_size = 14;
  a.title_offset_y = std::clamp(a.title_offset_y, -kMaxAnnouncementOffset, kMaxAnnouncementOffset);
  a.kind = Text(json, "kind");
  a.update_version = Text(json, "update_version");
  a.update_url = Text(json, "update_url");
  a.title = Text(json, "title");
  a.content = Text(json, "content");
  a.link_url = Text(json, "link_url");
  a.image_url = Text(json, "image_url");
  a.font_name = Text(json, "font_name");
  a.font_color = Text(json, "font_color");
  a.title_color = Text(json, "title_color");
  a.link_color = Text(json, "link_color");
  a.bg_color = Text(json, "bg_color");
  if (listItem) {
    a.last_read_time = Text(json, "last_read_time");
    JsonGetBool(json, "is_read", a.is_read);
  }
  return a;
}

NetRequestResult FetchActiveAnnouncement(NetworkSettings& settings, AnnouncementInfo& info,
                                         std::vector<unsigned char>* image) {
  // Reset before anything can fail, so every early return below leaves id 0 and an empty picture.
  info = AnnouncementInfo();
  if (image) image->clear();
  std::string reply;
  NetRequestResult result =
      Post(settings, L"/api/announcement/active", "{" + IdentityMembers(settings, Body::Active) + "}", reply);
  if (!result.ok) return result;
  bool has = false;
  if (!JsonGetBool(reply, "has_announcement", has) || !has) return result;
  int revision = 1;
  AnnouncementInfo read = ReadAnnouncement(reply, false, &revision);
  if (read.announcement_id <= 0) return result;
  {
    std::lock_guard<std::mutex> lock(settings.Mutex());
    // Already acknowledged at this revision (a revision of 0 or less never shows).
    if (GetAnnouncementAck(settings, read.announcement_id) >= revision) return result;
  }
  info = std::move(read);
  if (image && info.image_url.IsNotEmpty()) {
    // The picture has its own status and error, so a failed download does not alter the result of
    // the announcement request.
    int status = 0;
    std::wstring error;
    std::vector<unsigned char> bytes;
    if (HttpGet(settings, info.image_url, ServiceTimeoutMs(kRequestTimeoutMs), status, bytes, error,
                kMaxAnnouncementImageBytes))
      *image = std::move(bytes);
  }
  return result;
}

NetRequestResult FetchAnnouncementList(NetworkSettings& settings, std::vector<AnnouncementInfo>& list) {
  list.clear();
  std::string reply;
  NetRequestResult result =
      Post(settings, L"/api/announcement/active_list", "{" + IdentityMembers(settings, Body::List) + "}", reply);
  if (!result.ok) return result;
  std::vector<std::string> objects;
  // The return value is not looked at: a successful reply that yields no objects gives an empty
  // list and an ok result.
  JsonGetObjectArray(reply, "announcements", objects);
  for (const std::string& object : objects) {
    AnnouncementInfo item = ReadAnnouncement(object, true);
    if (item.announcement_id > 0) list.push_back(std::move(item));
  }
  return result;
}

NetRequestResult AcknowledgeAnnouncement(NetworkSettings& settings, int announcementId, int revision) {
  if (announcementId <= 0) {
    NetRequestResult result;
    result.message = L"invalid announcement id";
    return result;
  }
  // Raised before the body is built, so the server and the local mark get the same number.
  if (revision < 1) revision = 1;
  const std::string body = "{\"announcement_id\":" + std::to_string(announcementId) +
                           ",\"revision\":" + std::to_string(revision) + "," + IdentityMembers(settings, Body::Ack) +
                           "}";
  std::string reply;
  NetRequestResult result = Post(settings, L"/api/announcement/ack", body, reply);
  if (!result.ok) return result;
  {
    std::lock_guard<std::mutex> lock(settings.Mutex());
    SetAnnouncementAck(settings, announcementId, revision);
  }
  return result;
}

NetRequestResult DownloadUrlBytes(NetworkSettings& settings, const wchar_t* url, std::vector<unsigned char>& bytes,
                                  int timeoutMs, std::size_t maxBytes) {
  NetRequestResult result;
  // HttpGet clears its output and may leave an error page in it, so it works on a local buffer and
  // the caller's bytes change only on success.
  std::vector<unsigned char> body;
  std::wstring error;
  if (HttpGet(settings, url, timeoutMs, result.status, body, error, maxBytes)) {
    bytes = std::move(body);
    result.ok = true;
    return result;
  }
  // HttpGet gives no error text for a status below 400 with an empty body, for example 204; this
  // supplies one.
  result.message = error.empty() ? std::wstring(L"download failed") : error;
  return result;
}
