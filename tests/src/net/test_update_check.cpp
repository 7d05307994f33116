// The update check, downloads and read receipts: the address rule on every
// address they meet, and the service's answers standing in for a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/NetTestAnswers.h"
#include "net/UpdateCheck.h"
#include "win_env.h"

namespace {

class UpdateCheckTest : public testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(kUpdateManifestUrlVariable, nullptr); }
  void TearDown() override {
    SetEnvironmentVariableW(kUpdateManifestUrlVariable, nullptr);
    SetNetTestAnswers(NetTestAnswers());
    SetUpdateDownloadStateForTesting(0, 0, false);
  }
};

std::wstring W(const ON_wString& s) { return std::wstring(s.Array() ? s.Array() : L""); }

}  // namespace

TEST_F(UpdateCheckTest, WithoutAnAnswerTheCheckMeetsAnUnreachableServer) {
  UpdateCheckResult result;
  result.ok = true;
  result.latest_version = L"stale";
  EXPECT_FALSE(CheckForUpdateNow(result));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.latest_version.IsEmpty());  // reset first
  EXPECT_EQ(result.revision, 1);
  EXPECT_EQ(result.font_size, 12);
  EXPECT_EQ(result.title_size, 14);
}

TEST_F(UpdateCheckTest, TheManifestLocationFollowsTheAddressRule) {
  struct Row {
    const wchar_t* variable;  // null: not set
    bool allowed;
    const wchar_t* askedUrl;  // the address the answer is asked for when allowed
  } rows[] = {
      {nullptr, true, nullptr},
      {L"   ", true, nullptr},  // blanks only: the service path
      {L"  https://mirror.example.org/latest.json ", true, L"https://mirror.example.org/latest.json"},
      {L"http://127.0.0.1:8123/m.json", true, L"http://127.0.0.1:8123/m.json"},
      {L"http://mirror.example.org/m.json", false, nullptr},
      {L"file:///etc/passwd", false, nullptr},
      {L"https://user@mirror.example.org/m", false, nullptr},
  };
  for (const Row& row : rows) {
    const std::wstring label = row.variable ? row.variable : L"(unset)";
    SetEnvironmentVariableW(kUpdateManifestUrlVariable, row.variable);
    ON_wString asked;
    int calls = 0;
    NetTestAnswers answers;
    answers.updateCheck = [&](const ON_wString& url, UpdateCheckResult& r) {
      ++calls;
      asked = url;
      r.status = 200;
      r.download_url = L"https://dl.example.org/Vorlane1.1.7.zip";
      r.latest_version = L"Vorlane1.1.7";
      r.update_available = true;
      return true;
    };
    SetNetTestAnswers(answers);
    UpdateCheckResult result;
    const bool ok = CheckForUpdateNow(result);
    EXPECT_EQ(ok, row.allowed) << ON_String(label.c_str()).Array();
    if (row.allowed) {
      EXPECT_EQ(calls, 1);
      const std::wstring expected = row.askedUrl ? row.askedUrl : W(AnnouncementServiceUrl(L"update/latest"));
      EXPECT_EQ(W(asked), expected);
      EXPECT_EQ(W(result.latest_version), L"Vorlane1.1.7");
    } else {
      EXPECT_EQ(calls, 0) << "a refused address is never asked";
      EXPECT_EQ(result.status, kRefusedAddressStatus);
      EXPECT_EQ(W(result.message), L"manifest address refused: " + W(GetUpdateManifestUrl()));
    }
  }
}

TEST_F(UpdateCheckTest, ARefusedPackageAddressFailsTheCheckAndRefusedPictureOrLinkAreDropped) {
  NetTestAnswers answers;
  ON_wString package = L"http://dl.example.org/Vorlane1.1.7.zip";
  answers.updateCheck = [&](const ON_wString&, UpdateCheckResult& r) {
    r.status = 200;
    r.download_url = package;
    r.latest_version = L"Vorlane1.1.7";
    r.update_available = true;
    r.has_announcement = true;
    r.announcement_id = 4;
    r.image_url = L"http://pictures.example.org/a.png";
    r.link_url = L"javascript:alert(1)";
    r.title = L"New";
    return true;
  };
  SetNetTestAnswers(answers);
  UpdateCheckResult result;
  EXPECT_FALSE(CheckForUpdateNow(result));
  EXPECT_EQ(result.status, kRefusedAddressStatus);
  EXPECT_EQ(W(result.message), L"download address refused: http://dl.example.org/Vorlane1.1.7.zip");
  EXPECT_TRUE(result.download_url.IsEmpty());
  EXPECT_FALSE(result.has_announcement);

  package = L" https://dl.example.org/Vorlane1.1.7.zip ";
  EXPECT_TRUE(CheckForUpdateNow(result));
  EXPECT_EQ(W(result.download_url), L"https://dl.example.org/Vorlane1.1.7.zip");
  EXPECT_TRUE(result.image_url.IsEmpty());
  EXPECT_TRUE(result.link_url.IsEmpty());
  EXPECT_EQ(W(result.title), L"New");
  EXPECT_EQ(result.announcement_id, 4);
}

