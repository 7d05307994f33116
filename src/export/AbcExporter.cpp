/*
 * Runs an Alembic export from the request down to the archive writer, and turns failures and
 * exceptions on the way into a printed message and a false result. The exported entry captures the
 * scene of the active document and passes it on with the bake; callers that already hold a scene
 * record join one step later. Both routes meet in the exporter, which makes sure the Alembic
 * library is loaded before it hands over to the writer. The path helpers serve that check: they
 * locate the plug-in's own module and derive from it the folders to load from.
 */
#include "export/AbcExporter.h"

#include <exception>

#include <Alembic/Util/All.h>

#include "export/AbcArchiveWriter.h"
#include "export/AbcOutputPath.h"
#include "export/AbcSceneRecord.h"
#include "rhinoSdk.h"
#include "win_files.h"
#include "win_text.h"

namespace {

// Loads the library from the runtime folder, else from the plug-in's own folder.
HMODULE LoadFromRuntime(const ON_wString& base, const ON_wString& runtime, const wchar_t* name, ON_wString& first,
                        ON_wString& second, DWORD& error) {
  first = runtime + name;
  second = base + name;
  // The altered search path makes Windows look for the library's own dependencies beside the file
  // being loaded. The plug-in folder is tried only after the runtime folder fails.
  if (HMODULE module = LoadLibraryExW(first.Array(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return module;
  if (HMODULE module = LoadLibraryExW(second.Array(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return module;
  // This code belongs to the second attempt; the reason the first one failed is already
  // overwritten.
  error = GetLastError();
  return nullptr;
}

}  // namespace

ON_wString GetPluginModulePath() {
  HMODULE module = nullptr;
  // The module is found by an address inside it, so a renamed plug-in file still resolves. The
  // reference count stays unchanged, so there is no handle to release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&GetPluginModulePath), &module))
    return ON_wString();
  std::wstring buffer(260, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ON_wString();
    // A truncated path returns the full buffer size, so only a shorter result is accepted. The
    // buffer doubles from 260 characters and reaches 33280 on the eighth and last attempt.
    if (n < buffer.size() - 1) return ON_wString(buffer.substr(0, n).c_str());
    buffer.assign(buffer.size() * 2, L'\0');
  }
  return ON_wString();
}

ON_wString GetParentDirectory(const ON_wString& path) {
  const std::wstring text = path.Array() ? path.Array() : L"";
  const size_t at = text.find_last_of(L"/\\");
  // The separator itself is dropped: "C:/a/b.rhp" gives "C:/a", and a bare file name gives an
  // empty string.
  return at == std::wstring::npos ? ON_wString() : ON_wString(text.substr(0, at).c_str());
}

ON_wString WithTrailingSeparator(const ON_wString& path) {
  // An empty path stays empty, since adding a separator would turn it into a root path.
  if (path.IsEmpty() || vorlane::win::IsPathSeparator(path[path.Length() - 1])) return path;
  return path + L"/";
}

ON_wString Win32ErrorText(unsigned long code) {
  wchar_t text[512] = {};
  // No insert arguments are passed, so placeholders in the system text must be left as they are.
  // The trailing line break is cut below so the text fits inside a longer message.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, 512, nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n')) text[--n] = L'\0';
  if (n == 0) return ON_wString::FormatToString(L"Win32 error %lu", code);
  return ON_wString(text);
}

bool EnsureAlembicRuntime(ON_wString& error) {
  error.Empty();
  const ON_wString plugin = GetPluginModulePath();
  if (plugin.IsEmpty()) {
    error = L"Cannot resolve Vorlane plug-in (.rhp) path.";
    return false;
  }
  const ON_wString folder = GetParentDirectory(plugin);
  if (folder.IsEmpty()) {
    error = L"Cannot resolve Vorlane plug-in (.rhp) directory.";
    return false;
  }
  // The plug-in names the library as a dependency found through its run path,
  // so it is normally loaded with the plug-in: find the module of its code.
  HMODULE loaded = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&Alembic::Util::PODName), &loaded))
    return true;
  const ON_wString base = WithTrailingSeparator(folder);
  const ON_wString runtime = WithTrailingSeparator(base + kAlembicRuntimeFolder);
  ON_wString first, second;
  DWORD code = 0;
  // The module handle is not kept, and its reference is never released, so the library stays
  // loaded after this call.
  if (!LoadFromRuntime(base, runtime, kAlembicLibraryName, first, second, code)) {
    error = ON_wString::FormatToString(L"Missing/failed to load %ls. Tried: %ls and %ls (%ls)", kAlembicLibraryName,
                                       first.Array(), second.Array(), Win32ErrorText(code).Array());
    return false;
  }
  return true;
}

AbcExporter& AbcExporter::Instance() {
  static AbcExporter exporter;
  return exporter;
}

bool AbcExporter::ExportAnimation(const ON_wString& path, const AbcExportBake& bake, const AbcSceneRecord& scene) {
  if (DiagOn(Diag::AbcWriter)) {
    RhinoApp().Print(L"\n\n🚀🚀🚀 ABC ExportAnimation() ENTRY POINT - Objects=%d Samples=%d 🚀🚀🚀\n\n", bake.objects.Count(),
                     bake.sampleTimes.Count());
    RhinoApp().Print(L"[ABC Export] Build timestamp: %hs %hs\n", __DATE__, __TIME__);
  }
  try {
    ON_wString error;
    if (!EnsureAlembicRuntime(error)) {
      const ON_wString plugin = GetPluginModulePath();
      if (!plugin.IsEmpty()) RhinoApp().Print(L"[ABC Export] 插件路径：%ls\n", plugin.Array());
      RhinoApp().Print(L"[ABC Export] 运行库加载失败：%ls\n", error.Array());
      RhinoApp().Print(L"[ABC Export] Please ensure the plug-in's folder contains %ls/%ls.\n", kAlembicRuntimeFolder,
                       kAlembicLibraryName);
      return false;
    }
    if (bake.objects.Count() == 0) {
      RhinoApp().Print(L"ABC animation export: no baked samples found.\n");
      return false;
    }
    if (!WriteAlembicArchive(path, bake, scene)) {
      RhinoApp().Print(L"ABC animation export failed.\n");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // The exception text is passed as an argument to "%ls" and not as the format, so a percent
    // sign in it prints literally.
    const ON_wString text =
        ON_wString(L"ABC animation export error: ") + vorlane::win::FromUtf8(e.what()).c_str() + L"\n";
    RhinoApp().Print(L"%ls", text.Array());
  } catch (...) {
    RhinoApp().Print(L"ABC animation export: Unexpected error.\n");
  }
  return false;
}

bool ExportAbcFile(const wchar_t* path, const AbcExportBake* bake, const AbcSceneRecord& scene) {
  if (!path || !bake) return false;
  return AbcExporter::Instance().ExportAnimation(ON_wString(path), *bake, scene);
}

RHINO_PLUG_IN_EXPORT bool ABCExport_ExportAnimation(const wchar_t* path, const AbcExportBake* bake) {
  // The bake is dereferenced for the capture below, before ExportAbcFile makes its own null check.
  if (!path || !bake) return false;
  try {
    const AbcSceneRecord scene = CaptureExportScene(RhinoApp().ActiveDoc(), *bake);
    // The capture runs outside the handlers of ExportAnimation, so this function needs its own to
    // keep exceptions from crossing the exported boundary.
    return ExportAbcFile(path, bake, scene);
  } catch (...) {
    RhinoApp().Print(L"ABC animation export: Unexpected error.\n");
    return false;
  }
}
