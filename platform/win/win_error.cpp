/*
 * Keeps a last-error code for each thread and turns error codes into English text from a fixed
 * table. SetLastError and GetLastError write and read the thread's slot, and FormatMessageW looks
 * its code up through FindMessage, appends a line break and hands the text over in the caller's
 * buffer or in a new allocation. FormatMessageW reports its own failures through the same slot, so
 * a caller has to read the code it wants described before making the call.
 */
#include "win_error.h"

#include <cwchar>
#include <string>

#include "win_system.h"

namespace {

// Starts at ERROR_SUCCESS in every new thread and keeps its value until the next SetLastError on
// that thread; reading it does not reset it.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// The text points to a string literal, so the pointer FindMessage returns stays valid for the
// whole run and nobody frees it.
struct MessageText {
  DWORD code;
  const wchar_t* text;
};

// Kept short and in the system's manner: a sentence with a full stop.
const MessageText kMessages[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_GEN_FAILURE, L"A device attached to the system is not functioning."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BUFFER_OVERFLOW, L"The file name is too long."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, L"The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, L"The file size exceeds the limit allowed and cannot be saved."},
    {14, L"Not enough memory resources are available to complete this operation."},
    {ERROR_MORE_DATA, L"More data is available."},
    // WinHTTP
    {12001, L"No more handles could be generated at this time."},
    {12002, L"The operation timed out."},
    {12004, L"An internal error occurred in the Microsoft Windows HTTP Services."},
    {12005, L"The URL is invalid."},
    {12006, L"The URL does not use a recognized protocol."},
    {12007, L"The server name or address could not be resolved."},
    {12009, L"The option is not valid."},
    {12017, L"The operation was canceled."},
    {12018, L"The type of handle supplied is incorrect for this operation."},
    {12019, L"The operation could not be performed because the handle supplied is not in the correct state."},
    {12029, L"A connection with the server could not be established."},
    {12030, L"The connection with the server was terminated abnormally."},
    {12152, L"The server returned an invalid or unrecognized response."},
    {12156, L"The HTTP redirect request failed."},
    {12175, L"A security error occurred."},
    {12184, L"The connection with the server was reset."},
    {12185, L"The server returned more data than the application would accept."},
    // COM and Media Foundation codes the media stand-in returns.
    {0x80004005u, L"Unspecified error"},
    {0x80010106u, L"Cannot change thread mode after it is set."},
    {0xC00D36B2u, L"The request is invalid in the current state."},
    {0xC00D36B3u, L"The stream number provided was invalid."},
    {0xC00D36B4u, L"The media type is invalid, inconsistent, or not supported."},
    {0xC00D36B6u, L"Media Foundation is not started."},
    {0xC00D36C4u, L"The file is not a media file, or its format is not supported."},
    {0xC00D36E6u, L"The requested attribute was not found."},
    {0xC00D3E8Cu, L"The file holds no audio that can be decoded."},
};

// An HRESULT of the Win32 facility (0x8007xxxx) carries a Win32 code, and
// the system gives that code's text for it.
constexpr DWORD kWin32FacilityMask = 0xFFFF0000u;
constexpr DWORD kWin32Facility = 0x80070000u;

// Returns the text without a line break, or nullptr for an unknown code.
const wchar_t* FindMessage(DWORD code) {
  for (const MessageText& m : kMessages)
    if (m.code == code) return m.text;
  // The full value is tried first, so codes listed whole, such as 0x80004005, match above.
  // Otherwise 0x80070005 has the facility's upper half and is looked up again as 5, "Access is
  // denied.". The masked value has a zero upper half, so the recursion goes one level deep at
  // most.
  if ((code & kWin32FacilityMask) == kWin32Facility) return FindMessage(code & 0xFFFFu);
  return nullptr;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, void*) {
  const wchar_t* found = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? FindMessage(messageId) : nullptr;
  if (!found || !buffer) {
    // A code without a text takes precedence over a null buffer, and leaving out
    // FORMAT_MESSAGE_FROM_SYSTEM counts as having no text.
    SetLastError(found ? ERROR_INVALID_PARAMETER : ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const std::wstring text = std::wstring(found) + L"\r\n";
  const DWORD length = static_cast<DWORD>(text.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // LocalAlloc takes bytes while wmemcpy counts characters, hence the sizeof here only; the
    // extra one is the terminator. The size argument plays no part in this mode.
    auto* copy = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(wchar_t)));
    // The caller's pointer is left unwritten here.
    if (!copy) return 0;
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    *reinterpret_cast<LPWSTR*>(buffer) = copy;
    return length;
  }
  // The size counts characters including the terminator, so equality is already too small: "Access
  // is denied." has 17 characters, 19 with the line break, and needs a size of 20. Nothing is
  // written when it does not fit.
  if (size <= length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return length;
}
