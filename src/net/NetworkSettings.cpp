#include "net/NetworkSettings.h"

#include <atomic>
#include <iterator>

#include "common/Localization.h"
#include "dpapi.h"
#include "net/HttpClient.h"
#include "net/NetText.h"
#include "on_uuid.h"
#include "win_api.h"
#include "win_files.h"

namespace {

const wchar_t kFileName[] = L"network_settings.ini";
const wchar_t kAuth[] = L"auth";
const wchar_t kAi[] = L"ai";
const wchar_t kAnnouncement[] = L"announcement";
// A value is at most what Win32's profile calls read into a 2048-character
// buffer. A blob is read whole: the protected form of the longest value is
// several times longer, and a cut blob would lose the value.
constexpr std::size_t kMaxValueChars = 2047;
// A device id is a short opaque text; anything else in the file is made anew.
constexpr std::size_t kMaxDeviceIdChars = 128;

struct AiField {
  const wchar_t* plainKey;
  const wchar_t* blobKey;
  std::wstring NetworkSettings::*value;
};
const AiField kAiFields[] = {
    {L"base_url", L"base_url_blob", &NetworkSettings::base_url},
    {L"model", L"model_blob", &NetworkSettings::model},
    {L"api_key", L"api_key_blob", &NetworkSettings::api_key},
};

std::atomic<NetworkSettings*> g_pluginSettings{nullptr};

std::wstring Cut(std::wstring_view value) { return std::wstring(value.substr(0, kMaxValueChars)); }

// Letters, digits and "-_.{}": an id that goes into requests as it is, and
// that the profile calls read back as written (no quotes, no blanks).
bool UsableDeviceId(const std::wstring& id) {
  if (id.empty() || id.size() > kMaxDeviceIdChars) return false;
  for (wchar_t c : id) {
    const bool alphanumeric = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    if (!alphanumeric && c != L'-' && c != L'_' && c != L'.' && c != L'{' && c != L'}') return false;
  }
  return true;
}

// A value as it is kept: at most kMaxValueChars, trimmed (in this order, so
// that doing it again changes nothing).
std::wstring KeptValue(std::wstring_view value) { return TrimWhitespace(Cut(TrimWhitespace(value))); }

// One change of a key this object owns: every copy of the key goes with it,
// so that a repeated line can neither come back as the value nor keep a plain
// secret in the file.
vorlane::win::ProfileUpdate Owned(LPCWSTR section, LPCWSTR key, LPCWSTR value) { return {section, key, value, true}; }

// Applies the changes in one replacement of the file, which is the user's alone.
// The file is on disk, whole, before it takes the name; only the folder's
// flush, which a power cut right after the save would need to keep this
// change rather than the previous file, is left to the background, so that
// the settings dialog does not wait for a second disk flush.
void WriteChanges(const std::vector<vorlane::win::ProfileUpdate>& updates) {
  if (updates.empty()) return;
  const std::wstring path = GetNetworkSettingsPath();
  vorlane::win::RestrictFileToOwner(path.c_str());
  vorlane::win::WritePrivateProfileStrings(updates.data(), updates.size(), path.c_str(),
                                           vorlane::win::FolderFlush::InBackground);
}

AiApiSettings TrimmedValues(const NetworkSettings& s) {
  AiApiSettings out;
  out.base_url = TrimWhitespace(s.base_url);
  out.model = TrimWhitespace(s.model);
  out.api_key = TrimWhitespace(s.api_key);
  return out;
}

}  // namespace

// ---- protection ----

std::vector<unsigned char> AiValueEntropy() {
  // The UTF-16 bytes of the text, without a terminator.
  const char text[] = "KVN@QE";
  std::vector<unsigned char> bytes;
  for (const char* c = text; *c; ++c) {
    bytes.push_back(static_cast<unsigned char>(*c));
    bytes.push_back(0);
  }
  return bytes;
}

std::wstring HexEncode(const std::vector<unsigned char>& bytes) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

bool HexDecode(const std::wstring& text, std::vector<unsigned char>& bytes) {
  bytes.clear();
  if (text.size() % 2 != 0) return false;
  const auto digit = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) {
      bytes.clear();
      return false;
    }
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

bool ProtectToHex(const std::wstring& value, const std::vector<unsigned char>& entropy, std::wstring& hex) {
  hex.clear();
  std::string utf8 = Utf16ToUtf8(value);
  DATA_BLOB in{static_cast<DWORD>(utf8.size()), reinterpret_cast<BYTE*>(utf8.data())};
  DATA_BLOB extra{static_cast<DWORD>(entropy.size()), const_cast<BYTE*>(entropy.data())};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"", entropy.empty() ? nullptr : &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out))
    return false;
  hex = HexEncode(std::vector<unsigned char>(out.pbData, out.pbData + out.cbData));
  LocalFree(out.pbData);
  return !hex.empty();
}