TEST_F(UpdateCheckTest, AFailedAnswerKeepsItsStatusAndText) {
  NetTestAnswers answers;
  answers.updateCheck = [](const ON_wString&, UpdateCheckResult& r) {
    r.status = 503;
    r.message = L"busy";
    r.ok = true;  // the answer's return value decides, not its field
    return false;
  };
  SetNetTestAnswers(answers);
  UpdateCheckResult result;
  EXPECT_FALSE(CheckForUpdateNow(result));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, 503);
  EXPECT_EQ(W(result.message), L"busy");
}

TEST_F(UpdateCheckTest, DownloadsFollowTheAddressRuleAndTheSizeCap) {
  int calls = 0;
  NetTestAnswers answers;
  answers.download = [&calls](const ON_wString& url, NetRequestResult& r, std::vector<unsigned char>& body) {
    ++calls;
    r.http_status = url.Find(L"missing") >= 0 ? 404 : 200;
    if (r.http_status != 200) return false;
    body.assign(url.Find(L"big") >= 0 ? 11 : 10, 7);
    r.message = L"ignored on success";
    return true;
  };
  SetNetTestAnswers(answers);
  struct Row {
    const wchar_t* url;
    bool ok;
    int status;
    const wchar_t* message;
    size_t byteCount;
    int calls;
  } rows[] = {
      {L"https://pictures.example.org/a.png", true, 200, L"", 10, 1},
      {L"https://pictures.example.org/big.png", false, 200, L"download too large", 0, 1},
      {L"https://pictures.example.org/missing.png", false, 404, L"download failed", 0, 1},
      {L"http://pictures.example.org/a.png", false, kRefusedAddressStatus, L"address refused", 0, 0},
      {nullptr, false, kRefusedAddressStatus, L"address refused", 0, 0},
  };
  for (const Row& row : rows) {
    calls = 0;
    NetRequestResult result;
    std::vector<unsigned char> bytes(3, 1);
    EXPECT_EQ(DownloadUrlBytes(NetworkSettings(), result, row.url, bytes, 8000, 10), row.ok);
    const std::string label = row.url ? ON_String(row.url).Array() : "(null)";
    EXPECT_EQ(result.ok, row.ok) << label;
    EXPECT_EQ(result.http_status, row.status) << label;
    EXPECT_EQ(W(result.message), row.message) << label;
    EXPECT_EQ(bytes.size(), row.byteCount) << label;
    EXPECT_EQ(calls, row.calls) << label;
  }
  SetNetTestAnswers(NetTestAnswers());
  NetRequestResult result;
  std::vector<unsigned char> bytes;
  EXPECT_FALSE(DownloadUrlBytes(NetworkSettings(), result, L"https://pictures.example.org/a.png", bytes, 8000));
  EXPECT_EQ(result.http_status, 0);
}

TEST_F(UpdateCheckTest, AnAcknowledgedRevisionBecomesTheReadMark) {
  NetRequestResult result;
  EXPECT_FALSE(AcknowledgeAnnouncement(NetworkSettings(), result, 31, 2));  // unreachable
  EXPECT_EQ(result.http_status, 0);
  EXPECT_EQ(AnnouncementReadMark(31), 0);
  NetTestAnswers answers;
  answers.acknowledge = [](int id, int, NetRequestResult& r) {
    r.http_status = id == 31 ? 200 : 500;
    return id == 31;
  };
  SetNetTestAnswers(answers);
  EXPECT_TRUE(AcknowledgeAnnouncement(NetworkSettings(), result, 31, 2));
  EXPECT_EQ(AnnouncementReadMark(31), 2);
  EXPECT_FALSE(AcknowledgeAnnouncement(NetworkSettings(), result, 32, 5));
  EXPECT_EQ(result.http_status, 500);
  EXPECT_EQ(AnnouncementReadMark(32), 0);
}

TEST_F(UpdateCheckTest, TheDownloadStateIsBusyWhileRunningOrWithBytes) {
  int64_t done = -1, total = -1;
  bool running = true;
  EXPECT_FALSE(GetUpdateDownloadState(done, total, running));
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(running);
  SetUpdateDownloadStateForTesting(0, 100, true);
  EXPECT_TRUE(GetUpdateDownloadState(done, total, running));
  EXPECT_TRUE(running);
  EXPECT_EQ(total, 100);
  SetUpdateDownloadStateForTesting(5, 100, false);
  EXPECT_TRUE(GetUpdateDownloadState(done, total, running));
  EXPECT_FALSE(running);
}
