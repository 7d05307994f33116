#pragma once
// The "Tools" main panel dock bar: a sidebar strip on the left and, to its
// right, the page host where the pages lie on top of each other and the
// active page's window is the one shown. The shell creates the page windows
// (as contents of the dock bar, which owns them) and hands them to their
// page numbers here; pages without a window are skipped everywhere. The
// sidebar's buttons, scroll bar and Visibility menu come with the panels.
#include "widgets/PlugInDockBar.h"

class CMainPanelDockBar : public CPlugInDockBar {
  DECLARE_DYNCREATE(CMainPanelDockBar)
 public:
  // Page 1 Utility Tools, 2 Animation Parameters, 3 Animation Curves, 4 XYZ
  // Axes, 5 Constraints.
  static constexpr int kPageCount = 5;
  static constexpr int kXYZAxesPage = 4;
  // Width of the sidebar strip; the page host starts there.
  static constexpr int kSidebarWidth = 46;

  CMainPanelDockBar() : CPlugInDockBar(vorlane::plugin::DockBarSlot::MainPanel) {}

  // Hands the window of a page (1..5) to the panel, with the operation that
  // re-reads its texts (may be null). The window stays owned by the dock
  // bar's contents; the panel never deletes it.
  void SetHostedPage(int page, CWnd* window, void (*applyLanguage)(CWnd&));
  CWnd* HostedPage(int page) const;

  // Re-captions the panel and asks every hosted page to apply the language.
  void ApplyLanguage();
  // Re-lays the panel out and shows the active page again.
  void RefreshLayout();
  // Page 1 to 5; 0 or anything else falls back to page 1. Shows that page's
  // window and hides the others.
  void SetActivePage(int page);
  int ActivePage() const { return m_activePage; }
  int LanguageCount() const { return m_languageCount; }
  int LayoutCount() const { return m_layoutCount; }

  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  struct Hosted {
    CWnd* window = nullptr;
    void (*applyLanguage)(CWnd&) = nullptr;
  };
  bool HasPageWindow(int page) const;
  void ApplyPageVisibility();
  void LayoutPageHost(int width, int height);
  void PaintBackground(CDC& dc);

  Hosted m_pages[kPageCount + 1];  // indexed by page number; 0 unused
  int m_activePage = 0;            // 0 until chosen
  int m_languageCount = 0;
  int m_layoutCount = 0;
};
