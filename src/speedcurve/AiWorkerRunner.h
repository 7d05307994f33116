#pragma once
// Running the external AI worker: finding its script, naming the exchange
// files in the temporary folder, writing the request, running Windows
// PowerShell on the script without a window under a time limit, reading the
// reply and removing both files. Also the whole-file helpers the exchange and
// the status poll use. The contents of the files are AiExchange's business.
#include <memory>
#include <mutex>
#include <string>

#include "win_types.h"

// Largest file the helpers read (64 MiB).
constexpr std::uint64_t kAiMaxFileBytes = 67108864;

// The folder of the plug-in's module file; empty when unknown.
std::wstring GetPluginModuleFolder();
// The worker script: the first that exists of module\AI, module\RAZaza\AI and
// parent\RAZaza\AI (each + "ai_curve_worker.ps1"); the second when none does.
std::wstring FindAiWorkerScript(const std::wstring& moduleFolder);
// A new status-file path in the temporary folder (no file is made); empty
// when the folder or a GUID cannot be had.
std::wstring MakeAiStatusFilePath();

// Lets another thread stop a running worker: Cancel terminates the process
// the runner started (or stops one from starting) and the runner then fails.
class AiProcessControl {
 public:
  void Cancel();
  bool Cancelled() const;
  // The runner's side: hold the started process while it waits. Attach
  // fails (and the caller terminates the process) after Cancel.
  bool Attach(HANDLE process);
  void Detach();

 private:
  mutable std::mutex m_mutex;
  HANDLE m_process = nullptr;
  bool m_cancelled = false;
};

// Runs the worker on the request; true when it exited with code 0 and its
// reply file was read. The request file holds the API key: it is created new
// and private to the user, and is gone again on every path before this
// returns. `error` (optional) gets the localized reason on failure.
bool RunLocalAiWorker(const std::wstring& scriptPath, const std::string& request, DWORD timeLimitMs, std::string& reply,
                      std::wstring* error, AiProcessControl* control = nullptr);

// The message for a worker that exited with a code other than 0; the code in
// unsigned decimal (a system exception code has its top bit set).
std::wstring AiProcessFailedText(DWORD exitCode);

// The whole file (at most 64 MiB); false with the reason otherwise.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, std::wstring* error);
// Creates or replaces the file with the bytes; false with the reason.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, std::wstring* error);
// The system's text for a Win32 error code, trimmed; "Error N" when none.
std::wstring FormatWin32ErrorText(DWORD code);
