#pragma once
// Processes: starting a program by its absolute path, waiting for it with a
// time limit, ending it and reading its exit code; and fresh GUIDs.
//
// CreateProcessW takes the application name as an absolute path and never
// searches for it (a null or relative name is refused): the command line is
// split by the Windows rules and the program is started directly with
// posix_spawn, without a shell. Windows PowerShell is not a program here:
// starting the powershell.exe of the system folder (GetSystemDirectoryW) with
// "-File SCRIPT ARGS..." starts the program registered for the script's file
// name (RegisterPowerShellScript) with ARGS; a script that is missing or not
// registered fails to start (ERROR_FILE_NOT_FOUND, ERROR_NOT_SUPPORTED).
#include <string>
#include <string_view>
#include <vector>

#include "on_uuid.h"
#include "win_types.h"

#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#define CREATE_NO_WINDOW 0x08000000
#define STARTF_USESHOWWINDOW 0x00000001
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define STILL_ACTIVE 259

typedef ON_UUID GUID;

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Starts the program. The command line's first argument is the program's
// own name as it sees it; the rest are its arguments. Handles are never
// inherited; the environment must be null (the host's is passed on) and the
// folder null (the host's) or an existing folder. With CREATE_NO_WINDOW the
// program's standard input and output are the null device, as a windowless
// program's are. Both handles in `info` are closed with CloseHandle.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION info);
// WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT after `ms`
// milliseconds (INFINITE waits for ever), WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
// Kills the process; its exit code becomes `exitCode`. TRUE also when it had
// already ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE while it runs; then the code it exited with (0..255), the
// code TerminateProcess gave, or 128 + n when signal n ended it.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// The id of the calling process.
DWORD GetCurrentProcessId();

// The system folder: %SystemRoot%\System32, where SystemRoot defaults to the
// "Windows" folder beside this library (the build puts the programs the
// plug-in starts by absolute path there). Buffer rule of GetTempPathW.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);

// A new random GUID.
HRESULT CoCreateGuid(GUID* guid);

namespace vorlane::win {

// The arguments of a command line by the rules of the Windows C runtime: the
// first ends at the first blank unless quoted (no escapes in it); in the
// rest, 2n backslashes before a double quote give n backslashes and the quote
// opens or closes a quoted part, 2n+1 give n backslashes and a literal quote,
// backslashes before anything else stay; "" inside quotes is a literal quote.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// What running a PowerShell script of this file name (compared without regard
// to case) starts: the program at the native path. An empty path removes it.
void RegisterPowerShellScript(std::wstring_view scriptFileName, const std::string& nativeProgram);

}  // namespace vorlane::win
