/*
 * Decides once per process whether a debug log is kept and under which path, then appends text to
 * it. The first call through InitializedState fixes both for the rest of the run, and later calls
 * read that shared state. DebugLogPrintf stamps a formatted line and hands it to DebugLogWrite,
 * which passes it as UTF-8 to AppendToDebugLog, where the file is opened and closed again.
 */
#include "animation/DebugSwitches.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "on_format.h"
#include "on_string.h"
#include "rh_app.h"
#include "win_api.h"

namespace {

constexpr DWORD kLogPathBufferChars = 1024;
constexpr DWORD kTempPathBufferChars = 260;

bool StartsOn(wchar_t c) { return c == L'1' || c == L'y' || c == L'Y' || c == L't' || c == L'T'; }

struct DebugLogState {
  std::once_flag once;
  std::mutex lock;
  bool enabled = false;
  bool announced = false;
  std::wstring path;
};

DebugLogState& LogState() {
  static DebugLogState state;
  return state;
}

void InitDebugLogFile() {
  DebugLogState& s = LogState();
  std::wstring value;
  const bool set = ReadDiagnosticText(L"TMN_DEBUG_LOG_FILE", kLogPathBufferChars, value);
  s.enabled = DiagOn(Diag::ResetDebug) || set;
  if (!s.enabled) return;
  // A lone switch character such as "y" asks for the default name; "trace.log" also begins with
  // one but is longer, so it is taken as the path.
  if (set && !(IsSwitchCharacter(value.c_str()) && value[1] == 0)) {
    s.path = value;
    return;
  }
  wchar_t folder[kTempPathBufferChars] = {};
  const DWORD m = GetTempPathW(kTempPathBufferChars, folder);
  // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so both
  // cases fall back to the current folder.
  std::wstring dir = (m == 0 || m >= kTempPathBufferChars) ? std::wstring(L"./") : std::wstring(folder, m);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t name[96];
  std::swprintf(name, 96, L"Tamsorin_debug_%04d%02d%02d_%02d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  s.path = dir + name;
}

DebugLogState& InitializedState() {
  DebugLogState& s = LogState();
  // Threads that arrive during the first call wait here until the path is set.
  std::call_once(s.once, InitDebugLogFile);
  return s;
}

}  // namespace

bool IsSwitchCharacter(const wchar_t* text) { return text && *text && StartsOn(*text); }

// The default log sits under a predictable name in the shared temporary
// folder: a link planted there is never followed, a FIFO never waited on, and
// a new log is the user's alone.
bool AppendToDebugLog(const std::string& path, std::string_view text) {
  // O_NONBLOCK makes a write-only open of a FIFO without a reader fail at once; one that has a
  // reader opens and is turned away by the S_ISREG check.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    std::string bytes;
    if (info.st_size == 0) bytes = "\xEF\xBB\xBF";
    bytes += text;
    // write may take fewer bytes than asked: with 4 of 10 taken, done is 4 and the next round
    // sends 6.
    for (size_t done = 0; ok && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

bool IsDebugLogFileEnabled() {
  const DebugLogState& s = InitializedState();
  return s.enabled && !s.path.empty();
}

const wchar_t* DebugLogFilePath() { return InitializedState().path.c_str(); }

void DebugLogWrite(const wchar_t* text, std::size_t length) {
  if (!text || length == 0) return;
  DebugLogState& s = InitializedState();
  if (!s.enabled || s.path.empty()) return;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    AppendToDebugLog(ON_WideToUtf8(s.path), ON_WideToUtf8(std::wstring_view(text, length)));
  }
  if (!s.announced) {
    s.announced = true;
    RhinoApp().Print(L"[TMN] Debug log file: %ls\n", s.path.c_str());
  }
}

void DebugLogPrintf(const wchar_t* format, ...) {
  // Tested before formatting, so a disabled log costs no formatting.
  if (!format || !IsDebugLogFileEnabled()) return;
  va_list args;
  va_start(args, format);
  std::wstring body;
  const bool formatted = ON_FormatWide(body, format, args);
  va_end(args);
  if (!formatted) return;
  std::wstring line = body.c_str();  // cut at the first null
  if (line.empty()) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t stamp[64];
  std::swprintf(stamp, 64, L"%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(GetTickCount() % 1000));
  line = stamp + line;
  if (line.back() != L'\n') line += L'\n';
  DebugLogWrite(line.c_str(), line.size());
}
