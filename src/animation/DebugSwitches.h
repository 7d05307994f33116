#pragma once
#include <string>
#include <string_view>
// Diagnostic switches of the manager and the evaluation pass: channels of the
// switchboard (common/DiagnosticChannels.h), which reads each variable once
// per process and keeps it. A default-off switch is on when its value (at
// most 15 characters) begins with 1, y, Y, t or T; a default-on switch is off
// when it begins with 0, n, N, f or F. Guards ask `DiagOn(Diag::...)`; the
// named readers below are its one-line forwards.
//
// The debug log file: TMN_DEBUG_LOG_FILE names a file (or, as one switch
// character, asks for "Tamsorin_debug_<date>_<time>.log" in the temporary
// folder, as TMN_RESET_DEBUG alone also does). Lines are appended as UTF-8
// (a new file starts with a byte-order mark), one time stamp each; the file
// is opened per line, so it can be moved or deleted between lines.
#include <cstddef>

#include "common/DiagnosticChannels.h"

inline bool IsResetDebugEnabled() { return DiagOn(Diag::ResetDebug); }
inline bool IsResetDebugVerboseEnabled() { return DiagOn(Diag::ResetDebugVerbose); }
inline bool IsKStreamDebugEnabled() { return DiagOn(Diag::KStream); }
inline bool IsKBlockDebugEnabled() { return DiagOn(Diag::KBlock); }
inline bool IsKCurveFlowDebugEnabled() { return DiagOn(Diag::KCurveFlow); }
inline bool IsManagerDebugPrintEnabled() { return DiagOn(Diag::DebugPrint); }
inline bool IsBZ1PreviewDebugEnabled() { return DiagOn(Diag::BZ1Preview); }
inline bool IsKBasePointDebugEnabled() { return DiagOn(Diag::KBasePoint); }
inline bool IsXZ1DebugEnabled() { return DiagOn(Diag::XZ1); }
inline bool IsKBasePointAutofixEnabled() { return DiagOn(Diag::KBasePointAutofix); }
inline bool IsKBasePointPosefixEnabled() { return DiagOn(Diag::KBasePointPosefix); }
inline bool AreGumballWorkaroundsEnabled() { return DiagOn(Diag::GumballWorkarounds); }
inline bool IsGumballAutoResetEnabled() { return DiagOn(Diag::GumballAutoReset); }
inline bool IsGumballAutoResetLogEnabled() { return DiagOn(Diag::GumballAutoResetLog); }

// Not null, not empty, and begins with '1', 'T', 'Y', 't' or 'y'.
bool IsSwitchCharacter(const wchar_t* text);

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
