// The update check against the loopback server: the manifest first, the
// announcement list when it names no package, and the name rules that decide
// whether a package is an update.
#include <cstring>
#include <string>
#include <vector>

#include "net/UpdateCheck.h"
#include "net/UpdateDownload.h"
#include "net_test_fixture.h"
#include "net_test_hooks.h"
#include "win_env.h"

using vorlane::test::TestReply;
using vorlane::test::TestRequest;

namespace {

// A test sets canned replies with Manifest and List, then calls CheckForUpdateNow, which asks the
// loopback server for both paths. A handler has to be in place before the check runs, because the
// check is synchronous.
class UpdateCheckTest : public NetServerTest {
 protected:
  void SetUp() override {
    NetServerTest::SetUp();
    // A null value removes the variable. If one were left from the environment or an earlier test,
    // the manifest would be fetched from there and not from the path that Manifest answers.
    SetEnvironmentVariableW(kUpdateManifestUrlVariable, nullptr);
  }
  void TearDown() override {
    // The download state outlives a single test, and UpdateDownloadState below expects to start
    // from zeros.
    SetUpdateDownloadStateForTesting(0, 0, false);
    NetServerTest::TearDown();
  }
  // The reply is captured by value, so it stays valid after the caller's strings are gone. Loops
  // call this once per row and rely on the later handler replacing the earlier one.
  void Manifest(int status, const std::string& body) {
    m_server->On("/api/update/latest", [status, body](const TestRequest&) { return TestReply{status, body}; });
  }
  // The items are announcement objects already joined with commas, without the brackets. An empty
  // string gives an empty list, which is still a successful answer.
  void List(const std::string& items, int status = 200) {
    const std::string body = R"({"status":"success","announcements":[)" + items + "]}";
    m_server->On("/api/announcement/active_list", [status, body](const TestRequest&) { return TestReply{status, body}; });
  }
};

// The kind is written with blanks and a capital letter, so choosing such an entry also shows that
// neither matters. The texts go into the JSON unescaped, so pass no quotes or backslashes.
std::string Update(int id, const std::string& url, const std::string& title, const std::string& version = "") {
  return R"({"announcement_id":)" + std::to_string(id) + R"(,"kind":" Update ","update_url":")" + url +
         R"(","update_version":")" + version + R"(","title":")" + title + R"(","link_url":"http://example.org/notes"})";
}

}  // namespace

TEST(UpdateNames, VersionTextsAndNumbers) {
  // The blanks, the query, the fragment and the last extension go, while the dots inside the
  // number stay. A leading dot, as in ".hidden", does not start an extension.
  EXPECT_EQ(VersionTextFromUrl(L" https://x/dl/Vorlane1.1.7.zip?x=1#f "), L"Vorlane1.1.7");
  EXPECT_EQ(VersionTextFromUrl(L"C:\\pkg\\Vorlane1.2.zip"), L"Vorlane1.2");
  EXPECT_EQ(VersionTextFromUrl(L"https://x/.hidden"), L".hidden");
  EXPECT_EQ(VersionTextFromUrl(L"https://x/dir/"), L"");
  struct Row {
    const wchar_t* text;
    bool ok;
    // Letters before the number are skipped and absent parts are 0. A fifth number is dropped, so
    // 3.10.2.15.9 ends at 15, and 12345678 is capped at 1000000. Text without digits fails and
    // leaves four zeros.
    int parts[4];
  } rows[] = {{L"Vorlane1.1.7", true, {1, 1, 7, 0}},
              {L"3.10.2.15.9", true, {3, 10, 2, 15}},
              {L"12345678", true, {1000000, 0, 0, 0}},
              {L"none", false, {0, 0, 0, 0}}};
  for (const Row& row : rows) {
    UpdateVersion v;
    EXPECT_EQ(ParseUpdateVersion(row.text, v), row.ok);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.parts[i], row.parts[i]);
  }
  UpdateVersion a, b;
  // Parts compare as numbers: 10 is greater than 2, although as text "1.10" would sort before
  // "1.2".
  ParseUpdateVersion(L"1.10", a);
  ParseUpdateVersion(L"1.2", b);
  EXPECT_EQ(CompareUpdateVersion(a, b), 1);
  EXPECT_EQ(CompareUpdateVersion(b, a), -1);
  EXPECT_EQ(CompareUpdateVersion(a, a), 0);
  EXPECT_TRUE(EqualsNoCase(L"VORLANE1.1.6", L"vorlane1.1.6"));
  EXPECT_EQ(TrimSpaces(L"\v\t a \f\r\n"), L"a");
}

