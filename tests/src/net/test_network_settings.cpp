// The settings file and the AI endpoint: what Load takes over and writes
// back, that secrets are kept only as blobs in an owner-only file, and the
// connection test against the loopback server.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "net/HttpClient.h"
#include "net_test_fixture.h"
#include "win_api.h"

using vorlane::test::TestReply;
using vorlane::test::TestRequest;
using vorlane::win::test::ModeOf;
using vorlane::win::test::WriteBytes;

namespace {

// Writes settings files by hand, loads them and checks the values, the text left on disk and the
// file's mode; the last test sends the AI ping to the loopback server. Value reads one key back
// from the file, and Blob makes the protected hex form that a *_blob key holds. Load may rewrite
// the file, for example to turn a plain key into a blob, so tests compare the file as well as the
// getters. Save and the mark functions are called with the settings mutex held, the getters and
// setters without it.
class NetworkSettingsTest : public NetServerTest {
 protected:
  void WriteFile(const std::string& text) {
    std::filesystem::create_directories(SettingsFile().parent_path());
    WriteBytes(SettingsFile(), text);
  }
  std::wstring Value(const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[4096] = {};
    GetPrivateProfileStringW(section, key, L"<none>", buffer, 4096, SettingsFile().wstring().c_str());
    return buffer;
  }
  std::string Blob(const std::wstring& value) {
    std::wstring hex;
    // Uses the same entropy as the settings code, so Load can open the result. Hex is plain ASCII,
    // which lets the next line narrow it character by character.
    EXPECT_TRUE(ProtectToHex(value, AiValueEntropy(), hex));
    return std::string(hex.begin(), hex.end());
  }
};

}  // namespace

TEST_F(NetworkSettingsTest, LoadKeepsTheBuiltInServerAndMakesTheDeviceIdOnce) {
  // A foreign server is replaced in memory and in the file. A line that means the built-in server,
  // with a trailing slash or http, is left as written, and a missing line is not added.
  struct Row {
    const char* serverLine;
    bool rewritten;
  } rows[] = {
      {"server_url=https://evil.example.org\r\n", true},
      {"server_url=https://updates.vorlane.invalid/\r\n", false},
      {"server_url=http://updates.vorlane.invalid\r\n", false},
      {"", false},
  };
  for (const Row& row : rows) {
    WriteFile(std::string("[auth]\r\n") + row.serverLine + "device_id=dev-1\r\n");
    const std::string before = SettingsText();
    Load();
    EXPECT_EQ(m_settings.ServerUrl(), kBuiltInServerUrl) << row.serverLine;
    EXPECT_EQ(m_settings.DeviceId(), L"dev-1");
    if (row.rewritten)
      EXPECT_EQ(Value(L"auth", L"server_url"), kBuiltInServerUrl) << row.serverLine;
    else
      EXPECT_EQ(SettingsText(), before) << row.serverLine;
  }
  // Without a file Load makes an id of 36 characters and writes it at once; the last Load has to
  // find that same id and not make another.
  std::filesystem::remove(SettingsFile());
  Load();
  const std::wstring made = m_settings.DeviceId();
  EXPECT_EQ(made.size(), 36u);
  EXPECT_EQ(Value(L"auth", L"device_id"), made);
  EXPECT_EQ(ModeOf(SettingsFile()), 0600u);
  Load();
  EXPECT_EQ(m_settings.DeviceId(), made);
}

TEST_F(NetworkSettingsTest, PlainValuesAreTakenOverAndBlobsWin) {
  // The key is there only in plain form, the model both as blob and plain, and the proxy flag is a
  // number other than 1.
  WriteFile("[ai]\r\napi_key= sk-plain \r\nmodel_blob=" + Blob(L"blob-model") +
            "\r\nmodel=plain-model\r\nuse_server_proxy=2\r\n");
  ::chmod(SettingsFile().c_str(), 0644);
  Load();
  const AiApiSettings values = m_settings.GetAiApiSettings();
  EXPECT_EQ(values.api_key, L"sk-plain");
  EXPECT_EQ(values.model, L"blob-model");
  EXPECT_TRUE(m_settings.GetUseServerProxy());
  // The plain key is replaced by its blob during Load, without a call to Save, so the secret does
  // not stay readable on disk.
  EXPECT_EQ(Value(L"ai", L"api_key"), L"<none>");
  EXPECT_NE(Value(L"ai", L"api_key_blob"), L"<none>");
  EXPECT_EQ(Value(L"ai", L"model"), L"plain-model");  // until the next Save
  EXPECT_EQ(ModeOf(SettingsFile()), 0600u);
  EXPECT_EQ(SettingsText().find("sk-plain"), std::string::npos);

  // Without the line the proxy is on; 0 turns it off and another number such as 2 counts as on.
  struct Row {
    const char* line;
    bool proxy;
  } rows[] = {{"", true}, {"use_server_proxy=0\r\n", false}, {"use_server_proxy=2\r\n", true}};
  for (const Row& row : rows) {
    WriteFile(std::string("[ai]\r\n") + row.line);
    Load();
    EXPECT_EQ(m_settings.GetUseServerProxy(), row.proxy) << row.line;
  }
  // A blob of another profile (another Windows user) reads as empty; the plain value is used.
  vorlane::win::test::ScratchFolder other;
  ::setenv("XDG_CONFIG_HOME", other.Path().c_str(), 1);
  // Must run between the two setenv calls: the blob is bound to the profile that XDG_CONFIG_HOME
  // names when it is made.
  const std::string foreign = Blob(L"theirs");
  ::setenv("XDG_CONFIG_HOME", m_profile.Path().c_str(), 1);
  WriteFile("[ai]\r\nbase_url_blob=" + foreign + "\r\nbase_url=https://mine.example\r\n");
  Load();
  EXPECT_EQ(m_settings.GetAiApiSettings().base_url, L"https://mine.example");
}

