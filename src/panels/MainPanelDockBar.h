#pragma once
// The "Tools" main panel dock bar. For now an empty frame that registers
// itself with the plug-in and remembers the page it was asked to show; its
// sidebar and pages come with the panels.
#include "rh_ui.h"

class CMainPanelDockBar : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CMainPanelDockBar)
 public:
  CMainPanelDockBar() = default;
  ~CMainPanelDockBar() override;

  const wchar_t* Caption() const override;
  ON_UUID TabId() const override;
  ON_UUID PlugInId() const override;

  // Re-captions the panel and asks every hosted page to apply the language.
  void ApplyLanguage() { ++m_languageCount; }
  // Re-evaluates which pages are available and lays the panel out again.
  void RefreshLayout() { ++m_layoutCount; }
  // Page 1 Utility Tools, 2 Animation Parameters, 3 Animation Curves, 4 XYZ
  // Axes, 5 Constraints; 0 or anything else falls back to page 1.
  void SetActivePage(int page) { m_activePage = (page >= 1 && page <= 5) ? page : 1; }
  int ActivePage() const { return m_activePage; }
  int LanguageCount() const { return m_languageCount; }
  int LayoutCount() const { return m_layoutCount; }

  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  int m_activePage = 1;
  int m_languageCount = 0;
  int m_layoutCount = 0;
};
