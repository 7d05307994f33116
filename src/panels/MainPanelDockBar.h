#pragma once
// The "Tools" main panel dock bar: a sidebar strip of icon buttons on the
// left that selects one of five pages, and to its right the page host where
// the pages lie on top of each other and only the active page's window
// shows:
//   1 Utility Tools, 2 Animation Parameters (the inspector page that fits the
//   clip selected in the timeline), 3 Animation Curves (the speed-curve page;
//   each inspector page's traits name its page),
//   4 XYZ Axes, 5 Constraints.
// Below the page buttons a Visibility button opens a menu that hides or
// shows the sidebar's sections. The shell creates the page windows (as
// contents of the dock bar, which owns them), registers the inspector pages
// and the constraints panel with the hub and hands each page to the panel by
// its role; pages without a window are skipped everywhere, so the panel works
// with any subset of them. UI thread only.
#include "common/InspectorPages.h"
#include "widgets/IconButton.h"
#include "widgets/PlugInDockBar.h"
#include "widgets/ThemePalette.h"

class CInspectorPageStandIn;

class CMainPanelDockBar : public CPlugInDockBar {
  DECLARE_DYNCREATE(CMainPanelDockBar)
 public:
  static constexpr int kPageCount = 5;
  static constexpr int kUtilityToolsPage = 1;
  static constexpr int kParametersPage = 2;
  static constexpr int kCurvesPage = 3;
  static constexpr int kXYZAxesPage = 4;
  static constexpr int kConstraintsPage = 5;

  // The hosted windows, in the order the shell creates them: the two tool
  // pages, one role per inspector page (InspectorRole, in the page table's
  // order; the named ones are its aliases), the constraints panel.
  static constexpr int kFirstInspectorRole = 2;
  enum class Role {
    UtilityTools,
    XYZTools,
    GD1 = kFirstInspectorRole + InspectorPages::GD1,
    XZ1 = kFirstInspectorRole + InspectorPages::XZ1,
    Relax = kFirstInspectorRole + InspectorPages::Relax,
    Gravity = kFirstInspectorRole + InspectorPages::Gravity,
    SpeedCurve = kFirstInspectorRole + InspectorPages::SpeedCurve,
    Curl1 = kFirstInspectorRole + InspectorPages::Curl1,
    Constraints = kFirstInspectorRole + InspectorPages::Count
  };
  static constexpr int kRoleCount = kFirstInspectorRole + InspectorPages::Count + 1;
  static constexpr Role InspectorRole(InspectorPages::Id page) { return static_cast<Role>(kFirstInspectorRole + page); }

  // Controls of the sidebar.
  static constexpr UINT kUtilityToolsButtonId = 40014;
  static constexpr UINT kParametersButtonId = 40010;
  static constexpr UINT kCurvesButtonId = 40011;
  static constexpr UINT kXYZAxesButtonId = 40012;
  static constexpr UINT kConstraintsButtonId = 40013;
  static constexpr UINT kVisibilityButtonId = 40015;
  static constexpr UINT kScrollBarId = 40016;
  static constexpr UINT kHintLabelId = 40705;
  // Visibility menu items, in the order the menu lists them: pages 1, 2, 3, 5, 4.
  static constexpr UINT kMenuTools = 36868, kMenuParameters = 36865, kMenuCurves = 36866, kMenuConstraints = 36867,
                        kMenuXYZ = 36869;

  // Width of the sidebar strip; the page host starts there.
  static constexpr int kSidebarWidth = 46;
  static constexpr UINT kThemeTimerId = 1;
  static constexpr UINT kThemeTimerMs = 600;

  CMainPanelDockBar();

  // Hands a page window to its role, with the operation that re-reads its
  // texts (may be null). The window stays owned by the dock bar.
  void SetHostedPage(Role role, CWnd* window, void (*applyLanguage)(CWnd&));
  // An inspector page of page 2 or 3, bound and cleared through its base.
  void SetInspectorPage(Role role, CInspectorPageStandIn* page);
  CWnd* HostedPage(Role role) const;

  // Shows page 1 to 5; 0 (or a page outside 1..5) shows the first available
  // page, a page whose section is hidden the first shown one. Nothing
  // changes when no section is shown.
  void SetActivePage(int page);
  int ActivePage() const { return m_activePage; }
  // Re-reads every text of the panel and its pages, then syncs the inspector.
  void ApplyLanguage();
  // Re-checks the sections, corrects the active page and lays the panel out.
  void RefreshLayout();
  // Binds the page that fits the timeline's current clip (pages 2 and 3), or
  // shows the hint when none does.
  void SyncInspectorToActiveTrack();
  // Images and colours of the theme mode; unless forced, nothing while the
  // mode is the one applied.
  void RefreshTheme(bool force);

  // Sections (pages 1..5) shown in the sidebar.
  bool IsSectionShown(int page) const { return page >= 1 && page <= kPageCount && m_sectionShown[page]; }
  // What choosing the section's Visibility menu item does: flips the flag,
  // then RefreshLayout.
  void ToggleSection(int page);
  // 1, 2, 3, 5, 4: the first shown; 0 when none is.
  int FirstAvailablePage() const;

  int ScrollPosition() const { return m_scrollPosition; }
  bool IsHintShown() const { return m_hintShown; }
  CAddKeyButton& PageButton(int page) { return m_pageButtons[page]; }
  CAddKeyButton& VisibilityButton() { return m_visibilityButton; }
  CScrollBar& SidebarScrollBar() { return m_scrollBar; }
  CStatic& HintLabel() { return m_hintLabel; }
  CWnd* RememberedInspector() const { return m_rememberedInspector; }
  ThemeMode AppliedThemeMode() const { return m_themeSeen; }

  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnPageButton(UINT id);
  afx_msg void OnVisibilityButton();
  afx_msg void OnVisibilityItem(UINT id);
  afx_msg BOOL OnToolTipShow(UINT id, NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  struct Hosted {
    CWnd* window = nullptr;
    void (*applyLanguage)(CWnd&) = nullptr;
  };
  bool HasPage(Role role) const;
  CInspectorPageStandIn* Inspector(Role role) const;
  void ShowPage(Role role, bool show);
  void CreateSidebar();
  void LoadSidebarImages();
  void UpdateButtonChecks();
  void LayoutPanel(int width, int height);
  void LayoutSidebar(int height);
  void LayoutPageHost(int width, int height);
  void ApplyPageVisibility();
  void SetHintVisible(bool show, const wchar_t* text);
  void ClearInspectorTargets();
  void ShowVisibilityMenu();
  void PaintBackground(CDC& dc);

  CAddKeyButton m_pageButtons[kPageCount + 1];  // indexed by page; 0 unused
  CAddKeyButton m_visibilityButton;
  CScrollBar m_scrollBar;
  int m_scrollPosition = 0;
  bool m_sectionShown[kPageCount + 1] = {false, true, true, true, true, true};
  ThemeMode m_themeSeen = 0;
  CBrush m_backgroundBrush;
  int m_activePage = 0;                   // 0 until chosen
  CWnd* m_rememberedInspector = nullptr;  // never owned
  CStatic m_hintLabel;
  bool m_hintShown = false;
  Hosted m_pages[kRoleCount];
};
