#include "net/UpdateDownload.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Localization.h"
#include "net/AnnouncementRecords.h"
#include "net/NetDialogService.h"
#include "net/NetText.h"
#include "net/PluginFileExtension.h"
#include "net/UpdateCheck.h"
#include "net/UpdateInstallerScript.h"
#include "net/WindowsPowerShell.h"
#include "win_clock.h"
#include "win_env.h"
#include "win_error.h"
#include "win_files.h"
#include "win_folders.h"
#include "win_module.h"
#include "win_process.h"
#include "winhttp.h"

namespace {

constexpr int kMaxPackageNameLength = 128;
constexpr DWORD kDownloadBufferBytes = 64 * 1024;
constexpr DWORD kPathBufferLength = 1040;

// The request handle of a running transfer, which the unloading thread may
// close: WinHTTP then makes the call that waits on it return at once, as
// closing a handle cancels its pending operations, so the job ends and is
// joined instead of running on into code that is going away.
class TransferCancel {
 public:
  // Hands the transfer's request over; false when the job was cancelled
  // already (the handle then stays the caller's to close).
  bool Attach(HINTERNET request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancelled) return false;
    m_request = request;
    return true;
  }
  // The request back to its owner to close; null when Cancel closed it.
  HINTERNET Detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const HINTERNET request = m_request;
    m_request = nullptr;
    return request;
  }
  void Cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    if (m_request) WinHttpCloseHandle(m_request);
    m_request = nullptr;
  }

 private:
  std::mutex m_mutex;
  HINTERNET m_request = nullptr;
  bool m_cancelled = false;
};

// One job's own flags and counters. The UI reads the current job's; a job
// that was reset or replaced keeps writing only its own, so it can never
// touch what the next job reports.
struct UpdateJob {
  ON_wString url;
  ON_wString version;
  int64_t generation = 0;
  std::atomic<bool> downloading{false};
  std::atomic<bool> cancel{false};
  std::atomic<int64_t> downloaded{0};
  std::atomic<int64_t> total{0};
  TransferCancel transfer;
};

std::atomic<bool> g_started{false};
std::atomic<bool> g_finished{false};
std::atomic<bool> g_resultShown{false};
std::atomic<bool> g_showResultAtIdle{true};
std::atomic<bool> g_markerCleanupDone{false};
std::atomic<int64_t> g_generation{0};

// Guards the result and orders a job's last steps (starting the installer,
// publishing) against starts and resets: a job does them only while its
// generation is current, checked under this mutex.
std::mutex g_resultMutex;
bool g_resultSuccess = false;
ON_wString g_resultMessage;

std::mutex g_currentMutex;
std::shared_ptr<UpdateJob> g_current;

std::atomic<int64_t> g_packageCapForTesting{0};

int64_t PackageCap() {
  const int64_t cap = g_packageCapForTesting;
  return cap > 0 ? cap : kMaxUpdatePackageBytes;
}
std::mutex g_pluginPathMutex;
ON_wString g_pluginPathForTesting;

// The job threads, joined once they end or at unload.
struct JobThreads {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<UpdateJob>> jobs;  // those whose thread runs
  int running = 0;
};
// Never destroyed, as a process that ends without unloading the plug-in may
// find a job still joinable; kept in the library's own storage, and emptied
// at unload, so nothing of it outlives the library on the heap.
JobThreads& Threads() {
  alignas(JobThreads) static unsigned char storage[sizeof(JobThreads)];
  static JobThreads* threads = new (storage) JobThreads;
  return *threads;
}

std::shared_ptr<UpdateJob> CurrentJob() {
  std::lock_guard<std::mutex> lock(g_currentMutex);
  return g_current;
}

void ClearResultLocked() {
  g_resultSuccess = false;
  g_resultMessage.Empty();
}

bool IsCurrent(const UpdateJob& job) { return g_generation.load() == job.generation; }

