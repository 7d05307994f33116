#pragma once
// The update download: one job per process fetches an update package over
// https into the staging folder, writes the installer script beside it and
// starts the script hidden with Windows PowerShell. The script waits until
// the host process has ended, installs the package and leaves a marker that
// the next start's idle step deletes.
//
// Trust comes through the transport: the package address must be https and
// pass the address rule (IsAllowedServiceUrl), certificates are checked on
// every hop and a redirect never leaves https (WinHTTP's default policy), the
// package is capped at kMaxUpdatePackageBytes, and the staging folder must be
// a folder of the user's own, made private to the user.
//
// The job's state lives in process-wide atomics that the UI thread reads
// while the job thread writes them; a generation number, raised by every
// start and reset, keeps a job that was reset or replaced from publishing or
// starting the script.
#include <atomic>
#include <cstdint>
#include <string>

#include "on_string.h"

// The largest package the updater takes.
inline constexpr std::int64_t kMaxUpdatePackageBytes = std::int64_t{256} << 20;
// The staging folder's name inside the user's temporary folder, and the files in it.
inline constexpr const wchar_t* kUpdateStagingFolderName = L"VorlaneUpdater";
inline constexpr const wchar_t* kUpdateScriptFileName = L"apply_update.ps1";
inline constexpr const wchar_t* kUpdateLogFileName = L"update_apply.log";
inline constexpr const wchar_t* kUpdateMarkerFileName = L"update_success.json";
// A package whose address names no usable file name is saved under this one.
inline constexpr const wchar_t* kDefaultUpdatePackageName = L"Vorlane_update.zip";
// The transfer's time-out for each phase, in milliseconds.
inline constexpr int kUpdateDownloadTimeoutMs = 300000;

// ---- the operations the dialog, the settings menu and the idle watcher use ----

// Trims both texts; a blank URL starts nothing. Otherwise starts the job,
// unless one was started and not reset since (then nothing changes).
void StartUpdateDownload(const ON_wString& url, const ON_wString& version);
// Copies of the byte counters and whether the transfer runs.
void GetUpdateDownloadProgress(int64_t& downloaded, int64_t& total, bool& downloading);
// The settings menu's view of the same atomics: true while busy (running,
// or bytes received above 0).
bool GetUpdateDownloadState(int64_t& downloadedBytes, int64_t& totalBytes, bool& inProgress);
// True once the job has published; the result stays until a reset. Outputs
// untouched otherwise.
bool GetUpdateDownloadResult(bool& success, ON_wString& message);
// Invalidates the running job (it stops at its next buffer, deletes its
// partial package and publishes nothing) and clears the state.
void ResetUpdateDownloadState();
// The transfer stops at its next buffer; its partial package is deleted.
void CancelUpdateDownload();
// The idle step leaves the result to whoever suppressed the popup.
void SuppressUpdateResultPopup();
// The idle watcher's step, on the UI thread: deletes the installer's success
// marker on its first call in the process, and shows a finished result once
// in a message box unless the popup was suppressed.
void ProcessUpdateIdle();

// Unload: invalidates the job, cancels its transfer (a call waiting on the
// server returns at once) and joins its thread; true when it ended within
// `waitMs`. No job thread runs afterwards.
bool StopUpdateDownloadJobs(int waitMs);

// ---- the job's steps ----

// Starts a job with trimmed texts (see StartUpdateDownload).
void StartUpdateDownloadJob(const ON_wString& url, const ON_wString& version);

// The transfer: GET over https into `path`, counting bytes; stops when
// `cancel` is set. True when at least one byte was written; on failure the
// file is deleted (except an empty file after a reply without data), `error`
// says why and `status` holds the reply's status (0: none).
bool DownloadFileWithProgress(const ON_wString& url, const ON_wString& path, int timeoutMs,
                              std::atomic<int64_t>& downloaded, std::atomic<int64_t>& total,
                              const std::atomic<bool>& cancel, int& status, ON_wString& error);

// The installed plug-in file (the file of the module that holds this code);
// false when it cannot be found.
bool GetPluginFilePath(ON_wString& path);
// The user's temporary folder, ending in a separator; "." when unknown.
ON_wString GetTempFolder();
// a + separator + b; one separator at most where they meet.
ON_wString JoinPath(const ON_wString& a, const ON_wString& b);
// The last path component of a URL without query and fragment, characters
// a file name cannot hold replaced by '_', trimmed.
ON_wString FileNameFromUrl(const ON_wString& url);
// Compared after towlower of each unit; an empty suffix matches.
bool EndsWithNoCase(const ON_wString& text, const ON_wString& suffix);
// The absolute path of Windows PowerShell; empty when it is missing.
ON_wString FindWindowsPowerShell();
// True when the text may be passed as the installer's expected version.
bool IsSafeUpdateVersion(const ON_wString& version);
// One argument quoted by the Windows command-line rules.
ON_wString QuoteCommandLineArgument(const ON_wString& argument);
// The installer's argument text (without the program).
ON_wString BuildUpdaterArguments(const ON_wString& script, unsigned long processId, const ON_wString& package,
                                 const ON_wString& pluginPath, const ON_wString& log, const ON_wString& marker,
                                 const ON_wString& version);
// Starts `exe` (an absolute path) hidden with the argument text; nothing
// waits for it.
bool LaunchHiddenProcess(const ON_wString& exe, const ON_wString& arguments);
