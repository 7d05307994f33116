/*
 * Turns one request string into one reply string by way of a child PowerShell process and two
 * temporary files that share a GUID in their names. RunLocalAiWorker drives the sequence: check
 * the script, write the request, start the process, wait, then read the reply. Once the request
 * file exists, each way out deletes both files before it returns. AiProcessControl is the only
 * state shared between threads: its mutex guards the process handle and the cancel flag, and the
 * handle must be detached before it is closed. Failures travel as a false result plus an optional
 * message, never as an exception thrown here.
 */
#include "speedcurve/AiWorkerRunner.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "common/Localization.h"
#include "net/WindowsPowerShell.h"
#include "win_error.h"
#include "win_files.h"
#include "win_folders.h"
#include "win_process.h"
#include "win_system.h"

namespace {

constexpr wchar_t kAiWorkerScriptName[] = L"ai_curve_worker.ps1";
constexpr DWORD kRunnerPathBuffer = MAX_PATH;
// What a process killed at the time limit, or cancelled, exits with.
constexpr UINT kKilledWorkerExitCode = 2;
// How long the runner waits for a killed worker to be gone before it
// removes the exchange files (a kill is asynchronous).
constexpr DWORD kKilledWorkerGraceMs = 5000;

std::wstring RunnerText(const char* key, const wchar_t* english) { return std::wstring(Tr(key, english).Array()); }

// Callers may pass a null error pointer through unchecked, because this is where the null is
// dropped.
void SetRunnerError(std::wstring* error, std::wstring text) {
  if (error) *error = std::move(text);
}

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// Joins two parts with a backslash unless the first ends in a separator; an
// empty part yields the other.
std::wstring JoinRunnerPath(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return EndsWithSeparator(a) ? a + b : a + L"\\" + b;
}

std::wstring TempFolder() {
  wchar_t buffer[kRunnerPathBuffer];
  const DWORD n = GetTempPathW(kRunnerPathBuffer, buffer);
  // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so both
  // cases end as an empty string. On success the count excludes the terminator and can be used as
  // the length.
  if (n == 0 || n >= kRunnerPathBuffer) return std::wstring();
  return std::wstring(buffer, n);
}

// 32 upper-case hexadecimal digits in the order of the GUID's fields.
bool NewGuidText(std::wstring& text) {
  GUID g{};
  if (FAILED(CoCreateGuid(&g))) return false;
  wchar_t buffer[40];
  // The digits add up to 8 + 4 + 4 + 8 * 2 = 32, so 40 characters leave room for the terminator.
  // The text has no braces or dashes and can go straight into a file name.
  std::swprintf(buffer, 40, L"%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", static_cast<unsigned long>(g.Data1),
                static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), static_cast<unsigned>(g.Data4[0]),
                static_cast<unsigned>(g.Data4[1]), static_cast<unsigned>(g.Data4[2]), static_cast<unsigned>(g.Data4[3]),
                static_cast<unsigned>(g.Data4[4]), static_cast<unsigned>(g.Data4[5]), static_cast<unsigned>(g.Data4[6]),
                static_cast<unsigned>(g.Data4[7]));
  text = buffer;
  return true;
}

// A path as one argument of the command line: in double quotes, a quote
// inside written as \".
std::wstring QuoteArgument(const std::wstring& path) {
  std::wstring out = L"\"";
  for (const wchar_t c : path) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  out += L'"';
  return out;
}

// The request file holds the API key: it is created new (never an existing
// file, never through a link planted at its name) and private to the user.
// A file this created is removed again when the write fails or falls short.
bool WritePrivateRequestFile(const std::wstring& path, const std::string& bytes, std::wstring* error) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The descriptor's access list is protected, so nothing is inherited from the temporary folder,
  // and its single entry grants full access to the owner. It is passed at creation, which leaves
  // no moment when the file exists with wider rights.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    SetRunnerError(error, FormatWin32ErrorText(GetLastError()));
    return false;
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The error code is saved before LocalFree, which could overwrite it. It has a meaning only when
  // the handle turns out to be invalid.
  const DWORD openError = GetLastError();
  LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) {
    SetRunnerError(error, FormatWin32ErrorText(openError));
    return false;
  }
  // WriteFile takes a 32-bit length. Without this test the cast below would cut a larger size down
  // and write only part of the request.
  bool ok = bytes.size() <= 0xFFFFFFFFu;
  DWORD written = 0;
  std::wstring reason;
  if (!ok) {
    reason = RunnerText("speedcurve.io.err.write_failed", L"Write failed");
  } else if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    ok = false;
    reason = FormatWin32ErrorText(GetLastError());
  } else if (written != bytes.size()) {
    ok = false;
    reason = RunnerText("speedcurve.io.err.write_failed", L"Write failed");
  }
  CloseHandle(file);
  if (!ok) {
    // The deletion has to follow CloseHandle: the file was opened with no sharing, so deleting it
    // while the handle is open would fail.
    DeleteFileW(path.c_str());
    SetRunnerError(error, reason);
  }
  return ok;
}