// Sets the result when the job is still current; false when it was dropped.
bool Publish(const UpdateJob& job, bool success, const ON_wString& message) {
  std::lock_guard<std::mutex> lock(g_resultMutex);
  if (!IsCurrent(job)) return false;
  g_resultSuccess = success;
  g_resultMessage = message;
  g_finished = true;
  return true;
}

ON_wString AsOnText(const std::wstring& text) { return ON_wString(text.c_str()); }

std::wstring AsWide(const ON_wString& text) {
  const wchar_t* s = text.Array();
  return s ? std::wstring(s, static_cast<size_t>(text.Length())) : std::wstring();
}

ON_wString LastErrorText() { return AsOnText(GetSystemErrorText(GetLastError())); }

bool DeletePath(const ON_wString& path) { return DeleteFileW(path.Array()) != FALSE; }

// The staging folder: created private to the user, or an existing folder of
// the user's own made private; a link or another user's folder is refused,
// so nobody else can plant or swap the package or the script.
bool PrepareStagingFolder(const ON_wString& folder) {
  return vorlane::win::RestrictFolderToOwner(folder.Array()) != FALSE;
}

// The package's partial file: one per job, so a job that was replaced while
// still inside its transfer never writes into, or deletes, the next job's file.
ON_wString PartialPackagePath(const ON_wString& package, int64_t generation) {
  ON_wString path = package;
  path += L".part";
  path += AsOnText(std::to_wstring(generation));
  return path;
}