TEST_F(UpdateCheckTest, TheManifestLocation) {
  // A value of blanks counts as unset, so the address is built from the server setting.
  SetEnvironmentVariableW(kUpdateManifestUrlVariable, L"   ");
  EXPECT_EQ(GetUpdateManifestUrl(), L"https://updates.vorlane.invalid/api/update/latest");
  SetEnvironmentVariableW(kUpdateManifestUrlVariable, L" https://mirror.example.org/m.json ");
  EXPECT_EQ(GetUpdateManifestUrl(), L"https://mirror.example.org/m.json");
  SetEnvironmentVariableW(kUpdateManifestUrlVariable, nullptr);
  NetworkSettings& plugin = PluginNetworkSettings();
  {
    std::lock_guard<std::mutex> lock(plugin.Mutex());
    // The trailing slash must not be doubled when the path is appended. The inner block gives the
    // mutex back before GetUpdateManifestUrl reads the setting, since a std::mutex cannot be taken
    // twice by one thread.
    plugin.server_url = L"https://updates.vorlane.invalid/";
  }
  EXPECT_EQ(GetUpdateManifestUrl(), L"https://updates.vorlane.invalid/api/update/latest");
  std::lock_guard<std::mutex> lock(plugin.Mutex());
  // The settings object is shared, so the built-in address is put back for whatever runs next.
  plugin.server_url = kBuiltInServerUrl;
}

