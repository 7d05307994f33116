#pragma once
// Where Windows PowerShell lives. Programs the plug-in starts are named by
// absolute path, never left to the system's search order (a powershell.exe
// planted in the current or the host's folder would run in its place).
#include <string>

// The absolute path of Windows PowerShell in the system folder
// (System32\WindowsPowerShell\v1.0\powershell.exe) when it exists there;
// empty otherwise. There is no bare-name fallback.
std::wstring FindWindowsPowerShellPath();