// The script as UTF-8 with a byte-order mark, replacing an older file.
bool WriteInstallerScript(const ON_wString& path) {
  std::string bytes = "\xEF\xBB\xBF";
  bytes += UpdateInstallerScriptText();
  const HANDLE file =
      CreateFileW(path.Array(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// The message of the job's checks before any network access; empty when
// the job may go on.
ON_wString CheckBeforeTransfer(const ON_wString& url, ON_wString& pluginPath) {
  const std::wstring lower = ToLowerCase(AsWide(url));
  // Only https carries the package: its certificate is what vouches for it.
  if (lower.rfind(L"http://", 0) == 0) return Tr("update.error.url_not_https", L"Update URL must use HTTPS.");
  ON_wString path = url;
  const int query = path.Find(L'?');
  if (query >= 0) path = path.Left(query);
  const int fragment = path.Find(L'#');
  if (fragment >= 0) path = path.Left(fragment);
  if (!EndsWithNoCase(path, L".zip"))
    return Tr("update.error.url_not_zip",
              L"Update URL must point to a .zip package (contains Vorlane*" VORLANE_PLUGIN_FILE_EXTENSION
              " and RAZaza).");
  if (!GetPluginFilePath(pluginPath) || pluginPath.IsEmpty())
    return Tr("update.error.plugin_path", L"Failed to get plugin path");
  if (!EndsWithNoCase(pluginPath, kPluginFileExtensionW))
    return Tr("update.error.plugin_path_invalid",
              L"Plugin path is invalid (not a " VORLANE_PLUGIN_FILE_EXTENSION "). Update cancelled.");
  return ON_wString();
}

bool DownloadTransfer(const ON_wString& url, const ON_wString& path, int timeoutMs, std::atomic<int64_t>& downloaded,
                      std::atomic<int64_t>& total, const std::atomic<bool>& cancel, TransferCancel* transfer,
                      int& status, ON_wString& error);

// The job's steps on its own thread. Returns the message to publish
// (success tells which kind), or false when the job was dropped.
bool RunJobSteps(UpdateJob& job, bool& success, ON_wString& message) {
  success = false;
  ON_wString pluginPath;
  message = CheckBeforeTransfer(job.url, pluginPath);
  if (message.IsNotEmpty()) return true;

  const ON_wString staging = JoinPath(GetTempFolder(), kUpdateStagingFolderName);
  if (!PrepareStagingFolder(staging)) {
    message = Tr("update.error.staging_folder",
                 L"The update folder cannot be used: it is a link or belongs to another user.");
    return true;
  }
  ON_wString name = FileNameFromUrl(job.url);
  if (name.IsEmpty() || name.Length() > kMaxPackageNameLength) name = kDefaultUpdatePackageName;
  if (!EndsWithNoCase(name, L".zip")) name += L".zip";
  const ON_wString package = JoinPath(staging, name);
  const ON_wString partial = PartialPackagePath(package, job.generation);

  job.downloading = true;
  int status = 0;
  ON_wString error;
  const bool downloaded = DownloadTransfer(job.url, partial, kUpdateDownloadTimeoutMs, job.downloaded, job.total,
                                           job.cancel, &job.transfer, status, error);
  job.downloading = false;
  if (!downloaded) {
    // An empty reply leaves an empty file; nothing of a failed package stays.
    DeletePath(partial);
    if (error.IsEmpty()) error = Tr("update.error.download_failed", L"Download failed");
    message = Tr("update.error.download_failed_prefix", L"Download failed: ");
    message += error;
    return true;
  }

  const ON_wString script = JoinPath(staging, kUpdateScriptFileName);
  const ON_wString log = JoinPath(staging, kUpdateLogFileName);
  const ON_wString marker = JoinPath(staging, kUpdateMarkerFileName);
  // From here on the job acts only while it is current, under the result
  // mutex, so a reset or a newer job can never see it start the installer.
  std::lock_guard<std::mutex> lock(g_resultMutex);
  if (!IsCurrent(job)) {
    DeletePath(partial);
    return false;
  }
  if (!MoveFileExW(partial.Array(), package.Array(), MOVEFILE_REPLACE_EXISTING)) {
    DeletePath(partial);
    message = Tr("update.error.download_failed_prefix", L"Download failed: ");
    message += LastErrorText();
  } else if (!WriteInstallerScript(script)) {
    message = Tr("update.error.write_script_failed", L"Failed to write update script");
  } else {
    const ON_wString arguments =
        BuildUpdaterArguments(script, GetCurrentProcessId(), package, pluginPath, log, marker, job.version);
    if (!LaunchHiddenProcess(FindWindowsPowerShell(), arguments)) {
      message = Tr("update.error.launch_updater_failed", L"Failed to launch updater process");
    } else {
      success = true;
      message = Tr("update.downloaded_instructions",
                   L"Update downloaded.\r\n\r\nPlease restart Rhino when convenient. The update will be applied "
                   L"automatically when Rhino closes.\r\nNext time you start Rhino, the new version will be active.");
    }
  }
  g_resultSuccess = success;
  g_resultMessage = message;
  g_finished = true;
  return false;  // published above
}

void RunUpdateDownloadJob(const std::shared_ptr<UpdateJob>& job) {
  if (!IsCurrent(*job)) return;
  bool success = false;
  ON_wString message;
  if (RunJobSteps(*job, success, message)) Publish(*job, success, message);
}

void RunJobThread(std::shared_ptr<UpdateJob> job, std::unique_ptr<vorlane::win::BackgroundWorkScope> running) {
  try {
    RunUpdateDownloadJob(job);
  } catch (...) {
    Publish(*job, false, Tr("update.error.download_failed", L"Download failed"));
  }
  running.reset();
  JobThreads& threads = Threads();
  std::lock_guard<std::mutex> lock(threads.mutex);
  --threads.running;
  std::erase(threads.jobs, job);
  threads.ended.notify_all();
}

// Joins the threads of jobs that have ended; the caller holds the mutex.
void JoinEndedLocked(JobThreads& threads) {
  if (threads.running != 0) return;
  for (std::thread& t : threads.threads)
    if (t.joinable()) t.join();
  threads.threads.clear();
}

}  // namespace

// ---- the operations ----

void StartUpdateDownload(const ON_wString& url, const ON_wString& version) {
  const ON_wString u = TrimSpaces(url);
  const ON_wString v = TrimSpaces(version);
  if (u.IsEmpty()) return;
  StartUpdateDownloadJob(u, v);
}

void StartUpdateDownloadJob(const ON_wString& url, const ON_wString& version) {
  if (g_started.exchange(true)) return;
  auto job = std::make_shared<UpdateJob>();
  job->url = url;
  job->version = version;
  {
    std::lock_guard<std::mutex> lock(g_resultMutex);
    job->generation = ++g_generation;
    g_finished = false;
    g_resultShown = false;
    ClearResultLocked();
  }
  {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current = job;
  }
  // Counted from here: a deterministic host that waits right after the
  // start already sees the job.
  auto running = std::make_unique<vorlane::win::BackgroundWorkScope>();
  JobThreads& threads = Threads();
  std::lock_guard<std::mutex> lock(threads.mutex);
  JoinEndedLocked(threads);
  ++threads.running;
  try {
    threads.jobs.push_back(job);
    threads.threads.emplace_back(RunJobThread, job, std::move(running));
  } catch (...) {
    std::erase(threads.jobs, job);
    --threads.running;
    Publish(*job, false, Tr("update.error.download_failed", L"Download failed"));
  }
}

void GetUpdateDownloadProgress(int64_t& downloaded, int64_t& total, bool& downloading) {
  const std::shared_ptr<UpdateJob> job = CurrentJob();
  downloaded = job ? job->downloaded.load() : 0;
  total = job ? job->total.load() : 0;
  downloading = job ? job->downloading.load() : false;
}

bool GetUpdateDownloadState(int64_t& downloadedBytes, int64_t& totalBytes, bool& inProgress) {
  GetUpdateDownloadProgress(downloadedBytes, totalBytes, inProgress);
  return inProgress || downloadedBytes > 0;
}

bool GetUpdateDownloadResult(bool& success, ON_wString& message) {
  if (!g_finished) return false;
  std::lock_guard<std::mutex> lock(g_resultMutex);
  if (!g_finished) return false;
  success = g_resultSuccess;
  message = g_resultMessage;
  return true;
}

void ResetUpdateDownloadState() {
  std::shared_ptr<UpdateJob> old;
  {
    std::lock_guard<std::mutex> lock(g_resultMutex);
    ++g_generation;
    g_finished = false;
    g_started = false;
    g_resultShown = false;
    g_showResultAtIdle = true;
    ClearResultLocked();
  }
  {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    old = std::move(g_current);
  }
  if (old) old->cancel = true;
}

void CancelUpdateDownload() {
  if (const std::shared_ptr<UpdateJob> job = CurrentJob()) job->cancel = true;
}

void SuppressUpdateResultPopup() { g_showResultAtIdle = false; }

void ProcessUpdateIdle() {
  if (!g_markerCleanupDone.exchange(true)) {
    const ON_wString marker = JoinPath(JoinPath(GetTempFolder(), kUpdateStagingFolderName), kUpdateMarkerFileName);
    if (GetFileAttributesW(marker.Array()) != INVALID_FILE_ATTRIBUTES) DeletePath(marker);
  }
  if (!g_finished || !g_showResultAtIdle || g_resultShown.exchange(true)) return;
  bool success = false;
  ON_wString message;
  {
    std::lock_guard<std::mutex> lock(g_resultMutex);
    success = g_resultSuccess;
    message = g_resultMessage;
  }
  if (message.IsNotEmpty()) NetDialogs().ShowUpdateResult(message, success);
  ResetUpdateDownloadState();
}

bool StopUpdateDownloadJobs(int waitMs) {
  ResetUpdateDownloadState();
  JobThreads& threads = Threads();
  std::unique_lock<std::mutex> lock(threads.mutex);
  // A transfer waiting on a stalled server is cancelled through its request;
  // every other step of a job is short.
  for (const std::shared_ptr<UpdateJob>& job : threads.jobs) {
    job->cancel = true;
    job->transfer.Cancel();
  }
  const bool ended = threads.ended.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0),
                                            [&] { return threads.running == 0; });
  // The job's code, texts and settings go with the library: it is joined
  // however long it takes, never left running into the unload.
  std::vector<std::thread> joining = std::move(threads.threads);
  threads.threads.clear();
  lock.unlock();
  for (std::thread& t : joining)
    if (t.joinable()) t.join();
  lock.lock();
  if (threads.jobs.empty()) std::vector<std::shared_ptr<UpdateJob>>().swap(threads.jobs);
  return ended;
}