TEST_F(UpdateCheckTest, APackageIsAnUpdateByNameAndNeverAnOlderOne) {
  struct Row {
    const char* package;
    // The installed version is Vorlane1.1.6. The same name in another case is no update and
    // neither is 1.1.5, while 1.1.7 and 1.2.0 are. "Vorlane-beta" has no number to compare, so the
    // differing name alone makes it an update.
    bool available;
  } rows[] = {
      {"Vorlane1.1.6.zip", false},  {"VORLANE1.1.6.zip", false}, {"1.1.7.zip", true},
      {"Vorlane1.2.0.zip", true},   {"Vorlane1.1.5.zip", false}, {"Vorlane-beta.zip", true},
  };
  for (const Row& row : rows) {
    // The version 9.9 is the same in each row, yet some rows offer no update: the package name
    // decides, not this field. The blank before the address must be trimmed.
    Manifest(200, std::string(R"({"version":"9.9","download_url":" https://dl.example.org/pkg/)") + row.package + "\"}");
    List("");
    UpdateCheckResult result;
    // True means that the check itself worked, even when it finds nothing newer.
    EXPECT_TRUE(CheckForUpdateNow(result)) << row.package;
    EXPECT_EQ(result.update_available, row.available) << row.package;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.current_version, L"Vorlane1.1.6");
    EXPECT_EQ(result.download_url, L"https://dl.example.org/pkg/" + std::wstring(row.package, row.package + std::strlen(row.package)));
    EXPECT_TRUE(result.message.IsEmpty());
  }
}

TEST_F(UpdateCheckTest, TheListNamesThePackageWhenTheManifestDoesNot) {
  Manifest(200, R"({"version":"1.2"})");
  // Entry 2 wins because 1.10 is above 1.2. Entry 3 has no address, so its 9.9 does not count,
  // entry 4 is only equal and does not displace an earlier one, and entry 5 is refused for plain
  // http.
  List(Update(1, "https://dl.example.org/Vorlane1.2.zip", "one-two") + "," +
       Update(2, "https://dl.example.org/Vorlane1.10.zip", "one-ten") + "," + Update(3, "", "no url", "9.9") + "," +
       Update(4, "https://dl.example.org/Vorlane1.10.zip?x", "later equal") + "," +
       Update(5, "http://dl.example.org/Vorlane7.zip", "plain http"));
  UpdateCheckResult result;
  ASSERT_TRUE(CheckForUpdateNow(result));
  EXPECT_EQ(result.title, L"one-ten");
  EXPECT_EQ(result.announcement_id, 2);
  EXPECT_TRUE(result.has_announcement);
  EXPECT_TRUE(result.update_available);
  EXPECT_EQ(result.latest_version, L"Vorlane1.10");
  EXPECT_TRUE(result.link_url.IsEmpty());  // plain http: refused by the address rule
}

TEST_F(UpdateCheckTest, TheMatchingAnnouncementLendsItsTextsToAnUpdate) {
  Manifest(200, R"({"download_url":"https://dl.example.org/Vorlane1.1.7.zip"})");
  // The match goes by number: "Vorlane1.1.7-full" reads as 1.1.7, like the manifest's package. The
  // newer 1.3 comes first in the list but lends nothing, and the download address stays the
  // manifest's.
  List(Update(8, "https://dl.example.org/Vorlane1.3.zip", "newer") + "," +
       Update(9, "https://dl.example.org/Vorlane1.1.7-full.zip", "matching"));
  UpdateCheckResult result;
  ASSERT_TRUE(CheckForUpdateNow(result));
  EXPECT_EQ(result.title, L"matching");
  EXPECT_EQ(result.download_url, L"https://dl.example.org/Vorlane1.1.7.zip");
}

TEST_F(UpdateCheckTest, FailuresKeepTheStatusThatCounts) {
  struct Row {
    const char* name;
    int manifestStatus;
    const char* manifest;
    int listStatus;
    const char* list;
    // The manifest's status is reported whether the list answers 200 or 500. Only a refused
    // package address replaces it, with kRefusedAddressStatus.
    int status;
    const wchar_t* message;
  } rows[] = {
      {"manifest 404, list fails", 404, "", 500, "", 404, L"HTTP error: 404"},
      {"manifest 503, no update", 503, "x", 200, R"({"status":"success","announcements":[]})", 503, L"HTTP error: 503"},
      {"no download_url", 200, R"({"download_url":7})", 200, R"({"status":"success","announcements":[]})", 200,
       L"download_url missing"},
      {"empty manifest", 200, "", 200, R"({"status":"success"})", 200, L"download failed"},
      {"refused package", 200, R"({"download_url":"http://dl.example.org/Vorlane2.zip"})", 200, "", kRefusedAddressStatus,
       L"download address refused: http://dl.example.org/Vorlane2.zip"},
  };
  for (const Row& row : rows) {
    const int ms = row.manifestStatus, ls = row.listStatus;
    const std::string mb = row.manifest, lb = row.list;
    m_server->On("/api/update/latest", [ms, mb](const TestRequest&) { return TestReply{ms, mb}; });
    m_server->On("/api/announcement/active_list", [ls, lb](const TestRequest&) { return TestReply{ls, lb}; });
    UpdateCheckResult result;
    EXPECT_FALSE(CheckForUpdateNow(result)) << row.name;
    EXPECT_EQ(result.status, row.status) << row.name;
    EXPECT_EQ(result.message, row.message) << row.name;
  }
  // Nothing listens on this port, so no HTTP status exists and 0 is reported.
  m_network->MapTo(vorlane::test::ClosedLoopbackPort());
  UpdateCheckResult result;
  // The old text shows that a failed check also clears the caller's result.
  result.latest_version = L"stale";
  EXPECT_FALSE(CheckForUpdateNow(result));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.latest_version.IsEmpty());
}

TEST(UpdateDownloadState, ReportsTheUpdatersAtomics) {
  int64_t done = 1, total = 1;
  bool running = true;
  EXPECT_FALSE(GetUpdateDownloadState(done, total, running));
  SetUpdateDownloadStateForTesting(10, 100, true);
  EXPECT_TRUE(GetUpdateDownloadState(done, total, running));
  EXPECT_EQ(done, 10);
  EXPECT_TRUE(running);
  // This test has no fixture to reset the shared state, so it does so itself.
  SetUpdateDownloadStateForTesting(0, 0, false);
}
