/*
 * Builds the path of Windows PowerShell from the system directory instead of searching PATH, and
 * returns an empty string when a step fails.
 */
#include "net/WindowsPowerShell.h"

#include "win_folders.h"
#include "win_process.h"

std::wstring FindWindowsPowerShellPath() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, and the buffer then holds no usable path.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring path(buffer, length);
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += L"WindowsPowerShell\\v1.0\\powershell.exe";
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::wstring();
  return path;
}
