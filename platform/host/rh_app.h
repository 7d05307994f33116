#pragma once
// CRhinoApp: the application object. Printing goes to the command line
// (stdout in vorlane-host); scripts run through the macro engine.
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>
#include "opennurbs.h"
#include "win_types.h"

class CRhinoDoc;
class CRhinoCommand;
class CRhinoPlugIn;

// Application settings the plug-ins read and switch.
class CRhinoAppSettings {
 public:
  // Whether the gumball shows by itself on a selected object (off by default).
  bool ShowAutoGumball() const { return m_show_auto_gumball; }
  void SetShowAutoGumball(bool on) { m_show_auto_gumball = on; }

 private:
  bool m_show_auto_gumball = false;
};

class CRhinoApp {
 public:
  CRhinoAppSettings& AppSettings() { return m_settings; }
  const CRhinoAppSettings& AppSettings() const { return m_settings; }

  // ---- the command line ----
  // printf-style with the Windows wide rules; a refused format prints nothing.
  void Print(const wchar_t* format, ...);
  void PrintV(const wchar_t* format, va_list args);
  void Print(const ON_wString& text) { PrintText(text); }
  void PrintText(const ON_wString& text);  // verbatim, no formatting
  // While capture is on, printed text is kept instead of shown. Returns the previous state.
  bool CaptureCommandWindowPrint(bool bEnable);
  bool CommandWindowCaptureEnabled() const { return m_capture; }
  // The strings captured so far (one per Print call); clears them when asked.
  void CommandWindowCapturedStrings(std::vector<ON_wString>& strings, bool bClearBuffer);
  // Where shown text goes (stdout by default); the host and tests redirect it.
  void SetCommandLineSink(std::function<void(const std::wstring&)> sink);
  // Everything shown since the last call (a copy kept for tests), then cleared.
  std::wstring TakeCommandLineHistory();

  // ---- documents ----
  CRhinoDoc* ActiveDoc() const;
  void SetActiveDoc(CRhinoDoc* doc);
  // The active view (the standard "Perspective" view unless another was made active).
  class CRhinoView* ActiveView() const;
  void SetActiveView(class CRhinoView* view);

  // ---- scripts and commands ----
  // Runs the macro now, synchronously, also from inside a running command
  // (the outer command resumes after it). Returns false when a command of the
  // macro failed, was cancelled, or was unknown.
  bool RunScript(const wchar_t* script, int echo_mode = 1);
  bool RunScript(unsigned int doc_sn, const wchar_t* script, int echo_mode = 1);
  // True while any command runs; InCommand counts the nesting depth.
  int InCommand(bool bIgnoreScriptRunnerCommands = false) const;
  // True while a macro started by RunScript runs (a script a plug-in or a
  // command ran); the host's own macros stand for what the user types.
  bool InScriptRunnerCommand() const;
  bool IsRunningScript() const;  // a macro is being executed
  // The innermost running command, or null.
  const CRhinoCommand* ActiveCommand() const;

  // The host's main window (created on first use; see rh_ui.h).
  HWND MainWnd() const;

  // Rhino's version as the plug-ins see it (7 unless the host side sets
  // another, to exercise what a plug-in does differently on a later version).
  int ExeVersion() const { return m_exe_version; }
  void SetExeVersion(int version) { m_exe_version = version; }
  int ExeServiceRelease() const { return 0; }

  // Host side: the engine behind RunScript lives in platform/host; these are its state.
  struct State;
  State& Internal();

 private:
  bool m_capture = false;
  CRhinoAppSettings m_settings;
  int m_exe_version = 7;
  std::vector<ON_wString> m_captured;
  std::wstring m_history;
  std::function<void(const std::wstring&)> m_sink;
  CRhinoDoc* m_active_doc = nullptr;
};

CRhinoApp& RhinoApp();
