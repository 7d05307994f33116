// libFuzzer target: the server's replies. Every JSON reader runs on the
// bytes; an announcement or a list that the service would accept, written
// out again by the encoder below, reads back equal; the manifest's package
// name parses without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/AnnouncementService.h"
#include "net/NetText.h"
#include "net/UpdateCheck.h"

namespace {

// A value's first character is written as a \u escape, so that no value
// reads as a quoted key to the plain-search reader ("kind":"update_url").
std::string Member(const char* key, const ON_wString& value) {
  // The escaping is done on UTF-8 bytes, so the first-character step below has to tell a one-byte
  // character from the start of a longer sequence.
  const std::string utf8 = Utf16ToUtf8(value.str());
  // Quotes inside a value are written as \u0022, so no value holds a quoted key either.
  const std::string plain = JsonEscape(utf8);
  std::string escaped;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\\' && i + 1 < plain.size()) {
      escaped += plain[i + 1] == '"' ? std::string("\\u0022") : plain.substr(i, 2);
      ++i;
    } else {
      escaped += plain[i];
    }
  }
  const unsigned char first = utf8.empty() ? 0 : static_cast<unsigned char>(utf8[0]);
  if (first >= 0x20 && first < 0x7F && first != '"' && first != '\\') {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", first);
    escaped = hex + escaped.substr(1);
  }
  return std::string("\"") + key + "\":\"" + escaped + "\",";
}
std::string Member(const char* key, int value) { return std::string("\"") + key + "\":" + std::to_string(value) + ","; }

// Each member ends in a comma, and the last comma is overwritten with the closing brace. A field
// added to the announcement has to be added here and in Same, or the round trip does not cover it.
std::string Encode(const AnnouncementInfo& a, bool listItem) {
  std::string out = "{" + Member("announcement_id", a.announcement_id) + Member("revision", a.revision) +
                    Member("kind", a.kind) + Member("update_version", a.update_version) +
                    Member("update_url", a.update_url) + Member("title", a.title) + Member("content", a.content) +
                    Member("link_url", a.link_url) + Member("image_url", a.image_url) +
                    Member("font_name", a.font_name) + Member("font_size", a.font_size) +
                    Member("font_color", a.font_color) + Member("title_size", a.title_size) +
                    Member("title_color", a.title_color) + Member("title_offset_y", a.title_offset_y) +
                    Member("link_color", a.link_color) + Member("bg_color", a.bg_color);
  // Only list items carry these two. Same compares them for the active reply too, so both of its
  // reads must give them equal values without the keys being present.
  if (listItem) out += Member("last_read_time", a.last_read_time) + "\"is_read\":" + (a.is_read ? "true" : "false") + ",";
  out.back() = '}';
  return out;
}

bool Same(const AnnouncementInfo& a, const AnnouncementInfo& b) {
  return a.announcement_id == b.announcement_id && a.revision == b.revision && a.kind == b.kind &&
         a.update_version == b.update_version && a.update_url == b.update_url && a.title == b.title &&
         a.content == b.content && a.link_url == b.link_url && a.image_url == b.image_url &&
         a.font_name == b.font_name && a.font_size == b.font_size && a.font_color == b.font_color &&
         a.title_size == b.title_size && a.title_color == b.title_color && a.title_offset_y == b.title_offset_y &&
         a.link_color == b.link_color && a.bg_color == b.bg_color && a.is_read == b.is_read &&
         a.last_read_time == b.last_read_time;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  std::string text;
  bool flag = false;
  int number = 0;
  std::vector<std::string> objects;
  // Results are ignored here; the calls only run the readers over raw bytes.
  JsonGetString(reply, "status", text);
  JsonGetString(reply, "message", text);
  JsonGetBool(reply, "has_announcement", flag);
  JsonGetBool(reply, "ok", flag);
  JsonGetInt(reply, "announcement_id", number);

  // The active reply.
  const AnnouncementInfo active = ReadAnnouncement(reply, false);
  // A positive id is what counts as accepted; other results are not checked further.
  if (active.announcement_id > 0 && !Same(ReadAnnouncement(Encode(active, false), false), active)) __builtin_trap();

  // The list reply.
  if (JsonGetObjectArray(reply, "announcements", objects)) {
    std::vector<AnnouncementInfo> list;
    for (const std::string& object : objects) {
      AnnouncementInfo item = ReadAnnouncement(object, true);
      // Dropped items are not encoded, so the count read back is compared with this list and not
      // with the objects found.
      if (item.announcement_id > 0) list.push_back(item);
    }
    std::string encoded = "{\"status\":\"success\",\"announcements\":[";
    for (const AnnouncementInfo& item : list) encoded += Encode(item, true) + ",";
    // Removes the comma after the last item. With no items the last character is the opening
    // bracket, which must stay; the empty array must then still be read successfully.
    if (!list.empty()) encoded.pop_back();
    encoded += "]}";
    std::vector<std::string> again;
    // The size check also keeps the index into the second list in range below.
    if (!JsonGetObjectArray(encoded, "announcements", again) || again.size() != list.size()) __builtin_trap();
    for (size_t i = 0; i < list.size(); ++i)
      if (!Same(ReadAnnouncement(again[i], true), list[i])) __builtin_trap();
  }

  // The manifest.
  if (JsonGetString(reply, "download_url", text)) {
    const ON_wString name = VersionTextFromUrl(ON_wString(Utf8ToUtf16(text)));
    UpdateVersion version;
    ParseUpdateVersion(name, version);
    UpdateCheckResult result;
    ApplyManifestToResult(result, TrimSpaces(ON_wString(Utf8ToUtf16(text))));
  }
  return 0;
}
