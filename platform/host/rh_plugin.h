#pragma once
// Plug-ins. A plug-in library defines one static CRhinoPlugIn-derived object,
// which registers itself when constructed, and plain C description exports
// that the host reads before it trusts the library.
#include <vector>
#include "opennurbs.h"

class CRhinoDoc;
class CRhinoFileWriteOptions;
class CRhinoFileReadOptions;

class CRhinoPlugIn : public ON_Object {
 public:
  enum plug_in_load_time { load_plugin_disabled = 0, load_plugin_at_startup = 1, load_plugin_when_needed = 2 };
  CRhinoPlugIn();
  ~CRhinoPlugIn() override;

  virtual const wchar_t* PlugInName() const = 0;
  virtual const wchar_t* PlugInVersion() const = 0;
  virtual ON_UUID PlugInID() const = 0;
  virtual plug_in_load_time PlugInLoadTime() { return load_plugin_when_needed; }
  // False refuses the load; the host then unloads the library.
  virtual bool OnLoadPlugIn() { return true; }
  virtual void OnUnloadPlugIn() {}

  // Document data: the host asks CallWriteDocument when saving; when it says
  // true, WriteDocument writes the plug-in's data into the archive, and
  // ReadDocument reads it back when a document holding it is opened.
  virtual bool CallWriteDocument(const CRhinoFileWriteOptions& options) { return false; }
  virtual bool WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions& options) { return true; }
  virtual bool ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions& options) { return true; }

  // Every plug-in object alive in the process, in construction order.
  static const std::vector<CRhinoPlugIn*>& LivePlugIns();
};

class CRhinoUtilityPlugIn : public CRhinoPlugIn {};

// The description exports a plug-in library must provide (extern "C"):
//   const wchar_t* RhinoPlugInName();          const char* RhinoPlugInVersion();
//   const wchar_t* RhinoPlugInId();            const wchar_t* RhinoPlugInDescription();
//   int RhinoPlugInIconResourceId();           int RhinoPlugInUsesMfc();
//   unsigned int RhinoPlugInMfcVersion();      unsigned int RhinoPlugInMscVersion();
//   unsigned int RhinoPlugInSdkVersion();      unsigned int RhinoPlugInSdkServiceRelease();
//   const wchar_t* RhinoPlugInDeveloperOrganization(); ...Address, ...Country, ...Phone,
//   ...Fax, ...Email, ...Website;               const wchar_t* RhinoPlugInUpdateURL();
#define RHINO_PLUG_IN_EXPORT extern "C" __attribute__((visibility("default")))
