/*
 * Defines the plug-in's identity texts and parses its id text into a UUID.
 */
#include "common/PlugInInfo.h"

namespace vorlane::plugin {

// The version is spelled out in four of these literals, which must change together.
const wchar_t* const kPlugInName = L"Vorlane1.1.6";
const char* const kPlugInVersion = "1.1.6";
const wchar_t* const kPlugInVersionW = L"1.1.6";
const wchar_t* const kPlugInId = L"9A8B7C6D-5E4F-3A2B-1C0D-9E8F7A6B5C4D";
const wchar_t* const kPlugInDescription = L"Vorlane1.1.6 - Animation creation and playback plugin for Rhinoceros";

ON_UUID PlugInUuid() {
  static const ON_UUID id = ON_UuidFromString(kPlugInId);
  return id;
}

}  // namespace vorlane::plugin
