/*
 * Starts child programs with posix_spawn and lets callers wait for them, kill them and read their
 * exit codes through handles. CreateProcessW checks the request, builds the arguments, swaps a
 * PowerShell script run for the program registered for it, spawns the child and leaves it to a
 * detached WatchChild thread. That thread and the process handle share one ChildState: the thread
 * publishes the outcome there, and the wait, terminate and exit code calls use it under its mutex.
 * A script has to be registered before a start names it.
 */
#include "win_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "win_env.h"
#include "win_error.h"
#include "win_files.h"
#include "win_folders.h"
#include "win_internal.h"
#include "win_text.h"

extern char** environ;

namespace {

// What the waiter thread learns when the child ends; shared with the handle,
// which may be closed first.
struct ChildState {
  // Guards the flags and codes below. The pid is written once, before the watcher thread starts,
  // and not changed after that.
  std::mutex mutex;
  std::condition_variable ended;
  pid_t pid = 0;
  bool done = false;
  // Set by TerminateProcess so that WatchChild reports the caller's code and not the signal.
  bool terminated = false;
  DWORD terminateCode = 0;
  DWORD exitCode = STILL_ACTIVE;
};

struct ProcessObject : vorlane::win::detail::KernelObject {
  std::shared_ptr<ChildState> child;
};

// Carries no child, so ChildOf gives null for it and waiting on a thread handle fails with
// ERROR_INVALID_HANDLE.
struct ThreadObject : vorlane::win::detail::KernelObject {};

// Reaps the child as soon as it ends, so it never lingers as a zombie and a
// wait with a time limit needs no polling.
void WatchChild(std::shared_ptr<ChildState> child) {
  int status = 0;
  pid_t got;
  // An interrupted waitpid says nothing about the child, so EINTR repeats the call.
  do got = ::waitpid(child->pid, &status, 0);
  while (got < 0 && errno == EINTR);
  std::lock_guard<std::mutex> lock(child->mutex);
  // Comes first because the SIGKILL of TerminateProcess would otherwise be reported as 128 + 9 =
  // 137.
  if (child->terminated)
    child->exitCode = child->terminateCode;
  else if (got == child->pid && WIFEXITED(status))
    child->exitCode = static_cast<DWORD>(WEXITSTATUS(status));
  else if (got == child->pid && WIFSIGNALED(status))
    child->exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
  else
    child->exitCode = 1;  // lost track of it (reaped elsewhere)
  // Set under the lock together with the exit code, so a waiter cannot miss the change between its
  // test and its sleep, and whoever sees done also sees the final code.
  child->done = true;
  child->ended.notify_all();
}

std::mutex g_scriptMutex;
std::map<std::wstring, std::string>& ScriptPrograms() {
  static auto* programs = new std::map<std::wstring, std::string>();
  return *programs;
}

std::wstring ProcessFoldCase(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(c));
  return folded;
}

bool SameWord(const std::wstring& a, const wchar_t* b) { return ProcessFoldCase(a) == ProcessFoldCase(b); }

std::wstring ProcessFileName(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"/\\");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The program and arguments a start of PowerShell stands for; false with the
// last error set when it stands for none.
bool ResolvePowerShellRun(const std::vector<std::wstring>& args, std::string& program,
                          std::vector<std::wstring>& programArgs) {
  // Starts after the program's name. -ExecutionPolicy is skipped along with its value: in
  // "powershell.exe -ExecutionPolicy Bypass -File a.ps1 x" i goes from 1 to 3, the script is
  // args[4] and the program's arguments begin at args[5].
  std::size_t i = 1;
  while (i < args.size() && !SameWord(args[i], L"-File")) i += SameWord(args[i], L"-ExecutionPolicy") ? 2 : 1;
  // True both when -File is absent and when it is the last word with no script after it.
  if (i + 1 >= args.size()) {
    SetLastError(ERROR_NOT_SUPPORTED);  // only scripts run here
    return false;
  }
  const std::wstring& script = args[i + 1];
  if (GetFileAttributesW(script.c_str()) == INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  {
    // Held until the path is copied out, since a registration on another thread may replace the
    // string.
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    const auto found = ScriptPrograms().find(ProcessFoldCase(ProcessFileName(script)));
    if (found == ScriptPrograms().end()) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return false;
    }
    program = found->second;
  }
  programArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 2, args.end());
  return true;
}