bool UnprotectFromHex(const std::wstring& hexIn, const std::vector<unsigned char>& entropy, std::wstring& value) {
  value.clear();
  const std::wstring hex = TrimWhitespace(hexIn);
  std::vector<unsigned char> bytes;
  if (hex.empty() || !HexDecode(hex, bytes)) return false;
  DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
  DATA_BLOB extra{static_cast<DWORD>(entropy.size()), const_cast<BYTE*>(entropy.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, entropy.empty() ? nullptr : &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
    return false;
  value = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
  LocalFree(out.pbData);
  return !value.empty();
}

// ---- the file ----

std::wstring GetNetworkSettingsFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK)
    return L".";
  std::wstring folder = std::wstring(appData) + L"\\Tamsorin";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::wstring GetNetworkSettingsPath() {
  std::wstring path = GetNetworkSettingsFolder();
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + kFileName;
}

NetworkSettings::NetworkSettings() : server_url(kBuiltInServerUrl) {}

void NetworkSettings::Load() {
  const std::wstring path = GetNetworkSettingsPath();
  const auto key = [](LPCWSTR section, LPCWSTR name) { return vorlane::win::ProfileValue{section, name, {}, false}; };
  vorlane::win::ProfileValue values[] = {
      key(kAuth, L"server_url"),  key(kAuth, L"device_id"), key(kAi, L"use_server_proxy"),
      key(kAi, L"base_url_blob"), key(kAi, L"model_blob"),  key(kAi, L"api_key_blob"),
      key(kAi, L"base_url"),      key(kAi, L"model"),       key(kAi, L"api_key"),
  };
  vorlane::win::GetPrivateProfileStrings(values, std::size(values), path.c_str());
  std::vector<vorlane::win::ProfileUpdate> updates;
  std::vector<std::wstring> keep;  // texts the updates point at
  keep.reserve(8);

  const std::wstring fileUrl = values[0].found ? TrimWhitespace(Cut(values[0].value)) : std::wstring(kBuiltInServerUrl);
  std::wstring url = NormalizeUrl(fileUrl, kBuiltInServerUrl);
  if (url.empty()) url = kBuiltInServerUrl;
  server_url = kBuiltInServerUrl;
  // The server is always the built-in one; a file naming another gets it back.
  if (url != kBuiltInServerUrl) updates.push_back(Owned(kAuth, L"server_url", kBuiltInServerUrl));

  device_id = TrimWhitespace(Cut(values[1].value));
  if (!UsableDeviceId(device_id)) {
    device_id = ON_UuidToString(ON_CreateUuid()).Array();
    updates.push_back(Owned(kAuth, L"device_id", device_id.c_str()));
  }

  // An integer with default 1, read as the profile calls read one: any value
  // other than 0 means true.
  if (values[2].found)
    use_server_proxy = GetPrivateProfileIntW(kAi, L"use_server_proxy", 1, path.c_str()) != 0;
  else
    use_server_proxy = true;

  const std::vector<unsigned char> entropy = AiValueEntropy();
  for (std::size_t i = 0; i < std::size(kAiFields); ++i) {
    const AiField& field = kAiFields[i];
    std::wstring& value = this->*field.value;
    value.clear();
    const std::wstring& blob = values[3 + i].value;
    if (!blob.empty() && UnprotectFromHex(blob, entropy, value)) value = KeptValue(value);
    if (!value.empty()) continue;
    value = KeptValue(values[6 + i].value);
    std::wstring hex;
    if (!value.empty() && ProtectToHex(value, entropy, hex)) {
      keep.push_back(std::move(hex));
      updates.push_back(Owned(kAi, field.blobKey, keep.back().c_str()));
      updates.push_back(Owned(kAi, field.plainKey, nullptr));
    }
  }
  WriteChanges(updates);
}

void NetworkSettings::Save() {
  std::vector<vorlane::win::ProfileUpdate> updates;
  std::vector<std::wstring> keep;
  keep.reserve(4);
  updates.push_back(Owned(kAuth, L"server_url", server_url.c_str()));
  if (UsableDeviceId(device_id)) updates.push_back(Owned(kAuth, L"device_id", device_id.c_str()));
  updates.push_back(Owned(kAi, L"use_server_proxy", use_server_proxy ? L"1" : L"0"));
  const std::vector<unsigned char> entropy = AiValueEntropy();
  for (const AiField& field : kAiFields) {
    const std::wstring& value = this->*field.value;
    std::wstring hex;
    if (!value.empty() && ProtectToHex(value, entropy, hex)) {
      keep.push_back(std::move(hex));
      updates.push_back(Owned(kAi, field.blobKey, keep.back().c_str()));
    } else {
      updates.push_back(Owned(kAi, field.blobKey, nullptr));
    }
    updates.push_back(Owned(kAi, field.plainKey, nullptr));
  }
  WriteChanges(updates);
}

int GetAnnouncementAck(const NetworkSettings&, int announcementId) {
  if (announcementId <= 0) return 0;
  const std::wstring key = L"ack_" + std::to_wstring(announcementId);
  return static_cast<int>(GetPrivateProfileIntW(kAnnouncement, key.c_str(), 0, GetNetworkSettingsPath().c_str()));
}

void SetAnnouncementAck(NetworkSettings&, int announcementId, int revision) {
  if (announcementId <= 0) return;
  const std::wstring key = L"ack_" + std::to_wstring(announcementId);
  const std::wstring value = std::to_wstring(revision);
  WriteChanges({{kAnnouncement, key.c_str(), value.c_str()}});
}

// ---- the AI endpoint ----

bool NetworkSettings::RequireAiApiSettings(AiApiSettings& settings, ON_wString& error) const {
  settings = AiApiSettings();
  error.Empty();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    settings = TrimmedValues(*this);
  }
  if (settings.base_url.IsNotEmpty() && settings.model.IsNotEmpty() && settings.api_key.IsNotEmpty()) return true;
  error = Tr("ai.err.settings_not_configured",
             L"AI API is not configured. Right-click the AI button to set base_url / model / api_key.");
  return false;
}