// Ends a started worker: kills it when it still runs, waits until it is
// gone, closes both handles.
void FinishWorkerProcess(PROCESS_INFORMATION& process, AiProcessControl* control, bool kill) {
  // Detaching comes first, so that a Cancel on another thread cannot reach the handle after it is
  // closed below. Detach waits for the mutex, so a Cancel already under way finishes before this
  // goes on.
  if (control) control->Detach();
  if (kill) {
    TerminateProcess(process.hProcess, kKilledWorkerExitCode);
    // TerminateProcess returns before the process is gone, and until then it may hold its files
    // open and block their deletion. The wait is bounded, so a process that will not end delays
    // the caller by at most five seconds.
    WaitForSingleObject(process.hProcess, kKilledWorkerGraceMs);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  process = PROCESS_INFORMATION{};
}

}  // namespace

std::wstring GetPluginModuleFolder() { return std::wstring(PluginModuleFolder().Array()); }

// For the module folder C:\P\Plug the search tries C:\P\Plug\AI, then C:\P\Plug\RAZaza\AI, then
// C:\P\RAZaza\AI. With no separator in the folder the parent stays empty, and the third candidate
// becomes a relative path.
std::wstring FindAiWorkerScript(const std::wstring& moduleFolder) {
  std::wstring parent;
  const std::size_t cut = moduleFolder.find_last_of(L"\\/");
  if (cut != std::wstring::npos) parent = moduleFolder.substr(0, cut);
  const std::wstring candidates[] = {
      JoinRunnerPath(JoinRunnerPath(moduleFolder, L"AI"), kAiWorkerScriptName),
      JoinRunnerPath(JoinRunnerPath(JoinRunnerPath(moduleFolder, L"RAZaza"), L"AI"), kAiWorkerScriptName),
      JoinRunnerPath(JoinRunnerPath(JoinRunnerPath(parent, L"RAZaza"), L"AI"), kAiWorkerScriptName),
  };
  for (const std::wstring& candidate : candidates)
    if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
  // Returning a path even when nothing was found lets RunLocalAiWorker fail with a message that
  // names a concrete location.
  return candidates[1];
}

// GetTempPathW ends its result with a backslash, so the file name is appended directly. The caller
// has to test for an empty result before using the path.
std::wstring MakeAiStatusFilePath() {
  const std::wstring folder = TempFolder();
  std::wstring guid;
  if (folder.empty() || !NewGuidText(guid)) return std::wstring();
  return folder + L"vl_ai_status_" + guid + L".txt";
}

// The process is terminated while the mutex is held, so Detach cannot slip in and let the handle
// be closed between the test and the call. The flag is never reset, so a control that was
// cancelled refuses every later Attach.
void AiProcessControl::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelled = true;
  if (m_process) TerminateProcess(m_process, kKilledWorkerExitCode);
}

bool AiProcessControl::Cancelled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cancelled;
}

// The flag is tested and the handle stored under one lock. Either Cancel came first and this
// returns false, or the handle is in place and a later Cancel terminates it; no cancellation falls
// between the two. The control only borrows the handle, and the runner closes it.
bool AiProcessControl::Attach(HANDLE process) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_cancelled) return false;
  m_process = process;
  return true;
}

void AiProcessControl::Detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_process = nullptr;
}

