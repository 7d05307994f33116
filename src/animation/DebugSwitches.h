#pragma once
#include <string>
#include <string_view>
// Diagnostic switches of the manager and the evaluation pass: environment
// variables read once per process and cached. A default-off switch is on when
// its value (at most 15 characters) begins with 1, y, Y, t or T; a default-on
// switch is off when it begins with 0, n, N, f or F. Changing the variable
// later in the process has no effect.
//
// The debug log file: TMN_DEBUG_LOG_FILE names a file (or, as one switch
// character, asks for "Tamsorin_debug_<date>_<time>.log" in the temporary
// folder, as TMN_RESET_DEBUG alone also does). Lines are appended as UTF-8
// (a new file starts with a byte-order mark), one time stamp each; the file
// is opened per line, so it can be moved or deleted between lines.
#include <cstddef>

bool IsResetDebugEnabled();           // TMN_RESET_DEBUG
bool IsResetDebugVerboseEnabled();    // TMN_RESET_DEBUG_VERBOSE
bool IsKStreamDebugEnabled();         // TMN_K_STREAM_DEBUG
bool IsKBlockDebugEnabled();          // TMN_K_BLOCK_DEBUG
bool IsKCurveFlowDebugEnabled();      // TMN_K_CURVEFLOW_DEBUG
bool IsManagerDebugPrintEnabled();    // TMN_DEBUG_PRINT
bool IsBZ1PreviewDebugEnabled();      // TMN_BZ1_PREVIEW_DEBUG
bool IsKBasePointDebugEnabled();      // TMN_K_BASEPOINT_DEBUG
bool IsXZ1DebugEnabled();             // TMN_XZ1_DEBUG
bool IsKBasePointAutofixEnabled();    // TMN_K_BASEPOINT_AUTOFIX, on by default
bool IsKBasePointPosefixEnabled();    // TMN_K_BASEPOINT_POSEFIX
bool AreGumballWorkaroundsEnabled();  // TMN_RHINO_GUMBALL_WORKAROUNDS
bool IsGumballAutoResetEnabled();     // TMN_RHINO8_GUMBALL_AUTORESET, on by default
bool IsGumballAutoResetLogEnabled();  // TMN_RHINO8_GUMBALL_AUTORESET_LOG

// Not null, not empty, and begins with '1', 'T', 'Y', 't' or 'y'.
bool IsSwitchCharacter(const wchar_t* text);
// The rule above applied to one variable, uncached (the readers cache it).
bool ReadEnvironmentSwitch(const wchar_t* name, bool defaultOn);

bool IsDebugLogFileEnabled();
// The log file's path (empty when disabled).
const wchar_t* DebugLogFilePath();
// A printf-style line with a time stamp; a missing final line feed is added.
void DebugLogPrintf(const wchar_t* format, ...);
// Appends the text unchanged.
void DebugLogWrite(const wchar_t* text, std::size_t length);
// Appends UTF-8 bytes to the log file at path, starting a new file (mode 0600)
// with a byte-order mark; false, writing nothing, for a symbolic link, a
// FIFO or anything else that is not a regular file.
bool AppendToDebugLog(const std::string& path, std::string_view text);
