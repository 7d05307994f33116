#pragma once
// The "Tools" main panel dock bar. For now an empty frame that registers
// itself with the plug-in and remembers the page it was asked to show; its
// sidebar and pages come with the panels.
#include "widgets/PlugInDockBar.h"

class CMainPanelDockBar : public CPlugInDockBar {
  DECLARE_DYNCREATE(CMainPanelDockBar)
 public:
  CMainPanelDockBar() : CPlugInDockBar(vorlane::plugin::DockBarSlot::MainPanel) {}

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

 private:
  int m_activePage = 1;
  int m_languageCount = 0;
  int m_layoutCount = 0;
};