AiApiSettings NetworkSettings::GetAiApiSettings() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return TrimmedValues(*this);
}

void NetworkSettings::SetAiApiSettings(const AiApiSettings& settings) {
  std::lock_guard<std::mutex> lock(m_mutex);
  base_url = KeptValue(settings.base_url.str());
  model = KeptValue(settings.model.str());
  api_key = KeptValue(settings.api_key.str());
  Save();
}

void NetworkSettings::ClearAiApiSettings() {
  std::lock_guard<std::mutex> lock(m_mutex);
  base_url.clear();
  model.clear();
  api_key.clear();
  Save();
}

bool NetworkSettings::GetUseServerProxy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return use_server_proxy;
}

void NetworkSettings::SetUseServerProxy(bool useServerProxy) {
  std::lock_guard<std::mutex> lock(m_mutex);
  use_server_proxy = useServerProxy;
  Save();
}

bool NetworkSettings::GetAiEndpoint(AiEndpointSettings& settings, ON_wString& error) const {
  AiApiSettings values;
  const bool ok = RequireAiApiSettings(values, error);
  settings = {values.base_url, values.model, values.api_key};
  return ok;
}

AiEndpointSettings NetworkSettings::GetAiEndpointValues() const {
  const AiApiSettings values = GetAiApiSettings();
  return {values.base_url, values.model, values.api_key};
}

void NetworkSettings::SetAiEndpoint(const AiEndpointSettings& settings) {
  SetAiApiSettings({settings.baseUrl, settings.model, settings.apiKey});
}

NetRequestResult NetworkSettings::PingAiServer() { return ::PingAiServer(*this); }

std::wstring NetworkSettings::ServerUrl() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return server_url;
}

std::wstring NetworkSettings::UserName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return user_name;
}

std::wstring NetworkSettings::DeviceId() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return device_id;
}

NetRequestResult PingAiServer(NetworkSettings& settings) {
  std::wstring userName, deviceId;
  {
    std::lock_guard<std::mutex> lock(settings.Mutex());
    userName = settings.user_name;
    deviceId = settings.device_id;
  }
  userName = TrimWhitespace(userName);
  const std::string body = "{\"username\":\"" + JsonEscape(Utf16ToUtf8(userName)) + "\",\"device_id\":\"" +
                           JsonEscape(Utf16ToUtf8(deviceId)) + "\"}";
  NetRequestResult result;
  std::string reply;
  std::wstring error;
  if (!HttpPostJson(settings, L"/api/ai/ping", body, ServiceTimeoutMs(6000), result.status, reply, error)) {
    result.message = error.empty() ? std::wstring(L"ping failed") : error;
    return result;
  }
  bool ok = false;
  if (!JsonGetBool(reply, "ok", ok)) ok = false;
  std::string message;
  JsonGetString(reply, "message", message);
  const std::wstring text = Utf8ToUtf16(message);
  result.ok = ok;
  result.message = !text.empty() ? text : std::wstring(ok ? L"ok" : L"server ping failed");
  return result;
}

// ---- the plug-in's object ----

NetworkSettings& PluginNetworkSettings() {
  if (NetworkSettings* registered = g_pluginSettings.load()) return *registered;
  static NetworkSettings defaults;
  return defaults;
}

void SetPluginNetworkSettings(NetworkSettings* settings) { g_pluginSettings = settings; }
