#pragma once
// What the network features keep between runs, in network_settings.ini in
// the user's "Tamsorin" application-data folder: the server's address, the
// client's device id, the AI endpoint of the user's own choosing (protected
// for the Windows user, stored only as hexadecimal blobs), the choice between
// the maker's server and that endpoint, and the acknowledgement marks of
// announcements (read and written in the file only, never kept in memory).
//
// The plug-in owns one object. Its fields, and every read and write of the
// file, are guarded by its one non-recursive mutex, which is never held
// during an HTTP request: code that holds it must not call the HTTP client.
#include <mutex>
#include <string>
#include <vector>

#include "on_string.h"

struct NetRequestResult;

// The AI endpoint's three values.
struct AiApiSettings {
  ON_wString base_url;
  ON_wString model;
  ON_wString api_key;
};
// The same values under the names the AI curve assistant uses.
struct AiEndpointSettings {
  ON_wString baseUrl;
  ON_wString model;
  ON_wString apiKey;
};

class NetworkSettings {
 public:
  NetworkSettings();
  NetworkSettings(const NetworkSettings&) = delete;
  NetworkSettings& operator=(const NetworkSettings&) = delete;

  std::mutex& Mutex() const { return m_mutex; }

  // ---- the file; the caller holds Mutex() ----
  // Reads the file: the server URL is always the built-in one afterwards
  // (written back when the file named another); a device id is made once and
  // stored; a plain AI value is taken over once into its protected blob.
  void Load();
  // Writes the server URL, the switch and the three blobs (an empty or
  // unprotectable value removes its blob); plain values are always removed.
  // Every key it writes or removes is left once or not at all, repeated
  // lines included.
  void Save();

  // ---- the AI endpoint; each takes Mutex() itself ----
  // The three values, trimmed; false with the localized "not configured"
  // text unless all three are set (the record keeps those that are).
  bool RequireAiApiSettings(AiApiSettings& settings, ON_wString& error) const;
  AiApiSettings GetAiApiSettings() const;
  // Store the values trimmed and cut to 2047 characters (or empty them) and
  // save the file.
  void SetAiApiSettings(const AiApiSettings& settings);
  void ClearAiApiSettings();
  bool GetUseServerProxy() const;
  // Stores the switch and saves the file, also when it did not change.
  void SetUseServerProxy(bool useServerProxy);

  // The AI curve assistant's names for the same operations.
  bool GetAiEndpoint(AiEndpointSettings& settings, ON_wString& error) const;
  AiEndpointSettings GetAiEndpointValues() const;
  void SetAiEndpoint(const AiEndpointSettings& settings);
  bool UseServerProxy() const { return GetUseServerProxy(); }
  // The connection test against the maker's server (PingAiServer).
  NetRequestResult PingAiServer();

  // Copies of the server URL and the client identity.
  std::wstring ServerUrl() const;
  std::wstring UserName() const;
  std::wstring DeviceId() const;

  // ---- fields, guarded by Mutex() ----
  std::wstring server_url;
  std::wstring user_name;  // no source of a user name yet: always empty
  std::wstring device_id;
  std::wstring base_url;
  std::wstring model;
  std::wstring api_key;
  bool use_server_proxy = true;

 private:
  mutable std::mutex m_mutex;
};

// The folder of the settings file ("Tamsorin" in the user's application-data
// folder, created; "." when that folder is unknown) and the file's path.
std::wstring GetNetworkSettingsFolder();
std::wstring GetNetworkSettingsPath();

// The acknowledged revision of an announcement ("ack_<id>" of section
// "announcement"); 0 for none and for ids of 0 or less. The caller holds the
// settings' mutex.
int GetAnnouncementAck(const NetworkSettings& settings, int announcementId);
// Writes the mark; ids of 0 or less write nothing. The caller holds the mutex.
void SetAnnouncementAck(NetworkSettings& settings, int announcementId, int revision);

// The entropy every AI value is protected with.
std::vector<unsigned char> AiValueEntropy();
// A value protected for the current user as hexadecimal text (two upper-case
// digits per byte), and back. False (value empty) on any failure.
bool ProtectToHex(const std::wstring& value, const std::vector<unsigned char>& entropy, std::wstring& hex);
bool UnprotectFromHex(const std::wstring& hex, const std::vector<unsigned char>& entropy, std::wstring& value);
std::wstring HexEncode(const std::vector<unsigned char>& bytes);
// False for an odd length or a character that is not a hexadecimal digit.
bool HexDecode(const std::wstring& text, std::vector<unsigned char>& bytes);

// The connection test: POST {"username","device_id"} to "/api/ai/ping" (6 s);
// ok only when the reply's "ok" is the literal true. Runs on the caller's
// thread and takes the mutex only to copy the identity.
NetRequestResult PingAiServer(NetworkSettings& settings);

// The plug-in's settings object, which the shell registers while it loads;
// until then (and in programs without the plug-in) one object of the process
// with the defaults, never loaded.
NetworkSettings& PluginNetworkSettings();
void SetPluginNetworkSettings(NetworkSettings* settings);