// Blocks the calling thread until the worker ends, is cancelled or runs out of time. The reply is
// cleared on entry, so a failed run cannot leave an older reply behind.
bool RunLocalAiWorker(const std::wstring& scriptPath, const std::string& request, DWORD timeLimitMs, std::string& reply,
                      std::wstring* error, AiProcessControl* control) {
  reply.clear();
  if (error) error->clear();
  if (scriptPath.empty() || GetFileAttributesW(scriptPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    SetRunnerError(
        error, RunnerText("speedcurve.ai.local.err.missing_worker_prefix", L"Missing local AI script: ") + scriptPath);
    return false;
  }
  const std::wstring folder = TempFolder();
  if (folder.empty()) {
    SetRunnerError(error, RunnerText("speedcurve.ai.local.err.temp_dir_unavailable", L"Failed to get temp directory"));
    return false;
  }
  std::wstring guid;
  if (!NewGuidText(guid)) {
    // NewGuidText reports only success or failure, and CoCreateGuid returns an HRESULT instead of
    // setting a Win32 error, so a general failure code supplies the message text.
    SetRunnerError(error, RunnerText("speedcurve.ai.local.err.write_input_failed_prefix", L"Failed to write input: ") +
                              FormatWin32ErrorText(ERROR_GEN_FAILURE));
    return false;
  }
  const std::wstring inPath = folder + L"vl_ai_in_" + guid + L".json";
  const std::wstring outPath = folder + L"vl_ai_out_" + guid + L".json";
  // The output file may not exist yet when this runs. DeleteFileW then just fails, and its result
  // is ignored on purpose of cleanup.
  const auto removeFiles = [&] {
    DeleteFileW(inPath.c_str());
    DeleteFileW(outPath.c_str());
  };

  std::wstring writeError;
  // No removal is needed on this failure: the writer deletes a file it created itself. Deleting
  // here could remove a file that already stood at that name and made the creation fail.
  if (!WritePrivateRequestFile(inPath, request, &writeError)) {
    SetRunnerError(error, RunnerText("speedcurve.ai.local.err.write_input_failed_prefix", L"Failed to write input: ") +
                              writeError);
    return false;
  }

  const std::wstring startPrefix =
      RunnerText("speedcurve.ai.local.err.start_failed_prefix", L"Failed to start local AI: ");
  // By its absolute path only: the search order could run a planted copy.
  const std::wstring powerShell = FindWindowsPowerShellPath();
  if (powerShell.empty()) {
    removeFiles();
    SetRunnerError(error, startPrefix + FormatWin32ErrorText(ERROR_FILE_NOT_FOUND));
    return false;
  }
  // The executable is chosen by the first argument of CreateProcessW, and the leading
  // powershell.exe only fills the program-name slot of the command line. The string must not be
  // const, because CreateProcessW requires a writable buffer.
  std::wstring commandLine = L"powershell.exe -NoProfile -ExecutionPolicy Bypass -File " + QuoteArgument(scriptPath) +
                             L" -In " + QuoteArgument(inPath) + L" -Out " + QuoteArgument(outPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(powerShell.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    // Read before removeFiles, whose DeleteFileW calls can replace the last error.
    const DWORD startError = GetLastError();
    removeFiles();
    SetRunnerError(error, startPrefix + FormatWin32ErrorText(startError));
    return false;
  }
  const std::wstring cancelledText = RunnerText("speedcurve.ai.local.err.cancelled", L"Local AI request cancelled");
  // A Cancel that arrived before or during the start found no handle to terminate, so the refused
  // Attach is what stops this process. Null is passed as the control because nothing was attached.
  if (control && !control->Attach(process.hProcess)) {
    FinishWorkerProcess(process, nullptr, true);
    removeFiles();
    SetRunnerError(error, cancelledText);
    return false;
  }

  // Limits below one second are raised to 1000 ms, so a limit of 0 still gives the worker a second
  // to run.
  const DWORD waited = WaitForSingleObject(process.hProcess, std::max<DWORD>(1000, timeLimitMs));
  // Cancellation is tested before the wait result. A cancelled worker also ends the wait normally,
  // with exit code 2, and would otherwise be reported as a failed process. A Cancel that arrives
  // just after a normal exit drops the reply as well.
  if (control && control->Cancelled()) {
    FinishWorkerProcess(process, control, true);
    removeFiles();
    SetRunnerError(error, cancelledText);
    return false;
  }
  // A failed wait lands here as well as an expired one, and both are reported as a timeout after
  // the worker is killed.
  if (waited != WAIT_OBJECT_0) {
    FinishWorkerProcess(process, control, true);
    removeFiles();
    SetRunnerError(error, RunnerText("speedcurve.ai.local.err.timeout", L"Local AI timed out"));
    return false;
  }
  DWORD exitCode = 0;
  // When the code cannot be read it counts as 0, and reading the reply file then decides between
  // success and failure.
  if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = 0;
  FinishWorkerProcess(process, control, false);
  if (exitCode != 0) {
    removeFiles();
    SetRunnerError(error, AiProcessFailedText(exitCode));
    return false;
  }
  std::wstring readError;
  const bool read = ReadWholeFile(outPath, reply, &readError);
  // Both files go before the read result is examined, so success and failure share one removal.
  removeFiles();
  if (!read) {
    SetRunnerError(
        error, RunnerText("speedcurve.ai.local.err.read_output_failed_prefix", L"Failed to read output: ") + readError);
    return false;
  }
  return true;
}

// The unsigned conversion keeps high codes positive: 0xC0000005 appears as 3221225477.
std::wstring AiProcessFailedText(DWORD exitCode) {
  return RunnerText("speedcurve.ai.local.err.process_failed_prefix", L"Local AI process failed (code=") +
         std::to_wstring(static_cast<unsigned long>(exitCode)) + L")";
}

// The bytes are assigned only after a complete read, so every failure leaves them empty. An empty
// file is a success with no bytes.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, std::wstring* error) {
  bytes.clear();
  if (error) error->clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetRunnerError(error, FormatWin32ErrorText(GetLastError()));
    return false;
  }
  LARGE_INTEGER size{};
  // A file of exactly 67108864 bytes still passes. The limit also keeps the size within the 32-bit
  // count that ReadFile takes.
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > kAiMaxFileBytes) {
    CloseHandle(file);
    SetRunnerError(error, RunnerText("speedcurve.io.err.file_size_invalid", L"Invalid file size"));
    return false;
  }
  std::string buffer(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  // For an empty buffer the read is skipped, and the count of 0 matches the size below.
  const BOOL ok = buffer.empty() || ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
  const DWORD readError = GetLastError();
  CloseHandle(file);
  if (!ok) {
    SetRunnerError(error, FormatWin32ErrorText(readError));
    return false;
  }
  // Writers may have the file open at the same time, so it can shrink after its size was taken. A
  // short read is refused instead of returned with trailing zero bytes.
  if (got != buffer.size()) {
    SetRunnerError(error, RunnerText("speedcurve.io.err.read_failed", L"Read failed"));
    return false;
  }
  bytes = std::move(buffer);
  return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, std::wstring* error) {
  if (error) error->clear();
  if (bytes.size() > 0xFFFFFFFFu) {
    SetRunnerError(error, RunnerText("speedcurve.io.err.write_failed", L"Write failed"));
    return false;
  }
  // Readers are allowed in while the file is written, but other writers are not. An existing file
  // is emptied as it is opened, before any new byte arrives.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetRunnerError(error, FormatWin32ErrorText(GetLastError()));
    return false;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  const DWORD writeError = GetLastError();
  CloseHandle(file);
  if (!ok) {
    SetRunnerError(error, FormatWin32ErrorText(writeError));
    return false;
  }
  if (written != bytes.size()) {
    SetRunnerError(error, RunnerText("speedcurve.io.err.write_failed", L"Write failed"));
    return false;
  }
  return true;
}

std::wstring FormatWin32ErrorText(DWORD code) {
  LPWSTR buffer = nullptr;
  // With the allocate flag the system stores a pointer to its own buffer through this argument,
  // hence the cast, and LocalFree must release it. Inserts are ignored because no arguments are
  // supplied for them.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text;
  if (length > 0 && buffer) text.assign(buffer, length);
  if (buffer) LocalFree(buffer);
  // System messages usually end in a line break, which would split the prefixed messages built
  // from this text. Text made of nothing but spaces becomes empty and gets the numbered fallback.
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
  if (text.empty()) text = L"Error " + std::to_wstring(static_cast<unsigned long>(code));
  return text;
}