// ---- the transfer ----

namespace {

// The three WinHTTP handles of one transfer, closed in order on every way out.
struct UpdateTransferHandles {
  TransferCancel* transfer = nullptr;  // holds the request once attached
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  bool attached = false;
  ~UpdateTransferHandles() {
    if (attached) request = transfer->Detach();  // null when a cancel closed it
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
};

ON_wString WithLastError(const wchar_t* prefix) {
  ON_wString text = prefix;
  text += LastErrorText();
  return text;
}

ON_wString TooLargeText() {
  return TrFormat("update.error.package_too_large", L"Update package is larger than %d MiB.",
                  static_cast<int>(kMaxUpdatePackageBytes >> 20));
}

// The reply's Content-Length as text (the header may exceed 32 bits); -1
// when there is none or it is not a plain number.
int64_t ReplyContentLength(HINTERNET request) {
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return -1;
  int64_t value = 0;
  int digits = 0;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c < L'0' || *c > L'9' || ++digits > 18) return -1;
    value = value * 10 + (*c - L'0');
  }
  return digits > 0 ? value : -1;
}

bool DownloadTransfer(const ON_wString& url, const ON_wString& path, int timeoutMs, std::atomic<int64_t>& downloaded,
                      std::atomic<int64_t>& total, const std::atomic<bool>& cancel, TransferCancel* transfer,
                      int& status, ON_wString& error) {
  status = 0;
  error.Empty();
  downloaded = 0;
  total = 0;
  UpdateTransferHandles h;
  h.transfer = transfer;
  h.session = WinHttpOpen(L"Tamsorin/AutoUpdate", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h.session) {
    error = L"WinHTTP session open failed";
    return false;
  }
  WinHttpSetTimeouts(h.session, timeoutMs, timeoutMs, timeoutMs, timeoutMs);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.Array(), 0, 0, &parts)) {
    error = WithLastError(L"URL parse failed: ");
    return false;
  }
  // The package is trusted through its transport: https with a checked
  // certificate on every hop (redirects never leave https under WinHTTP's
  // default policy, which this request keeps), to an address the rule allows.
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) {
    error = Tr("update.error.url_not_https", L"Update URL must use HTTPS.");
    return false;
  }
  if (!IsAllowedServiceUrl(url.Array())) {
    error = Tr("update.error.url_not_allowed",
               L"Update URL is not allowed: it must be a plain https address (no user name, blanks or control "
               L"characters).");
    return false;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.lpszUrlPath ? parts.dwUrlPathLength : 0);
  if (parts.lpszExtraInfo) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty()) object = L"/";
  h.connection = WinHttpConnect(h.session, host.c_str(), parts.nPort, 0);
  if (!h.connection) {
    error = WithLastError(L"WinHTTP connect failed: ");
    return false;
  }
  h.request = WinHttpOpenRequest(h.connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!h.request) {
    error = WithLastError(L"WinHTTP open request failed: ");
    return false;
  }
  if (transfer) {
    h.attached = transfer->Attach(h.request);
    if (!h.attached) {
      error = Tr("update.cancelled", L"Cancelled");
      return false;
    }
  }
  if (!WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    error = WithLastError(L"WinHTTP send request failed: ");
    return false;
  }
  if (!WinHttpReceiveResponse(h.request, nullptr)) {
    error = WithLastError(L"WinHTTP receive response failed: ");
    return false;
  }
  DWORD code = 0;
  DWORD codeSize = sizeof code;
  if (WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &code, &codeSize, WINHTTP_NO_HEADER_INDEX))
    status = static_cast<int>(code);
  const int64_t length = ReplyContentLength(h.request);
  if (length > 0) total = length;
  if (status >= 400) {
    error = status == 404
                ? Tr("update.error.http_404", L"Update package not found (HTTP 404). Please check the update URL.")
                : TrFormat("update.error.http_status_fmt", L"HTTP error: %d", status);
    return false;
  }
  if (length > PackageCap()) {
    error = TooLargeText();
    return false;
  }

  const HANDLE file =
      CreateFileW(path.Array(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = WithLastError(L"CreateFile failed: ");
    return false;
  }
  std::vector<unsigned char> buffer(kDownloadBufferBytes);
  bool failed = false;
  int64_t written = 0;
  for (;;) {
    if (cancel) {
      error = Tr("update.cancelled", L"Cancelled");
      failed = true;
      break;
    }
    // A body that breaks off is a failed transfer, never a shorter package.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(h.request, &available)) {
      error = WithLastError(L"WinHTTP read failed: ");
      failed = true;
      break;
    }
    if (available == 0) break;
    DWORD read = 0;
    const DWORD want = available < kDownloadBufferBytes ? available : kDownloadBufferBytes;
    if (!WinHttpReadData(h.request, buffer.data(), want, &read)) {
      error = WithLastError(L"WinHTTP read failed: ");
      failed = true;
      break;
    }
    if (read == 0) break;
    if (written + read > PackageCap()) {
      error = TooLargeText();
      failed = true;
      break;
    }
    DWORD put = 0;
    if (!WriteFile(file, buffer.data(), read, &put, nullptr) || put != read) {
      error = L"WriteFile failed";
      failed = true;
      break;
    }
    written += read;
    downloaded = written;
  }
  if (!failed && length > 0 && written != length) {
    error = L"WinHTTP read failed: the reply ended before its Content-Length";
    failed = true;
  }
  CloseHandle(file);
  if (failed) {
    DeletePath(path);
    return false;
  }
  return written > 0;
}

}  // namespace

