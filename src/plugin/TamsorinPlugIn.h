#pragma once
// The plug-in object: the process-wide hub every command and panel reaches
// through TamsorinPlugIn().
#include "rhinoSdk.h"

class CTamsorinPlugIn : public CRhinoUtilityPlugIn {
 public:
  CTamsorinPlugIn();
  ~CTamsorinPlugIn() override;

  const wchar_t* PlugInName() const override;
  const wchar_t* PlugInVersion() const override;
  ON_UUID PlugInID() const override;
  plug_in_load_time PlugInLoadTime() override { return load_plugin_at_startup; }
  bool OnLoadPlugIn() override;
  void OnUnloadPlugIn() override;

  bool IsLoaded() const { return m_loaded; }

 private:
  ON_wString m_plugin_version;
  bool m_loaded = false;
};

CTamsorinPlugIn& TamsorinPlugIn();

// The description texts; the exports and the plug-in object share them.
namespace vorlane::plugin {
extern const wchar_t* const kPlugInName;
extern const char* const kPlugInVersion;
extern const wchar_t* const kPlugInVersionW;
extern const wchar_t* const kPlugInId;
extern const wchar_t* const kPlugInDescription;
}  // namespace vorlane::plugin