TEST_F(NetworkSettingsTest, WhatLoadTakesSavesAndLoadsBackEqual) {
  // Longer than the 2047 characters a read returns, so the value is cut on Load and the cut form
  // has to survive saving.
  const std::string longKey(2100, 'k');
  // The first copy of a key counts, even when it is empty or unreadable: "model" without a value
  // hides model=gpt, and ZZ is not hex, so that blob reads as empty. Saving must not bring a later
  // copy to light on the next Load.
  struct Row {
    const char* name;
    std::string file;
    const wchar_t* model;
    std::wstring apiKey;
    const char* gone;  // text no line of the saved file may hold
  } rows[] = {
      // A delete shows the copy it hid, unless every copy goes.
      {"repeated plain key", "[ai]\r\nmodel\r\nmodel=gpt\t\napi_key=sk\napi_key=sk-hidden\r\n", L"", L"sk",
       "gpt"},
      {"repeated blob", "[ai]\r\nmodel_blob=ZZ\r\nmodel_blob=" + Blob(L"hidden") + "\r\n", L"", L"", "model_blob"},
      {"repeated section", "[ai]\r\napi_key=sk\r\n[ai]\r\napi_key=sk-second\r\n", L"", L"sk", "sk-second"},
      {"quoted device id", "[auth]\r\ndevice_id=\"'x'\"\r\n", L"", L"", "'x'"},
      // The protected form of a long value is longer than any value read.
      {"long value", "[ai]\r\napi_key=" + longKey + "\r\n", L"", std::wstring(2047, L'k'), "kkkk"},
  };
  for (const Row& row : rows) {
    WriteFile(row.file);
    Load();
    const AiApiSettings loaded = m_settings.GetAiApiSettings();
    // Profile reads strip one enclosing pair of quotes. An id that still has quotes after the
    // first read would lose them on the next one if it were written back as it was read.
    const std::wstring device = m_settings.DeviceId();
    EXPECT_EQ(loaded.model.str(), row.model) << row.name;
    EXPECT_EQ(loaded.api_key.str(), row.apiKey) << row.name;
    {
      // Save expects the caller to hold the mutex. The scope ends before Load and the getters
      // below, which are called without it.
      std::lock_guard<std::mutex> lock(m_settings.Mutex());
      m_settings.Save();
    }
    EXPECT_EQ(SettingsText().find(row.gone), std::string::npos) << row.name;
    Load();
    const AiApiSettings again = m_settings.GetAiApiSettings();
    EXPECT_EQ(again.model.str(), loaded.model.str()) << row.name;
    EXPECT_EQ(again.api_key.str(), loaded.api_key.str()) << row.name;
    EXPECT_EQ(m_settings.DeviceId(), device) << row.name;
  }
}

