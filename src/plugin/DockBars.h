#pragma once
// The plug-in's tabbed dock bars: frames that answer their tab id and
// caption, host their content windows, keep them filling the client area,
// register them with the panel hub and pass the language-changed message on.
#include <vector>

#include "plugin/Localization.h"
#include "rh_ui.h"

class CTamsorinPlugIn;
class CAnimationTimelineDialog;
class CAdvancedAnimationDialog;
class CUtilityToolsDialog;
class CGD1TrackInspectorDialog;
class CXZ1TrackInspectorDialog;
class CRelaxMeshInspectorDialog;
class CGravitySimInspectorDialog;
class CSpeedCurveInspectorDialog;
class CCurl1InspectorDialog;

#ifndef WM_TMN_LANGUAGE_CHANGED
#define WM_TMN_LANGUAGE_CHANGED 0xBA10
#endif

namespace vorlane::plugin {

// Every dock bar of the plug-in is registered under this template and icon.
inline constexpr UINT kDockBarTemplateId = 2000;
inline constexpr int kDockBarIconId = 100;
// Captions are cut to fit a buffer of this many characters (terminator included).
inline constexpr int kCaptionBufferLength = 256;

ON_UUID PlugInUuid();

// Tr(key, default) copied into a buffer of the class and the calling thread;
// valid until the next call for the same class on that thread.
const wchar_t* CopyCaption(wchar_t (&buffer)[kCaptionBufferLength], const wchar_t* key, const wchar_t* englishDefault);
template <class DockBar>
const wchar_t* CaptionBuffer(const wchar_t* key, const wchar_t* englishDefault) {
  thread_local wchar_t buffer[kCaptionBufferLength];
  return CopyCaption(buffer, key, englishDefault);
}

// Sets the window text of the dock-bar page and of the host's dock bar around it.
void SetDockBarTexts(CRhinoTabbedDockBarDialog& page, const wchar_t* caption);

// The plug-in's dock-bar pages that have a window: the language-changed
// message goes to them and their descendants only.
void RememberPlugInDockBar(CRhinoTabbedDockBarDialog* page);
void ForgetPlugInDockBar(CRhinoTabbedDockBarDialog* page);
std::vector<HWND> PlugInDockBarWindows();

enum class DockBarSlot { Timeline, Inspector, AdvancedAnimation, UtilityTools, Constraints, MainPanel };
struct DockBarClass {
  CRuntimeClass* runtimeClass;
  DockBarSlot slot;
  const wchar_t* failureMessage;
  const wchar_t* successMessage;
};
// The six dock-bar classes in their registration order.
const std::vector<DockBarClass>& PlugInDockBarClasses();

}  // namespace vorlane::plugin

// ---- the four dock bars of the shell ----

class CAnimationTimelineDockBar : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CAnimationTimelineDockBar)
 public:
  CAnimationTimelineDockBar() = default;
  ~CAnimationTimelineDockBar() override;
  const wchar_t* Caption() const override;
  ON_UUID TabId() const override;
  ON_UUID PlugInId() const override;
  CAnimationTimelineDialog* Content() const { return m_dialog; }
  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  CAnimationTimelineDialog* m_dialog = nullptr;
};

class CAdvancedAnimationDockBar : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CAdvancedAnimationDockBar)
 public:
  CAdvancedAnimationDockBar() = default;
  ~CAdvancedAnimationDockBar() override;
  const wchar_t* Caption() const override;
  ON_UUID TabId() const override;
  ON_UUID PlugInId() const override;
  CAdvancedAnimationDialog* Content() const { return m_dialog; }
  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  CAdvancedAnimationDialog* m_dialog = nullptr;
};

class CUtilityToolsDockBar : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CUtilityToolsDockBar)
 public:
  CUtilityToolsDockBar() = default;
  ~CUtilityToolsDockBar() override;
  const wchar_t* Caption() const override;
  ON_UUID TabId() const override;
  ON_UUID PlugInId() const override;
  CUtilityToolsDialog* Content() const { return m_dialog; }
  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  CUtilityToolsDialog* m_dialog = nullptr;
};

class CAnimationInspectorDockBar : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CAnimationInspectorDockBar)
 public:
  CAnimationInspectorDockBar() = default;
  ~CAnimationInspectorDockBar() override;
  const wchar_t* Caption() const override;
  ON_UUID TabId() const override;
  ON_UUID PlugInId() const override;
  // The narrowest the dock bar may get: 320 dialog units, at least 200 px.
  int MinimumWidth() const;
  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  template <class Page>
  void CreatePage(Page*& page, void (CTamsorinPlugIn::*setter)(Page*));
  CGD1TrackInspectorDialog* m_gd1 = nullptr;
  CXZ1TrackInspectorDialog* m_xz1 = nullptr;
  CRelaxMeshInspectorDialog* m_relax = nullptr;
  CGravitySimInspectorDialog* m_gravity = nullptr;
  CSpeedCurveInspectorDialog* m_speedCurve = nullptr;
  CCurl1InspectorDialog* m_curl1 = nullptr;
};