// "C:x" is refused because it depends on the drive's current folder. The tests run left to right
// and stop at a terminator, so a short string is not read past its end.
bool IsAbsoluteWinPath(const wchar_t* path) {
  return path && (vorlane::win::IsPathSeparator(path[0]) ||
                  (std::iswalpha(path[0]) && path[1] == L':' && vorlane::win::IsPathSeparator(path[2])));
}

// Spawns program with argv; pid on success, else sets the last error.
bool SpawnChild(const std::string& program, const std::vector<std::string>& argv, bool noWindow,
                const std::string& folder, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (noWindow) {
    // Input then reads as ended at once, and whatever the program prints is discarded.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // No handle of the host reaches the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Runs in the child only; the working folder of the host does not change.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Blocked and ignored signals survive the start of a new program, so without this the child
  // would inherit the host's signal mask and an ignored SIGPIPE.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The two sets above have no effect unless these flags are given.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> raw;
  // The pointers refer to the strings in argv, which outlive the call; the list must end with a
  // null pointer.
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  // The error number is the return value, not errno. This variant does not search PATH.
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    vorlane::win::detail::SetLastErrorFromErrno(error);
    return false;
  }
  return true;
}

std::string SystemRootFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"SystemRoot", buffer, MAX_PATH);
  // An unset variable and one too long for the buffer both fall through to the folder beside the
  // library.
  if (n > 0 && n < MAX_PATH) return vorlane::win::detail::NativePath(buffer);
  Dl_info info{};
  // Asks the loader which file contains this very function: for /opt/app/libx.so the result is
  // /opt/app/Windows.
  if (::dladdr(reinterpret_cast<const void*>(&SystemRootFolder), &info) == 0 || !info.dli_fname) return {};
  std::string library = info.dli_fname;
  const std::size_t slash = library.rfind('/');
  if (slash == std::string::npos) return {};
  return library.substr(0, slash) + "/Windows";
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  // Cleared before the checks, so a failed start leaves null handles and zero ids.
  if (info) *info = PROCESS_INFORMATION{};
  // This stand-in never searches for a program, and passes no handles and
  // no environment of the caller's own.
  if (!info || !IsAbsoluteWinPath(applicationName) || inheritHandles || environment) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Checked before spawning, so that a missing program or a folder in its place gets a definite
  // Windows error.
  const DWORD attributes = GetFileAttributesW(applicationName);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string folder;
  if (currentDirectory) {
    const DWORD folderAttributes = GetFileAttributesW(currentDirectory);
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    folder = vorlane::win::detail::NativePath(currentDirectory);
  }
  std::vector<std::wstring> args = vorlane::win::SplitCommandLine(commandLine ? commandLine : L"");
  // A null or blank command line still gives the program its own name as first argument.
  if (args.empty()) args.push_back(applicationName);

  std::string program = vorlane::win::detail::NativePath(applicationName);
  std::vector<std::string> argv;
  // The program actually run, and its first argument, become the registered one. The
  // powershell.exe file itself must still exist, because the check above has already looked for
  // it.
  if (SameWord(ProcessFileName(applicationName), L"powershell.exe")) {
    std::vector<std::wstring> scriptArgs;
    if (!ResolvePowerShellRun(args, program, scriptArgs)) return FALSE;
    argv.push_back(program);
    for (const std::wstring& a : scriptArgs) argv.push_back(vorlane::win::ToUtf8(a));
  } else {
    for (const std::wstring& a : args) argv.push_back(vorlane::win::ToUtf8(a));
  }

  auto child = std::make_shared<ChildState>();
  pid_t pid = 0;
  if (!SpawnChild(program, argv, (creationFlags & CREATE_NO_WINDOW) != 0, folder, pid)) return FALSE;
  // Must precede the thread, which reads the pid without the lock.
  child->pid = pid;
  // The thread owns a reference to the state, so it can outlast both this call and the handle.
  std::thread(WatchChild, child).detach();

  auto process = std::make_unique<ProcessObject>();
  process->child = child;
  info->hProcess = vorlane::win::detail::RegisterHandle(std::move(process));
  info->hThread = vorlane::win::detail::RegisterHandle(std::make_unique<ThreadObject>());
  info->dwProcessId = static_cast<DWORD>(pid);
  // On Linux the id of a process's first thread equals the process id.
  info->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// Returns an owning reference taken under the table's lock. Callers can then block without holding
