#include "plugin/TamsorinPlugIn.h"

namespace vorlane::plugin {
const wchar_t* const kPlugInName = L"Vorlane1.1.6";
const char* const kPlugInVersion = "1.1.6";
const wchar_t* const kPlugInVersionW = L"1.1.6";
const wchar_t* const kPlugInId = L"9A8B7C6D-5E4F-3A2B-1C0D-9E8F7A6B5C4D";
const wchar_t* const kPlugInDescription = L"Vorlane1.1.6 - Animation creation and playback plugin for Rhinoceros";
}  // namespace vorlane::plugin

// Constructed when the library loads; the host finds it through the plug-in registry.
static CTamsorinPlugIn thePlugIn;

CTamsorinPlugIn& TamsorinPlugIn() { return thePlugIn; }

CTamsorinPlugIn::CTamsorinPlugIn() : m_plugin_version(vorlane::plugin::kPlugInVersionW) {}

CTamsorinPlugIn::~CTamsorinPlugIn() = default;

const wchar_t* CTamsorinPlugIn::PlugInName() const { return vorlane::plugin::kPlugInName; }

const wchar_t* CTamsorinPlugIn::PlugInVersion() const { return m_plugin_version; }

ON_UUID CTamsorinPlugIn::PlugInID() const { return ON_UuidFromString(vorlane::plugin::kPlugInId); }

bool CTamsorinPlugIn::OnLoadPlugIn() {
  m_loaded = true;
  return true;
}

void CTamsorinPlugIn::OnUnloadPlugIn() { m_loaded = false; }
