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

constexpr DWORD kSwitchBufferChars = 16;
constexpr DWORD kLogPathBufferChars = 1024;
constexpr DWORD kTempPathBufferChars = 260;

bool StartsOn(wchar_t c) { return c == L'1' || c == L'y' || c == L'Y' || c == L't' || c == L'T'; }
bool StartsOff(wchar_t c) { return c == L'0' || c == L'n' || c == L'N' || c == L'f' || c == L'F'; }

// -1 not read yet, 0 off, 1 on.
bool Cached(int& cache, const wchar_t* name, bool defaultOn) {
  if (cache < 0) cache = ReadEnvironmentSwitch(name, defaultOn) ? 1 : 0;
  return cache == 1;
}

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
  wchar_t value[kLogPathBufferChars] = {};
  const DWORD n = GetEnvironmentVariableW(L"TMN_DEBUG_LOG_FILE", value, kLogPathBufferChars);
  const bool set = n > 0 && n < kLogPathBufferChars;
  s.enabled = IsResetDebugEnabled() || set;
  if (!s.enabled) return;
  if (set && !(IsSwitchCharacter(value) && value[1] == 0)) {
    s.path = value;
    return;
  }
  wchar_t folder[kTempPathBufferChars] = {};
  const DWORD m = GetTempPathW(kTempPathBufferChars, folder);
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
  std::call_once(s.once, InitDebugLogFile);
  return s;
}

}  // namespace

bool IsSwitchCharacter(const wchar_t* text) { return text && *text && StartsOn(*text); }

bool ReadEnvironmentSwitch(const wchar_t* name, bool defaultOn) {
  wchar_t value[kSwitchBufferChars] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, kSwitchBufferChars);
  const bool present = n > 0 && n < kSwitchBufferChars;
  if (defaultOn) return !(present && StartsOff(value[0]));
  return present && StartsOn(value[0]);
}

#define TMN_SWITCH(function, variable, defaultOn) \
  bool function() {                               \
    static int cache = -1;                        \
    return Cached(cache, variable, defaultOn);    \
  }
TMN_SWITCH(IsResetDebugEnabled, L"TMN_RESET_DEBUG", false)
TMN_SWITCH(IsResetDebugVerboseEnabled, L"TMN_RESET_DEBUG_VERBOSE", false)
TMN_SWITCH(IsKStreamDebugEnabled, L"TMN_K_STREAM_DEBUG", false)
TMN_SWITCH(IsKBlockDebugEnabled, L"TMN_K_BLOCK_DEBUG", false)
TMN_SWITCH(IsKCurveFlowDebugEnabled, L"TMN_K_CURVEFLOW_DEBUG", false)
TMN_SWITCH(IsManagerDebugPrintEnabled, L"TMN_DEBUG_PRINT", false)
TMN_SWITCH(IsBZ1PreviewDebugEnabled, L"TMN_BZ1_PREVIEW_DEBUG", false)
TMN_SWITCH(IsKBasePointDebugEnabled, L"TMN_K_BASEPOINT_DEBUG", false)
TMN_SWITCH(IsXZ1DebugEnabled, L"TMN_XZ1_DEBUG", false)
TMN_SWITCH(IsKBasePointAutofixEnabled, L"TMN_K_BASEPOINT_AUTOFIX", true)
TMN_SWITCH(IsKBasePointPosefixEnabled, L"TMN_K_BASEPOINT_POSEFIX", false)
TMN_SWITCH(AreGumballWorkaroundsEnabled, L"TMN_RHINO_GUMBALL_WORKAROUNDS", false)
TMN_SWITCH(IsGumballAutoResetEnabled, L"TMN_RHINO8_GUMBALL_AUTORESET", true)
TMN_SWITCH(IsGumballAutoResetLogEnabled, L"TMN_RHINO8_GUMBALL_AUTORESET_LOG", false)
#undef TMN_SWITCH

// The default log sits under a predictable name in the shared temporary
// folder: a link planted there is never followed, a FIFO never waited on, and
// a new log is the user's alone.
bool AppendToDebugLog(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    std::string bytes;
    if (info.st_size == 0) bytes = "\xEF\xBB\xBF";
    bytes += text;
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
