#pragma once
// Loading a plug-in library as the modelling host does: read its description
// exports first, then find the plug-in object its static initialisation
// made, check that the two agree and ask the plug-in whether it loads.
#include <string>

class CRhinoPlugIn;

namespace vorlane::host {

// libvorlane.so in the folder of the running executable.
std::string DefaultPlugInPath();
// The folder of the host's own program, ending in '/'; empty when unknown.
std::string HostProgramFolder();

class PlugInLibrary {
 public:
  PlugInLibrary() = default;
  ~PlugInLibrary();  // unloads the plug-in and closes the library when still open
  PlugInLibrary(const PlugInLibrary&) = delete;
  PlugInLibrary& operator=(const PlugInLibrary&) = delete;

  // Opens the library and loads its plug-in. On success prints
  // "Loaded plug-in NAME VERSION" and adds the plug-in to the session's loaded
  // plug-ins; on failure prints why on the command line and closes the library.
  bool Load(const std::string& path);
  // Calls OnUnloadPlugIn and removes the plug-in from the session's list; the library stays open.
  void UnloadPlugIn();
  // Closes the library (after UnloadPlugIn).
  void Close();

  bool IsLoaded() const { return m_plugin != nullptr; }
  CRhinoPlugIn* PlugIn() const { return m_plugin; }
  // The description exports as read from the library.
  const std::wstring& Name() const { return m_name; }
  const std::string& Version() const { return m_version; }
  const std::wstring& Id() const { return m_id; }
  const std::wstring& Description() const { return m_description; }

 private:
  bool Refuse(const wchar_t* format, const std::string& path, const std::wstring& detail);
  void* m_handle = nullptr;
  CRhinoPlugIn* m_plugin = nullptr;
  std::wstring m_name, m_id, m_description;
  std::string m_version;
};

}  // namespace vorlane::host