// that lock, and the state survives if the handle is closed meanwhile. Unknown handles and objects
// of another kind both give null.
std::shared_ptr<ChildState> ChildOf(HANDLE process) {
  std::lock_guard<std::mutex> lock(vorlane::win::detail::HandleMutex());
  const auto found = vorlane::win::detail::HandleTable().find(process);
  auto* object = found == vorlane::win::detail::HandleTable().end()
                     ? nullptr
                     : dynamic_cast<ProcessObject*>(found->second.get());
  return object ? object->child : nullptr;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  const std::shared_ptr<ChildState> child = ChildOf(handle);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(child->mutex);
  // Needs its own branch: taken as a number, 0xFFFFFFFF milliseconds would run out after about
  // 49.7 days.
  if (ms == INFINITE) {
    child->ended.wait(lock, [&] { return child->done; });
    return WAIT_OBJECT_0;
  }
  // The condition is tested before sleeping, so a child that has already ended returns at once and
  // a limit of 0 is a plain poll. The mutex is released during the sleep, which lets WatchChild
  // publish the result.
  return child->ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return child->done; }) ? WAIT_OBJECT_0
                                                                                                   : WAIT_TIMEOUT;
}

// Does not wait for the end: the code appears once WatchChild has recorded it, so a caller that
// needs the process gone must wait on the handle next. A second call before that replaces the
// code.
BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  const std::shared_ptr<ChildState> child = ChildOf(process);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(child->mutex);
  // The pid stays ours until the waiter reaps it, which needs this lock.
  if (!child->done) {
    child->terminated = true;
    child->terminateCode = exitCode;
    ::kill(child->pid, SIGKILL);
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  const std::shared_ptr<ChildState> child = ChildOf(process);
  if (!child || !exitCode) {
    // When both arguments are bad, the handle's error is the one reported.
    SetLastError(child ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(child->mutex);
  *exitCode = child->done ? child->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  const std::string root = SystemRootFolder();
  if (root.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Trailing separators are dropped below so that a root of "/x/Windows/" gives
  // "/x/Windows/System32" with a single slash.
  std::wstring folder = vorlane::win::FromUtf8(root);
  while (!folder.empty() && vorlane::win::IsPathSeparator(folder.back())) folder.pop_back();
  folder += L"/System32";
  return vorlane::win::detail::CopyOrRequired(folder, buffer, size);
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  return ON_CreateUuid(*guid) ? S_OK : E_FAIL;
}

namespace vorlane::win {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> out;
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && blank(line[i])) ++i;
  // A blank line gives no arguments at all, not one empty argument.
  if (i >= n) return out;
  // The program's name: quoted or up to the first blank, without escapes.
  std::wstring first;
  // A backslash before the closing quote is ordinary text here. Text directly after that quote
  // starts a new argument: "a"b gives a and b. Without a closing quote the name takes the rest of
  // the line.
  if (line[i] == L'"') {
    ++i;
    while (i < n && line[i] != L'"') first += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !blank(line[i])) first += line[i++];
  }
  out.push_back(first);
  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    // Pushed even if it stays empty, so a bare pair of quotes counts as an argument.
    std::wstring arg;
    bool quoted = false;
    while (i < n) {
      const wchar_t c = line[i];
      // Blanks inside a quoted part belong to the argument; an unclosed quote therefore runs to
      // the end of the line.
      if (!quoted && blank(c)) break;
      if (c == L'\\') {
        std::size_t k = 0;
        while (i + k < n && line[i + k] == L'\\') ++k;
        // With three backslashes before a quote, k is 3: one backslash and a literal quote are
        // added and the quote is consumed. With two, one backslash is added and i stops on the
        // quote, which the next pass treats as a delimiter.
        if (i + k < n && line[i + k] == L'"') {
          arg.append(k / 2, L'\\');
          if (k % 2) {
            arg += L'"';
            i += k + 1;
          } else {
            i += k;  // the quote opens or closes a quoted part next
          }
        } else {
          arg.append(k, L'\\');
          i += k;
        }
        continue;
      }
      if (c == L'"') {
        // The part stays quoted afterwards, so "a""b c" is the single argument a"b c.
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg += c;
      ++i;
    }
    out.push_back(arg);
  }
  return out;
}

// The name is folded but not stripped of a folder, while the lookup uses the bare file name, so it
// has to be given without one. Registering a name again replaces its program.
void RegisterPowerShellScript(std::wstring_view scriptFileName, const std::string& nativeProgram) {
  std::lock_guard<std::mutex> lock(g_scriptMutex);
  if (nativeProgram.empty())
    ScriptPrograms().erase(ProcessFoldCase(scriptFileName));
  else
    ScriptPrograms()[ProcessFoldCase(scriptFileName)] = nativeProgram;
}

}  // namespace vorlane::win
