#include "net/UpdateCheck.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "net/NetTestAnswers.h"
#include "win_env.h"

namespace {

std::mutex g_answersMutex;
NetTestAnswers g_answers;

NetTestAnswers Answers() {
  std::lock_guard<std::mutex> lock(g_answersMutex);
  return g_answers;
}

std::atomic<int64_t> g_downloadedBytes{0};
std::atomic<int64_t> g_totalBytes{0};
std::atomic<bool> g_downloadRunning{false};

std::mutex g_readMarksMutex;
std::map<int, int> g_readMarks;

ON_wString Trimmed(ON_wString text) {
  text.TrimLeftAndRight();
  return text;
}

// A test answer that throws counts as no answer.
template <class Answer, class... Args>
bool Ask(const Answer& answer, Args&&... args) {
  try {
    return answer(std::forward<Args>(args)...);
  } catch (...) {
    return false;
  }
}

ON_wString EnvironmentText(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return ON_wString();
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, buffer.data(), needed);
  if (length == 0 || length >= needed) return ON_wString();
  buffer.resize(length);
  return Trimmed(ON_wString(buffer.c_str()));
}

void RefuseAddress(NetRequestResult& result) {
  AnswerUnreachable(result);
  result.http_status = kRefusedAddressStatus;
  result.message = L"address refused";
}

}  // namespace

void SetNetTestAnswers(NetTestAnswers answers) {
  std::lock_guard<std::mutex> lock(g_answersMutex);
  g_answers = std::move(answers);
}

void SetUpdateDownloadStateForTesting(int64_t downloadedBytes, int64_t totalBytes, bool inProgress) {
  g_downloadedBytes = downloadedBytes;
  g_totalBytes = totalBytes;
  g_downloadRunning = inProgress;
}

ON_wString GetUpdateManifestUrl() {
  const ON_wString fromEnvironment = EnvironmentText(kUpdateManifestUrlVariable);
  if (!fromEnvironment.IsEmpty()) return fromEnvironment;
  return AnnouncementServiceUrl(L"update/latest");
}

bool CheckForUpdateNow(UpdateCheckResult& result) {
  result = UpdateCheckResult();
  const ON_wString manifestUrl = GetUpdateManifestUrl();
  if (!IsAllowedServiceUrl(manifestUrl)) {
    result.status = kRefusedAddressStatus;
    result.message = ON_wString(L"manifest address refused: ") + manifestUrl;
    return false;
  }
  const NetTestAnswers answers = Answers();
  if (!answers.updateCheck) {
    result.message = L"not reachable";
    return false;
  }
  UpdateCheckResult answer;
  const bool read = Ask(answers.updateCheck, manifestUrl, answer);
  result = answer;
  result.ok = read;
  if (!read) return false;
  const ON_wString packageUrl = Trimmed(result.download_url);
  if (!packageUrl.IsEmpty() && !IsAllowedServiceUrl(packageUrl)) {
    const ON_wString refused = packageUrl;
    result = UpdateCheckResult();
    result.status = kRefusedAddressStatus;
    result.message = ON_wString(L"download address refused: ") + refused;
    return false;
  }
  result.download_url = packageUrl;
  if (!result.has_announcement) return true;
  // A picture or a link that the address rule refuses is left out.
  if (!result.image_url.IsEmpty() && !IsAllowedServiceUrl(Trimmed(result.image_url))) result.image_url.Empty();
  if (!result.link_url.IsEmpty() && !IsAllowedServiceUrl(Trimmed(result.link_url))) result.link_url.Empty();
  return true;
}

bool GetUpdateDownloadState(int64_t& downloadedBytes, int64_t& totalBytes, bool& inProgress) {
  downloadedBytes = g_downloadedBytes;
  totalBytes = g_totalBytes;
  inProgress = g_downloadRunning;
  return inProgress || downloadedBytes > 0;
}

bool DownloadUrlBytes(const NetworkSettings&, NetRequestResult& result, const wchar_t* url,
                      std::vector<unsigned char>& bytes, int, size_t maxBytes) {
  bytes.clear();
  const ON_wString address = Trimmed(ON_wString(url ? url : L""));
  if (!IsAllowedServiceUrl(address)) {
    RefuseAddress(result);
    return false;
  }
  const NetTestAnswers answers = Answers();
  if (!answers.download) {
    AnswerUnreachable(result);
    return false;
  }
  NetRequestResult answer;
  std::vector<unsigned char> body;
  const bool ok = Ask(answers.download, address, answer, body);
  result = answer;
  result.ok = ok;
  if (!ok) {
    if (result.message.IsEmpty()) result.message = L"download failed";
    return false;
  }
  if (body.size() > maxBytes) {
    result.ok = false;
    result.message = L"download too large";
    return false;
  }
  result.message.Empty();
  result.content_type.Empty();
  result.body_text.Empty();
  bytes = std::move(body);
  return true;
}

bool AcknowledgeAnnouncement(const NetworkSettings&, NetRequestResult& result, int announcementId, int revision) {
  const NetTestAnswers answers = Answers();
  if (!IsAllowedServiceUrl(AnnouncementServiceUrl(L"announcement/ack"))) {
    RefuseAddress(result);
    return false;
  }
  if (!answers.acknowledge) {
    AnswerUnreachable(result);
    return false;
  }
  NetRequestResult answer;
  const bool ok = Ask(answers.acknowledge, announcementId, revision, answer);
  result = answer;
  result.ok = ok;
  if (!ok) return false;
  std::lock_guard<std::mutex> lock(g_readMarksMutex);
  g_readMarks[announcementId] = revision;
  return true;
}

int AnnouncementReadMark(int announcementId) {
  std::lock_guard<std::mutex> lock(g_readMarksMutex);
  const auto it = g_readMarks.find(announcementId);
  return it == g_readMarks.end() ? 0 : it->second;
}