bool DownloadFileWithProgress(const ON_wString& url, const ON_wString& path, int timeoutMs,
                              std::atomic<int64_t>& downloaded, std::atomic<int64_t>& total,
                              const std::atomic<bool>& cancel, int& status, ON_wString& error) {
  return DownloadTransfer(url, path, timeoutMs, downloaded, total, cancel, nullptr, status, error);
}

// ---- paths and texts ----

bool GetPluginFilePath(ON_wString& path) {
  {
    std::lock_guard<std::mutex> lock(g_pluginPathMutex);
    if (g_pluginPathForTesting.IsNotEmpty()) {
      path = g_pluginPathForTesting;
      return true;
    }
  }
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&GetPluginFilePath), &module))
    return false;
  wchar_t buffer[kPathBufferLength] = {};
  const DWORD length = GetModuleFileNameW(module, buffer, kPathBufferLength);
  if (length == 0 || length >= kPathBufferLength) return false;
  path = ON_wString(buffer);
  return true;
}

ON_wString GetTempFolder() {
  wchar_t buffer[kPathBufferLength] = {};
  const DWORD length = GetTempPathW(kPathBufferLength, buffer);
  if (length >= 1 && length < kPathBufferLength) return ON_wString(buffer);
  return ON_wString(L".");
}

