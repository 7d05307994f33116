// The plug-in description the host reads before it loads the library.
#include "plugin/TamsorinPlugIn.h"

using namespace vorlane::plugin;

// Hands the host the plug-in's description through plain functions that return fixed values, so
// none of them needs a plug-in object; only the last export asks the plug-in object for live data.
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInName() { return kPlugInName; }
RHINO_PLUG_IN_EXPORT const char* RhinoPlugInVersion() { return kPlugInVersion; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInId() { return kPlugInId; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDescription() { return kPlugInDescription; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInIconResourceId() { return 100; }
RHINO_PLUG_IN_EXPORT int RhinoPlugInUsesMfc() { return 1; }
RHINO_PLUG_IN_EXPORT unsigned int RhinoPlugInMfcVersion() { return 3584; }
RHINO_PLUG_IN_EXPORT unsigned int RhinoPlugInMscVersion() { return 1929; }
// Above the largest signed 32-bit int, as is the next value, so both need the unsigned suffix and
// return type to stay positive.
RHINO_PLUG_IN_EXPORT unsigned int RhinoPlugInSdkVersion() { return 0x8C006509u; }
RHINO_PLUG_IN_EXPORT unsigned int RhinoPlugInSdkServiceRelease() { return 0x8E007799u; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperOrganization() { return L"Tamsorin"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperAddress() { return L"-"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperCountry() { return L"-"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperPhone() { return L"-"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperFax() { return L"-"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperEmail() { return L"-"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInDeveloperWebsite() { return L"-"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInUpdateURL() { return L"-"; }

// Unlike the exports above, this is looked up on each call. The diagnostic commands make the same
// call and test for null, so a caller here must too.
RHINO_PLUG_IN_EXPORT AnimationManager* GetGlobalAnimationManager() { return TamsorinPlugIn().GetAnimationManager(); }
