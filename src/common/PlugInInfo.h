#pragma once
// Who the plug-in is: the description texts that the exports, the plug-in
// object and its dock bars share, and the messages every panel understands.
#include "on_uuid.h"

namespace vorlane::plugin {
extern const wchar_t* const kPlugInName;
extern const char* const kPlugInVersion;
extern const wchar_t* const kPlugInVersionW;
extern const wchar_t* const kPlugInId;
extern const wchar_t* const kPlugInDescription;
// kPlugInId as a UUID.
ON_UUID PlugInUuid();
}  // namespace vorlane::plugin

// The language-changed message: a window that receives it re-reads its
// localized texts (no parameters, result 0). It lies in the application
// range, so the plug-in sends it only to its own windows.
#define WM_TMN_LANGUAGE_CHANGED 0xBA10
