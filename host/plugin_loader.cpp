#include "plugin_loader.h"

#include <algorithm>
#include <vector>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "host_session.h"
#include "rh_ui.h"
#include "rhinoSdk.h"

namespace vorlane::host {
namespace {

using WideExport = const wchar_t* (*)();
using NarrowExport = const char* (*)();

template <class Fn>
Fn FindExport(void* handle, const char* name) {
  return reinterpret_cast<Fn>(::dlsym(handle, name));
}

std::wstring Widen(const std::string& s) { return ON_Utf8ToWide(s); }

// The loaded module that holds an object of the library.
HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  return module;
}

}  // namespace

std::string HostProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return std::string();
  std::string exe(buffer, (size_t)n);
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string DefaultPlugInPath() { return HostProgramFolder() + "libvorlane.so"; }

PlugInLibrary::~PlugInLibrary() {
  UnloadPlugIn();
  Close();
}

bool PlugInLibrary::Refuse(const wchar_t* format, const std::string& path, const std::wstring& detail) {
  RhinoApp().Print(format, Widen(path).c_str(), detail.c_str());
  m_plugin = nullptr;
  Close();
  return false;
}

bool PlugInLibrary::Load(const std::string& path) {
  if (m_handle) return false;
  // Plug-in objects that exist already are not this library's.
  const std::vector<CRhinoPlugIn*> before = CRhinoPlugIn::LivePlugIns();
  // A bare file name means the file in the working folder, not one the
  // loader's search path would find.
  const std::string file = (path.find('/') == std::string::npos && ::access(path.c_str(), F_OK) == 0) ? "./" + path : path;
  ::dlerror();
  m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* why = ::dlerror();
    return Refuse(L"Plug-in %ls could not be loaded (%ls).\n", path, Widen(why ? why : "unknown error"));
  }

  const auto name = FindExport<WideExport>(m_handle, "RhinoPlugInName");
  const auto version = FindExport<NarrowExport>(m_handle, "RhinoPlugInVersion");
  const auto id = FindExport<WideExport>(m_handle, "RhinoPlugInId");
  const wchar_t* notPlugIn = L"Plug-in %ls is not a Rhino plug-in (missing %ls).\n";
  if (!name) return Refuse(notPlugIn, path, L"RhinoPlugInName");
  if (!version) return Refuse(notPlugIn, path, L"RhinoPlugInVersion");
  if (!id) return Refuse(notPlugIn, path, L"RhinoPlugInId");
  const wchar_t* nameText = name();
  const char* versionText = version();
  const wchar_t* idText = id();
  m_name = nameText ? nameText : L"";
  m_version = versionText ? versionText : "";
  m_id = idText ? idText : L"";
  if (const auto description = FindExport<WideExport>(m_handle, "RhinoPlugInDescription")) {
    const wchar_t* text = description();
    m_description = text ? text : L"";
  }
  const ON_UUID expectedId = ON_UuidFromString(m_id.c_str());
  if (m_name.empty() || ON_UuidIsNil(expectedId))
    return Refuse(L"Plug-in %ls is not a Rhino plug-in (%ls).\n", path,
                  m_name.empty() ? L"empty RhinoPlugInName" : L"RhinoPlugInId is not an id");

  // The plug-in object the library's static initialisation registered.
  CRhinoPlugIn* found = nullptr;
  bool anyNew = false;
  for (CRhinoPlugIn* p : CRhinoPlugIn::LivePlugIns()) {
    if (std::find(before.begin(), before.end(), p) != before.end()) continue;
    anyNew = true;
    if (p->PlugInID() == expectedId) {
      found = p;
      break;
    }
  }
  if (!found)
    return Refuse(L"Plug-in %ls is not a Rhino plug-in (%ls).\n", path,
                  anyNew ? L"its plug-in object's id differs from RhinoPlugInId" : L"no plug-in object");

  // The library's MFC application starts before the plug-in loads, as its
  // DLL entry point would start it on Windows.
  bool accepted = vorlane::win::StartApplications(ModuleOf(found));
  try {
    accepted = accepted && found->OnLoadPlugIn();
  } catch (...) {
    accepted = false;
  }
  if (!accepted) {
    RhinoApp().Print(L"Plug-in %ls refused to load.\n", m_name.c_str());
    // As a library's unloading does on Windows: its applications end before
    // its code goes.
    vorlane::win::StopApplications(ModuleOf(found));
    Close();
    return false;
  }

  m_plugin = found;
  HostSession::Instance().AddLoadedPlugIn(m_plugin);
  RhinoApp().Print(L"Loaded plug-in %ls %hs\n", m_name.c_str(), m_version.c_str());
  return true;
}

void PlugInLibrary::UnloadPlugIn() {
  if (!m_plugin) return;
  CRhinoPlugIn* plugIn = m_plugin;
  m_plugin = nullptr;
  HostSession::Instance().RemoveLoadedPlugIn(plugIn);
  // Its panels go before it unloads, as the host's windows close before its
  // plug-ins; their code lives in the library.
  const HMODULE module = ModuleOf(plugIn);
  CloseTabsOfModule(module);
  try {
    plugIn->OnUnloadPlugIn();
  } catch (...) {
  }
  vorlane::win::StopApplications(module);
}

void PlugInLibrary::Close() {
  if (!m_handle) return;
  ::dlclose(m_handle);
  m_handle = nullptr;
}

}  // namespace vorlane::host