TEST_F(NetworkSettingsTest, SettingTheEndpointStoresOnlyBlobsInAnOwnerOnlyFile) {
  Load();
  // Blanks, tabs and line ends around each value are trimmed before it is stored.
  m_settings.SetAiApiSettings({L" https://ai.example/v1 \r\n", L"\tgpt\n", L"  sk-secret-123  "});
  const AiApiSettings stored = m_settings.GetAiApiSettings();
  EXPECT_EQ(stored.base_url, L"https://ai.example/v1");
  EXPECT_EQ(stored.model, L"gpt");
  EXPECT_EQ(stored.api_key, L"sk-secret-123");
  const std::string text = SettingsText();
  // The address and the model name are protected like the key, so none of the three may appear in
  // the file's text.
  for (const char* secret : {"sk-secret-123", "ai.example", "gpt"}) EXPECT_EQ(text.find(secret), std::string::npos);
  for (const wchar_t* key : {L"base_url", L"model", L"api_key"}) EXPECT_EQ(Value(L"ai", key), L"<none>");
  EXPECT_NE(Value(L"ai", L"model_blob"), L"<none>");
  EXPECT_EQ(ModeOf(SettingsFile()), 0600u);
  // After the store no file whose name begins with .~ may be left in the folder; searching from
  // position 0 tests the prefix only.
  for (const auto& entry : std::filesystem::directory_iterator(SettingsFile().parent_path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".~", 0), std::string::npos) << entry.path();

  // A fresh object has nothing in memory, so the key it returns must have come from the blob in
  // the file.
  NetworkSettings reloaded;
  {
    std::lock_guard<std::mutex> lock(reloaded.Mutex());
    reloaded.Load();
  }
  EXPECT_EQ(reloaded.GetAiApiSettings().api_key, L"sk-secret-123");

  // An empty or blank value removes its blob key instead of storing a blob of nothing.
  m_settings.SetAiApiSettings({L"https://ai.example/v1", L"", L" "});
  EXPECT_EQ(Value(L"ai", L"model_blob"), L"<none>");
  EXPECT_EQ(Value(L"ai", L"api_key_blob"), L"<none>");
  AiApiSettings required;
  ON_wString error;
  // One missing value is enough to fail, but the output still gets what is there: the address is
  // filled in and the key stays empty.
  EXPECT_FALSE(m_settings.RequireAiApiSettings(required, error));
  EXPECT_EQ(error, L"AI API is not configured. Right-click the AI button to set base_url / model / api_key.");
  EXPECT_EQ(required.base_url, L"https://ai.example/v1");
  EXPECT_TRUE(required.api_key.IsEmpty());

  m_settings.SetUseServerProxy(false);
  EXPECT_EQ(Value(L"ai", L"use_server_proxy"), L"0");
  m_settings.ClearAiApiSettings();
  EXPECT_EQ(Value(L"ai", L"base_url_blob"), L"<none>");
  AiEndpointSettings endpoint;
  EXPECT_FALSE(m_settings.GetAiEndpoint(endpoint, error));
}

TEST_F(NetworkSettingsTest, AcknowledgementMarksLiveInTheFile) {
  Load();
  const std::string before = SettingsText();
  std::lock_guard<std::mutex> lock(m_settings.Mutex());
  // Ids that are not positive are ignored: setting a mark stores nothing and reading one gives 0.
  // The file must be unchanged to the byte.
  for (int id : {0, -3}) {
    SetAnnouncementAck(m_settings, id, 4);
    EXPECT_EQ(GetAnnouncementAck(m_settings, id), 0);
  }
  EXPECT_EQ(SettingsText(), before);
  SetAnnouncementAck(m_settings, 12, 3);
  EXPECT_EQ(GetAnnouncementAck(m_settings, 12), 3);
  // The mark is in the file right after the set, with no call to Save.
  EXPECT_EQ(Value(L"announcement", L"ack_12"), L"3");
}

TEST_F(NetworkSettingsTest, ThePingReadsOnlyTheLiteralOk) {
  Load();
  std::string reply;
  int status = 200;
  // Status and reply are captured by reference, so each row changes the answer by assigning to
  // them before its ping.
  m_server->On("/api/ai/ping", [&](const TestRequest&) { return TestReply{status, reply}; });
  // Only a bare true counts as ok; the quoted "true" fails even with status 200. The server's
  // message is used when there is one, else "ok" or a fixed failure text.
  struct Row {
    int status;
    const char* reply;
    bool ok;
    const wchar_t* message;
  } rows[] = {
      {200, R"({"ok":true})", true, L"ok"},
      {200, R"({"ok":true,"message":"relay ready"})", true, L"relay ready"},
      {500, "<html>oops</html>", false, L"server ping failed"},
      {200, R"({"ok":"true"})", false, L"server ping failed"},
      {403, R"({"ok":false,"message":"denied"})", false, L"denied"},
  };
  for (const Row& row : rows) {
    status = row.status;
    reply = row.reply;
    const NetRequestResult r = m_settings.PingAiServer();
    EXPECT_EQ(r.ok, row.ok) << row.reply;
    EXPECT_EQ(r.status, row.status) << row.reply;
    EXPECT_EQ(r.message, row.message) << row.reply;
  }
  const std::string body = m_server->Requests().back().body;
  const std::wstring id = m_settings.DeviceId();
  // The user name is sent even though it is empty, so the body has both members in this order.
  EXPECT_EQ(body, "{\"username\":\"\",\"device_id\":\"" + std::string(id.begin(), id.end()) + "\"}");
  m_network->MapTo(vorlane::test::ClosedLoopbackPort());
  // The free function is used here and the member function above; with nothing listening there is
  // no reply, so the status is 0.
  const NetRequestResult down = PingAiServer(m_settings);
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.status, 0);
  EXPECT_EQ(down.message, L"Failed to send request: A connection with the server could not be established.");
}
