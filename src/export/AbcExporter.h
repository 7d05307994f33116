#pragma once
// The exporter entry: the one gate through which a bake record reaches the
// archive writer, for the export command's worker and for other programs
// through the exported ABCExport_ExportAnimation. It makes sure the Alembic
// runtime is there and turns every failure and exception into lines on the
// command line and a false result.
#include "export/AbcSampleRecords.h"

struct AbcSceneRecord;

class AbcExporter {
 public:
  static AbcExporter& Instance();
  // `scene` is what the writer reads of the document, copied on the thread
  // that owns it (CaptureExportScene) before this runs.
  bool ExportAnimation(const ON_wString& path, const AbcExportBake& bake, const AbcSceneRecord& scene);
};

// The export command's worker: a null path or bake gives false, printing nothing.
bool ExportAbcFile(const wchar_t* path, const AbcExportBake* bake, const AbcSceneRecord& scene);

// The Alembic library is loaded: the one the plug-in found through its run
// path (its runtime folder), else loaded from the runtime folder or the
// plug-in's own folder; the error names the places tried and why the last failed.
bool EnsureAlembicRuntime(ON_wString& error);
// The file of the module that holds this code (the plug-in); empty when unknown.
ON_wString GetPluginModulePath();
// The text before the last separator; empty without one.
ON_wString GetParentDirectory(const ON_wString& path);
// The path with one separator at its end.
ON_wString WithTrailingSeparator(const ON_wString& path);
// The system's text for an error code; "Win32 error N" when it has none.
ON_wString Win32ErrorText(unsigned long code);

// The runtime folder beside the plug-in, and the Alembic library's file name there.
inline constexpr const wchar_t* kAlembicRuntimeFolder = L"RAZaza";
inline constexpr const wchar_t* kAlembicLibraryName = L"libAlembic.so";

// Exported undecorated from the plug-in library for callers of the same
// build; the record must have this build's layout. The document it reads
// is the host's active one, read on the caller's thread.
extern "C" bool ABCExport_ExportAnimation(const wchar_t* path, const AbcExportBake* bake);