ON_wString JoinPath(const ON_wString& a, const ON_wString& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  const wchar_t last = a[a.Length() - 1];
  ON_wString joined = a;
  if (last != L'\\' && last != L'/') joined += L"\\";
  joined += b;
  return joined;
}

ON_wString FileNameFromUrl(const ON_wString& url) {
  std::wstring text = AsWide(url);
  const size_t slash = text.find_last_of(L"/\\");
  if (slash != std::wstring::npos) text = text.substr(slash + 1);
  const size_t query = text.find(L'?');
  if (query != std::wstring::npos) text.resize(query);
  const size_t fragment = text.find(L'#');
  if (fragment != std::wstring::npos) text.resize(fragment);
  for (wchar_t& c : text) {
    if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) c = L'_';
  }
  return TrimSpaces(AsOnText(text));
}

bool EndsWithNoCase(const ON_wString& text, const ON_wString& suffix) {
  const int n = suffix.Length();
  const int m = text.Length();
  if (n == 0) return true;
  if (n > m) return false;
  for (int i = 0; i < n; ++i) {
    if (std::towlower(static_cast<wint_t>(text[m - n + i])) != std::towlower(static_cast<wint_t>(suffix[i])))
      return false;
  }
  return true;
}

ON_wString FindWindowsPowerShell() { return AsOnText(FindWindowsPowerShellPath()); }

bool IsSafeUpdateVersion(const ON_wString& version) {
  const int n = version.Length();
  if (n < 1 || n > 64) return false;
  for (int i = 0; i < n; ++i) {
    const wchar_t c = version[i];
    const bool ok = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'.' ||
                    c == L'_' || c == L'-';
    if (!ok) return false;
  }
  return true;
}

ON_wString QuoteCommandLineArgument(const ON_wString& argument) {
  const std::wstring in = AsWide(argument);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : in) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled so it stays a quote.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return AsOnText(out);
}

ON_wString BuildUpdaterArguments(const ON_wString& script, unsigned long processId, const ON_wString& package,
                                 const ON_wString& pluginPath, const ON_wString& log, const ON_wString& marker,
                                 const ON_wString& version) {
  ON_wString text = L"-NoProfile -ExecutionPolicy Bypass -File ";
  text += QuoteCommandLineArgument(script);
  text += L" -RhinoPid ";
  text += AsOnText(std::to_wstring(processId));
  const struct {
    const wchar_t* name;
    const ON_wString* value;
  } pairs[] = {
      {L" -SourcePath ", &package}, {L" -DestPath ", &pluginPath}, {L" -LogPath ", &log}, {L" -MarkerPath ", &marker}};
  for (const auto& pair : pairs) {
    text += pair.name;
    text += QuoteCommandLineArgument(*pair.value);
  }
  if (IsSafeUpdateVersion(version)) {
    text += L" -ExpectedVersion ";
    text += QuoteCommandLineArgument(version);
  }
  return text;
}

bool LaunchHiddenProcess(const ON_wString& exe, const ON_wString& arguments) {
  if (exe.IsEmpty()) return false;
  std::wstring commandLine = AsWide(QuoteCommandLineArgument(exe));
  commandLine += L' ';
  commandLine += AsWide(arguments);
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(exe.Array(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

// Declared in the tests' hooks header only.
void SetUpdateDownloadStateForTesting(int64_t downloadedBytes, int64_t totalBytes, bool inProgress);
void SetUpdatePackageCapForTesting(int64_t bytes);
void RearmUpdateMarkerCleanupForTesting();
void SetPluginFilePathForTesting(const ON_wString& path);
void SetUpdatePackageCapForTesting(int64_t bytes) { g_packageCapForTesting = bytes; }
void SetPluginFilePathForTesting(const ON_wString& path) {
  std::lock_guard<std::mutex> lock(g_pluginPathMutex);
  g_pluginPathForTesting = path;
}
void RearmUpdateMarkerCleanupForTesting() { g_markerCleanupDone = false; }
void SetUpdateDownloadStateForTesting(int64_t downloadedBytes, int64_t totalBytes, bool inProgress) {
  auto job = std::make_shared<UpdateJob>();
  job->downloaded = downloadedBytes;
  job->total = totalBytes;
  job->downloading = inProgress;
  std::lock_guard<std::mutex> lock(g_currentMutex);
  g_current = downloadedBytes > 0 || totalBytes > 0 || inProgress ? job : nullptr;
}
