/*
 * Turns four pieces of state (the active page, the shown sections, the hint flag and the
 * remembered inspector) into which windows show and where they lie. Handlers change that state
 * first and then call ApplyPageVisibility for showing and hiding, and LayoutPanel or LayoutSidebar
 * for positions. A click on a page button runs through SetActivePage, is saved in the settings
 * and, for the parameter and curve pages, ends in SyncInspectorToActiveTrack, which binds the
 * selected clip or raises the hint. A timer polls the theme mode, and a change reloads images,
 * drops the cached brush and repaints.
 */
#include "panels/MainPanelDockBar.h"

#include <algorithm>
#include <array>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "common/TimelinePanelService.h"
#include "panels/UtilityToolsDialog.h"
#include "rh_app.h"
#include "simulation/SimulationTracks.h"
#include "widgets/InspectorPageStandIn.h"

IMPLEMENT_DYNCREATE(CMainPanelDockBar, CPlugInDockBar)

BEGIN_MESSAGE_MAP(CMainPanelDockBar, CPlugInDockBar)
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_CONTROL_RANGE(BN_CLICKED, 40010, 40014, &CMainPanelDockBar::OnPageButton)
ON_BN_CLICKED(40015, &CMainPanelDockBar::OnVisibilityButton)
ON_COMMAND_RANGE(36865, 36869, &CMainPanelDockBar::OnVisibilityItem)
ON_NOTIFY_EX_RANGE(TTN_SHOW, 0, 0xFFFF, &CMainPanelDockBar::OnToolTipShow)
END_MESSAGE_MAP()

const ON_UUID CMainPanelDockBar::kTabId = ON_UuidFromString(L"F87E0D55-3C3E-4EA0-9E4D-2B0B6B3ED1B2");

namespace {

using Role = CMainPanelDockBar::Role;

// One row ties a page to its button, menu item, texts and images. The page number indexes
// m_pageButtons and m_sectionShown, so it must stay within 1..kPageCount. A new button or menu id
// must also fall inside the number ranges of the message map, or its clicks reach no handler.
struct SidebarSection {
  int page;
  UINT buttonId;
  UINT menuId;
  const wchar_t* tooltipKey;
  const wchar_t* tooltipEnglish;
  const wchar_t* menuKey;
  const wchar_t* menuEnglish;
  UINT lightNormal, lightHover, darkNormal, darkHover;
};

// In sidebar order, which is also the Visibility menu's order and the
// fallback order of FirstAvailablePage: XYZ Axes stands last.
constexpr SidebarSection kSections[] = {
    {1, 40014, 36868, L"ui.sidebar.tools", L"Utility Tools", L"ui.menu.tools", L"Utility Tools", 330, 329, 346, 345},
    {2, 40010, 36865, L"ui.sidebar.anim", L"Animation Parameters", L"ui.menu.anim", L"Animation Parameters", 322, 321,
     338, 337},
    {3, 40011, 36866, L"ui.sidebar.curve", L"Animation Curves", L"ui.menu.curve", L"Animation Curves", 324, 323, 340,
     339},
    // The Constraints panel's own "lines" images, in that panel's order: its
    // normal image is the plain one, so the button does not look checked.
    {5, 40013, 36867, L"ui.sidebar.constraints", L"Constraints", L"ui.menu.constraints", L"Constraints", 325, 326, 341,
     342},
    {4, 40012, 36869, L"ui.sidebar.xyz", L"XYZ Axes", L"ui.menu.xyz", L"XYZ Axes", 332, 331, 348, 347},
};
// Light normal, light hover, dark normal, dark hover: LoadSidebarImages picks by these positions.
constexpr UINT kVisibilityImages[] = {328, 327, 344, 343};

// The inspector pages of page 2, in the page table's order: the order in
// which the panel remembers and clears them. Page 3 holds the speed-curve page.
constexpr bool OnParametersPage(const InspectorPageTraits& page) {
  return page.mainPanelPage == CMainPanelDockBar::kParametersPage;
}
// Counted at compile time from the traits table, so the array below gets its exact size when an
// inspector page is added to page 2 or moved off it.
constexpr int kParameterRoleCount = [] {
  int count = 0;
  for (const InspectorPageTraits& page : kInspectorPageTraits) count += OnParametersPage(page) ? 1 : 0;
  return count;
}();
// Filled with the same test that made the count, so next ends exactly at the array's size.
constexpr std::array<Role, kParameterRoleCount> kParameterRoles = [] {
  std::array<Role, kParameterRoleCount> roles{};
  int next = 0;
  for (const InspectorPageTraits& page : kInspectorPageTraits)
    if (OnParametersPage(page)) roles[next++] = CMainPanelDockBar::InspectorRole(page.id);
  return roles;
}();
// The order in which the hosted pages apply the language: the tool pages and
// the constraints panel, then the inspector pages in the table's order.
constexpr std::array<Role, 3 + InspectorPages::Count> kLanguageOrder = [] {
  // The loop casts 0..Count-1 to page ids, so it relies on the ids being contiguous from 0. The 3
  // in the size and in the index is the number of roles named here; change them together.
  std::array<Role, 3 + InspectorPages::Count> roles{Role::XYZTools, Role::Constraints, Role::UtilityTools};
  for (int page = 0; page < InspectorPages::Count; ++page)
    roles[3 + page] = CMainPanelDockBar::InspectorRole(static_cast<InspectorPages::Id>(page));
  return roles;
}();

// The page opened when the settings name none (0) or one outside 1..5.
constexpr int kDefaultPage = 2;

// Sidebar geometry, in pixels.
constexpr int kSidebarButtonX = 2;
constexpr int kSidebarTop = 6;
constexpr int kPageButtonWidth = 42;
// Used while the scroll bar shows: 2 + 32 = 34 is where the bar begins, and the bar ends at 34 +
// 10 = 44, inside the 46 pixel strip.
constexpr int kScrolledButtonWidth = 32;
constexpr int kPageButtonHeight = 34;
// LayoutSidebar writes the same gap of 4 as a literal in its content height, so a new step needs a
// change there too.
constexpr int kPageButtonStep = 38;  // height plus 4
constexpr int kVisibilityHeight = 28;
constexpr int kVisibilityRoom = 60;  // kept below the page buttons for the Visibility button
constexpr int kScrollBarX = 34;
constexpr int kScrollBarWidth = 10;
constexpr int kLineStep = 18;
constexpr int kPageStep = 60;

// Child, visible, tab stop, notify, owner-drawn.
constexpr DWORD kSidebarButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW;

int RoleIndex(Role role) { return static_cast<int>(role); }

// The subtraction turns a role back into a page id. The two tool pages give -2 and -1 and the
// constraints panel gives Count, all outside the ids 0..Count-1.
bool IsInspectorRole(Role role) { return IsInspectorPage(RoleIndex(role) - CMainPanelDockBar::kFirstInspectorRole); }

const SidebarSection* SectionOfButton(UINT id) {
  for (const SidebarSection& s : kSections)
    if (s.buttonId == id) return &s;
  return nullptr;
}

const SidebarSection* SectionOfMenuItem(UINT id) {
  for (const SidebarSection& s : kSections)
    if (s.menuId == id) return &s;
  return nullptr;
}

// Covers a null pointer, a window not yet created and one already destroyed. The CWnd object
// itself must still exist, because its handle is read from it.
bool IsLiveWindow(const CWnd* window) { return window && window->m_hWnd && ::IsWindow(window->m_hWnd); }

}  // namespace

CMainPanelDockBar::CMainPanelDockBar() : CPlugInDockBar(vorlane::plugin::DockBarSlot::MainPanel) {}

// ---- hosted pages ----

void CMainPanelDockBar::SetHostedPage(Role role, CWnd* window, void (*applyLanguage)(CWnd&)) {
  // A second call for the same role replaces both the window and its language operation. Nothing
  // is moved or shown here; the next layout and ApplyPageVisibility do that.
  const int index = RoleIndex(role);
  if (index < 0 || index >= kRoleCount) return;
  m_pages[index] = Hosted{window, applyLanguage};
}

// Inspector casts the stored window back with static_cast, so the window under an inspector role
// must really be a CInspectorPageStandIn. Filling those roles through this method keeps that true
// by its parameter type. The lambda captures nothing and so converts to the plain function pointer
// that Hosted stores.
void CMainPanelDockBar::SetInspectorPage(Role role, CInspectorPageStandIn* page) {
  if (!IsInspectorRole(role)) return;
  SetHostedPage(role, page, [](CWnd& w) { static_cast<CInspectorPageStandIn&>(w).ApplyLanguage(); });
}

// Returns the stored pointer without asking whether its window still lives; callers that use the
// window test it with IsLiveWindow or HasPage.
CWnd* CMainPanelDockBar::HostedPage(Role role) const {
  const int index = RoleIndex(role);
  return index >= 0 && index < kRoleCount ? m_pages[index].window : nullptr;
}

bool CMainPanelDockBar::HasPage(Role role) const { return IsLiveWindow(HostedPage(role)); }

CInspectorPageStandIn* CMainPanelDockBar::Inspector(Role role) const {
  return IsInspectorRole(role) && HasPage(role) ? static_cast<CInspectorPageStandIn*>(HostedPage(role)) : nullptr;
}

void CMainPanelDockBar::ShowPage(Role role, bool show) {
  if (CWnd* window = HostedPage(role); IsLiveWindow(window)) window->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ---- window creation ----

BOOL CMainPanelDockBar::OnInitDialog() {
  // The base creates the shell's pages and registers them.
  CPlugInDockBar::OnInitDialog();
  // The buttons must exist before the next two calls, which skip controls without a window:
  // RefreshTheme gives them images and ApplyLanguage their tooltips. The theme is forced so that
  // the images load even if the current mode equals the initial m_themeSeen.
  CreateSidebar();
  RefreshTheme(true);
  ApplyLanguage();
  SetTimer(kThemeTimerId, kThemeTimerMs);
  if (!m_hintLabel.m_hWnd) {
    m_hintLabel.Create(L"", WS_CHILD | SS_CENTER | SS_CENTERIMAGE, CRect(0, 0, 10, 10), this, kHintLabelId);
    if (m_hintLabel.m_hWnd) {
      m_hintLabel.SetFont(GetFont(), TRUE);
      m_hintLabel.ShowWindow(SW_HIDE);
    }
  }
  if (!HasPage(Role::GD1) && !HasPage(Role::SpeedCurve) && !HasPage(Role::Constraints))
    RhinoApp().Print(L"[TMN] MainPanelDockBar: no child dialogs created (check resource IDs / build).\n");
  // A page chosen before the window existed is kept. Otherwise the stored one is used if it lies
  // in 1..5: a stored 3 opens page 3, a stored 0 or 7 opens page 2.
  if (m_activePage == 0) {
    const int stored = PluginSettings::Instance().GetMainPanelActivePage();
    m_activePage = stored >= 1 && stored <= kPageCount ? stored : kDefaultPage;
  }
  ApplyPageVisibility();
  RECT client;
  GetClientRect(&client);
  LayoutPanel(client.right, client.bottom);
  // Comes last because it needs the active page and the hint label. The earlier call inside
  // ApplyLanguage runs with page 0 on a fresh panel and so binds no clip.
  SyncInspectorToActiveTrack();
  return TRUE;
}

void CMainPanelDockBar::CreateSidebar() {
  // A placeholder size; LayoutSidebar gives the controls their real places. The handle tests below
  // let this run again without creating a control twice.
  const CRect small(0, 0, 10, 10);
  for (const SidebarSection& s : kSections)
    if (!m_pageButtons[s.page].m_hWnd) m_pageButtons[s.page].Create(L"", kSidebarButtonStyle, small, this, s.buttonId);
  if (!m_visibilityButton.m_hWnd) m_visibilityButton.Create(L"", kSidebarButtonStyle, small, this, kVisibilityButtonId);
  if (!m_scrollBar.m_hWnd) {
    m_scrollBar.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, kScrollBarId);
    if (m_scrollBar.m_hWnd) m_scrollBar.ShowWindow(SW_HIDE);
  }
  // The scroll bar is left out of the check, since LayoutSidebar also works without it.
  bool allThere = IsLiveWindow(&m_visibilityButton);
  for (const SidebarSection& s : kSections) allThere = allThere && IsLiveWindow(&m_pageButtons[s.page]);
  if (!allThere) RhinoApp().Print(L"[TMN] MainPanelDockBar: failed to create sidebar controls.\n");
}

// ---- pages ----

int CMainPanelDockBar::FirstAvailablePage() const {
  for (const SidebarSection& s : kSections)
    if (m_sectionShown[s.page]) return s.page;
  return 0;
}

void CMainPanelDockBar::SetActivePage(int page) {
  // A request for 9 becomes 0 and then the first shown page; a request for a hidden page takes the
  // same way. With no section shown the method leaves without touching any state.
  if (page < 1 || page > kPageCount) page = 0;
  if (page == 0 || !m_sectionShown[page]) page = FirstAvailablePage();
  if (page == 0) return;
  // Leaving page 2 notes the inspector on screen, so that ApplyPageVisibility can bring the same
  // one back. If none is visible, as under the hint, the earlier memory stays.
  if (m_activePage == kParametersPage && page != kParametersPage) {
    for (Role role : kParameterRoles) {
      CWnd* window = HostedPage(role);
      if (IsLiveWindow(window) && window->IsWindowVisible()) {
        m_rememberedInspector = window;
        break;
      }
    }
  }
  m_activePage = page;
  // The hint must go before ApplyPageVisibility, which keeps the page windows of pages 2 and 3
  // hidden while m_hintShown is set. A caller that wants the clip bound, or the hint back, calls
  // SyncInspectorToActiveTrack afterwards.
  SetHintVisible(false, nullptr);
  ApplyPageVisibility();
  if (m_hWnd) Invalidate(FALSE);
}

void CMainPanelDockBar::ApplyPageVisibility() {
  const bool hintPage = m_activePage == kParametersPage || m_activePage == kCurvesPage;
  if (IsLiveWindow(&m_hintLabel)) m_hintLabel.ShowWindow(m_hintShown && hintPage ? SW_SHOW : SW_HIDE);
  if (m_activePage >= 1 && m_activePage <= kPageCount && !m_sectionShown[m_activePage])
    m_activePage = FirstAvailablePage();
  // These four are all hidden first, and the switch below shows the one that belongs to the active
  // page.
  for (Role role : {Role::UtilityTools, Role::SpeedCurve, Role::XYZTools, Role::Constraints}) ShowPage(role, false);
  const bool hinted = m_hintShown && (m_activePage == kParametersPage || m_activePage == kCurvesPage);
  CWnd* shownInspector = nullptr;
  // Without a live remembered inspector the GD1 page stands in. On other pages shownInspector
  // stays null, so the loop below hides all parameter pages.
  if (!hinted && m_activePage == kParametersPage)
    shownInspector = IsLiveWindow(m_rememberedInspector) ? m_rememberedInspector : HostedPage(Role::GD1);
  for (Role role : kParameterRoles) ShowPage(role, shownInspector && HostedPage(role) == shownInspector);
  if (!hinted) {
    switch (m_activePage) {
      case kUtilityToolsPage: ShowPage(Role::UtilityTools, true); break;
      case kCurvesPage: ShowPage(Role::SpeedCurve, true); break;
      case kXYZAxesPage: ShowPage(Role::XYZTools, true); break;
      case kConstraintsPage: ShowPage(Role::Constraints, true); break;
      default: break;
    }
  }
  UpdateButtonChecks();
}

void CMainPanelDockBar::UpdateButtonChecks() {
  for (const SidebarSection& s : kSections)
    if (IsLiveWindow(&m_pageButtons[s.page]))
      m_pageButtons[s.page].SetCheck(m_activePage == s.page ? BST_CHECKED : BST_UNCHECKED);
  if (IsLiveWindow(&m_visibilityButton)) m_visibilityButton.SetCheck(BST_UNCHECKED);
}

// The flag is set even without a label, because ApplyPageVisibility decides by it. A null or empty
// text keeps the label's former words. The page windows are not touched here, so
// ApplyPageVisibility has to follow.
void CMainPanelDockBar::SetHintVisible(bool show, const wchar_t* text) {
  m_hintShown = show;
  if (!IsLiveWindow(&m_hintLabel)) return;
  if (text && *text) m_hintLabel.SetWindowText(text);
  m_hintLabel.ShowWindow(show ? SW_SHOW : SW_HIDE);
  m_hintLabel.Invalidate();
}

// Covers the inspectors of page 2; the speed-curve page belongs to page 3 and is cleared
// separately by SyncInspectorToActiveTrack.
void CMainPanelDockBar::ClearInspectorTargets() {
  for (Role role : kParameterRoles)
    if (CInspectorPageStandIn* page = Inspector(role)) page->ClearTarget();
}

void CMainPanelDockBar::SyncInspectorToActiveTrack() {
  if (!m_hWnd) return;
  if (m_activePage != kParametersPage && m_activePage != kCurvesPage) {
    SetHintVisible(false, nullptr);
    ApplyPageVisibility();
    return;
  }
  AnimationManager* manager = GetTrackAnimationManager();
  const ON_UUID clipId = TimelinePanel().SelectedClipId();
  const ON_wString hint =
      Tr(L"ui.mainpanel.hint.select_supported_track", L"Please select a supported animation track.");
  // The flag has to be set before ApplyPageVisibility runs, as that is what makes it hide the
  // pages behind the hint.
  auto showHint = [&] {
    SetHintVisible(true, hint.Array());
    ApplyPageVisibility();
  };
  // With no manager or no selected clip, the page's old target is dropped before the hint covers
  // it.
  if (!manager || ON_UuidIsNil(clipId)) {
    if (m_activePage == kParametersPage) {
      ClearInspectorTargets();
    } else if (CInspectorPageStandIn* curves = Inspector(Role::SpeedCurve)) {
      curves->ClearTarget();
    }
    showHint();
    return;
  }
  // A clip deleted since the timeline chose it finds no track.
  const AnimationClip* clip = manager->FindClip(clipId);
  const AnimationTrack* track =
      clip && !ON_UuidIsNil(clip->ownerTrackId) ? manager->GetTrackById(clip->ownerTrackId) : nullptr;
  if (m_activePage == kParametersPage) {
    // The track may be null here, so ChooseParameterPage has to accept that. chosen ends up null
    // both when no page fits and when the fitting page has no window; either way the hint shows.
    const ParameterPage fitting = ChooseParameterPage(track);
    CInspectorPageStandIn* chosen = IsInspectorPage(fitting) ? Inspector(InspectorRole(fitting)) : nullptr;
    // Clears the chosen page as well, before it gets its new target, so that of the parameter
    // pages just the chosen one is bound afterwards.
    ClearInspectorTargets();
    if (!chosen) {
      showHint();
      return;
    }
    chosen->SetTarget(manager, clipId);
    // Must precede ApplyPageVisibility, which shows the remembered inspector.
    m_rememberedInspector = chosen;
    SetHintVisible(false, nullptr);
    ApplyPageVisibility();
    return;
  }
  CInspectorPageStandIn* curves = Inspector(Role::SpeedCurve);
  // The curves page needs a track driven by keyframes; any other clip clears its target and shows
  // the hint.
  if (track && track->IsKeyframeDriven() && curves) {
    curves->SetTarget(manager, clipId);
    SetHintVisible(false, nullptr);
    ApplyPageVisibility();
    return;
  }
  if (curves) curves->ClearTarget();
  showHint();
}

void CMainPanelDockBar::OnPageButton(UINT id) {
  const SidebarSection* section = SectionOfButton(id);
  if (!section) return;
  SetActivePage(section->page);
  // Only a click stores the page: the hub's requests are not remembered.
  PluginSettings& settings = PluginSettings::Instance();
  settings.SetMainPanelActivePage(section->page);
  settings.Save();
  // Runs after SetActivePage, which has set the page that the sync works on and taken the hint
  // away. The other three pages show no clip and need no sync.
  if (section->page == kParametersPage || section->page == kCurvesPage) SyncInspectorToActiveTrack();
}

// ---- Visibility menu ----

void CMainPanelDockBar::OnVisibilityButton() { ShowVisibilityMenu(); }

void CMainPanelDockBar::ShowVisibilityMenu() {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  for (const SidebarSection& s : kSections)
    menu.AppendMenu(MF_STRING | (m_sectionShown[s.page] ? MF_CHECKED : MF_UNCHECKED), s.menuId,
                    Tr(s.menuKey, s.menuEnglish).Array());
  // TrackPopupMenu wants screen coordinates, which GetWindowRect gives. Without the button the
  // menu opens at the screen's origin. The choice comes back to this window as a command and
  // reaches OnVisibilityItem.
  RECT at{0, 0, 0, 0};
  if (IsLiveWindow(&m_visibilityButton)) m_visibilityButton.GetWindowRect(&at);
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.left, at.top, this);
}

void CMainPanelDockBar::OnVisibilityItem(UINT id) {
  if (const SidebarSection* section = SectionOfMenuItem(id)) ToggleSection(section->page);
}

// RefreshLayout may undo the flip: with sections 1 and 2 shown, hiding 2 leaves none of 2, 3 and
// 5, so 2 is switched on again at once.
void CMainPanelDockBar::ToggleSection(int page) {
  if (page < 1 || page > kPageCount) return;
  m_sectionShown[page] = !m_sectionShown[page];
  RefreshLayout();
}

void CMainPanelDockBar::RefreshLayout() {
  bool any = false;
  for (int page = 1; page <= kPageCount; ++page) any = any || m_sectionShown[page];
  // Both rules can apply in one call: with only section 3 shown, hiding it leaves nothing, so
  // section 1 is switched on here and section 2 by the next rule.
  if (!any) m_sectionShown[kUtilityToolsPage] = true;
  // One of Animation Parameters, Animation Curves and Constraints stays shown.
  if (!m_sectionShown[kParametersPage] && !m_sectionShown[kCurvesPage] && !m_sectionShown[kConstraintsPage])
    m_sectionShown[kParametersPage] = true;
  if (m_activePage >= 1 && m_activePage <= kPageCount && !m_sectionShown[m_activePage])
    m_activePage = FirstAvailablePage();
  // The flags and the active page are corrected even before the window exists; the rest needs a
  // window.
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  LayoutPanel(client.right, client.bottom);
  ApplyPageVisibility();
  Invalidate(FALSE);
}

// ---- layout ----

void CMainPanelDockBar::LayoutPanel(int width, int height) {
  if (width <= 0 || height <= 0) return;
  LayoutSidebar(height);
  LayoutPageHost(width, height);
}

void CMainPanelDockBar::LayoutSidebar(int height) {
  const int h = std::max(0, height - 4);
  const int room = std::max(0, h - kVisibilityRoom);
  int shownCount = 0;
  for (int page = 1; page <= kPageCount; ++page) shownCount += m_sectionShown[page] ? 1 : 0;
  // Five sections need 34 * 5 + 4 * 4 + 8 = 194 pixels. A height of 300 leaves 300 - 4 - 60 = 236,
  // so nothing scrolls; a height of 200 leaves 136, so the bar appears with a range of 0..58.
  const int content = kPageButtonHeight * shownCount + 4 * std::max(0, shownCount - 1) + 8;
  const bool scrolls = shownCount > 0 && content > room;
  const bool hasBar = IsLiveWindow(&m_scrollBar);
  if (scrolls) {
    const int maxPosition = std::max(0, content - room);
    // When the panel grows or a section is hidden the range shrinks, and an old position beyond it
    // would leave a gap under the last button.
    m_scrollPosition = std::min(m_scrollPosition, maxPosition);
    if (hasBar) {
      m_scrollBar.MoveWindow(kScrollBarX, 2, kScrollBarWidth, room, TRUE);
      m_scrollBar.ShowWindow(SW_SHOW);
      m_scrollBar.SetScrollRange(0, maxPosition, FALSE);
      m_scrollBar.SetScrollPos(m_scrollPosition, TRUE);
    }
  } else {
    m_scrollPosition = 0;
    if (hasBar) m_scrollBar.ShowWindow(SW_HIDE);
  }
  int y = kSidebarTop - m_scrollPosition;
  for (const SidebarSection& s : kSections) {
    CAddKeyButton& button = m_pageButtons[s.page];
    if (!IsLiveWindow(&button)) continue;
    if (!m_sectionShown[s.page]) {
      button.ShowWindow(SW_HIDE);
      continue;
    }
    button.ShowWindow(SW_SHOW);
    button.MoveWindow(kSidebarButtonX, y, scrolls ? kScrolledButtonWidth : kPageButtonWidth, kPageButtonHeight, TRUE);
    // Reached by shown buttons only, so the ones below a hidden section close up.
    y += kPageButtonStep;
  }
  if (IsLiveWindow(&m_visibilityButton)) {
    const int bottom = h - (kVisibilityRoom - 2);
    // While scrolling the button stands fixed below the page buttons' room; otherwise it follows
    // the last page button but goes no lower than that place. At height 300 with five sections y
    // is 6 + 5 * 38 = 196 and bottom is 238, so it stands at 196.
    m_visibilityButton.MoveWindow(kSidebarButtonX, scrolls ? bottom : std::min(y, bottom), kPageButtonWidth,
                                  kVisibilityHeight, TRUE);
  }
}

void CMainPanelDockBar::LayoutPageHost(int width, int height) {
  const int pageWidth = std::max(0, width - kSidebarWidth);
  const int pageHeight = std::max(0, height);
  // Hidden pages get the same rectangle as the visible one, so changing the page later needs no
  // new layout. A panel narrower than the sidebar gives them width 0.
  for (int index = 0; index < kRoleCount; ++index)
    if (IsLiveWindow(m_pages[index].window))
      m_pages[index].window->MoveWindow(kSidebarWidth, 0, pageWidth, pageHeight, TRUE);
  if (IsLiveWindow(&m_hintLabel)) m_hintLabel.MoveWindow(kSidebarWidth, 0, pageWidth, pageHeight, TRUE);
}

void CMainPanelDockBar::OnSize(UINT type, int cx, int cy) {
  // The base fills the client area with every content; the pages then move
  // beside the sidebar.
  CPlugInDockBar::OnSize(type, cx, cy);
  LayoutPanel(cx, cy);
}

void CMainPanelDockBar::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  // Scroll messages without a bar, or from a bar other than the sidebar's, are ignored.
  if (!bar || !IsLiveWindow(&m_scrollBar) || bar->m_hWnd != m_scrollBar.m_hWnd) return;
  int minPosition = 0, maxPosition = 0;
  m_scrollBar.GetScrollRange(&minPosition, &maxPosition);
  int next = m_scrollBar.GetScrollPos();
  switch (code) {
    case SB_LINEUP: next -= kLineStep; break;
    case SB_LINEDOWN: next += kLineStep; break;
    case SB_PAGEUP: next -= kPageStep; break;
    case SB_PAGEDOWN: next += kPageStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = static_cast<int>(position); break;
    default: break;
  }
  // The range is the one LayoutSidebar set. At 50 in 0..58 a page down asks for 110 and gives 58.
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  m_scrollPosition = std::clamp(next, minPosition, std::max(minPosition, maxPosition));
  m_scrollBar.SetScrollPos(m_scrollPosition, TRUE);
  RECT client;
  GetClientRect(&client);
  // Moving the bar does not move the buttons; this call places them again from m_scrollPosition.
  LayoutSidebar(client.bottom);
}

// ---- language and theme ----

void CMainPanelDockBar::ApplyLanguage() {
  if (m_hWnd) vorlane::plugin::SetDockBarTexts(*this, Caption());
  for (const SidebarSection& s : kSections)
    if (IsLiveWindow(&m_pageButtons[s.page]))
      m_pageButtons[s.page].SetTooltipText(Tr(s.tooltipKey, s.tooltipEnglish).Array());
  if (IsLiveWindow(&m_visibilityButton))
    m_visibilityButton.SetTooltipText(Tr(L"ui.sidebar.visibility", L"Visibility").Array());
  for (Role role : kLanguageOrder) {
    const Hosted& hosted = m_pages[RoleIndex(role)];
    if (IsLiveWindow(hosted.window) && hosted.applyLanguage) hosted.applyLanguage(*hosted.window);
  }
  // Fetches the hint text again, so a hint on screen changes language too.
  SyncInspectorToActiveTrack();
  if (m_hWnd) Invalidate(FALSE);
}

void CMainPanelDockBar::LoadSidebarImages() {
  // Reads the mode that RefreshTheme has just stored, which is why RefreshTheme sets m_themeSeen
  // before calling this.
  const bool dark = m_themeSeen == kThemeModeDark;
  for (const SidebarSection& s : kSections) {
    CAddKeyButton& button = m_pageButtons[s.page];
    if (!IsLiveWindow(&button)) continue;
    const UINT hover = dark ? s.darkHover : s.lightHover;
    button.SetImages(dark ? s.darkNormal : s.lightNormal, hover, hover);
  }
  if (IsLiveWindow(&m_visibilityButton)) {
    const UINT hover = dark ? kVisibilityImages[3] : kVisibilityImages[1];
    m_visibilityButton.SetImages(dark ? kVisibilityImages[2] : kVisibilityImages[0], hover, hover);
  }
}

void CMainPanelDockBar::RefreshTheme(bool force) {
  const ThemeMode mode = GetThemeMode();
  // The timer calls this every 600 ms, so an unchanged mode must cost next to nothing and cause no
  // repaint.
  if (!force && mode == m_themeSeen) return;
  m_themeSeen = mode;
  // Made again with the new colour at the next WM_CTLCOLOR.
  m_backgroundBrush.DeleteObject();
  LoadSidebarImages();
  // The cast gives null for an absent page or a window of another class, and both are skipped.
  if (auto* tools = dynamic_cast<CUtilityToolsDialog*>(HostedPage(Role::UtilityTools)); tools && IsLiveWindow(tools))
    tools->RefreshTheme();
  UpdateButtonChecks();
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  LayoutSidebar(client.bottom);
  Invalidate(FALSE);
}

void CMainPanelDockBar::OnTimer(UINT_PTR id) {
  CPlugInDockBar::OnTimer(id);
  if (id == kThemeTimerId) RefreshTheme(false);
}

void CMainPanelDockBar::OnDestroy() {
  // The timer is stopped while the window handle still exists, before the base handles the
  // destruction.
  KillTimer(kThemeTimerId);
  m_backgroundBrush.DeleteObject();
  CPlugInDockBar::OnDestroy();
}

// ---- painting ----

void CMainPanelDockBar::PaintBackground(CDC& dc) {
  const ThemeControlPalette& palette = GetThemeControlPalette();
  CRect client;
  GetClientRect(&client);
  // The whole client area is filled first and the sidebar strip painted over its left part, so the
  // order matters.
  dc.FillSolidRect(&client, palette[kThemeWindowBackground]);
  CRect strip = client;
  strip.right = std::min(client.right, static_cast<LONG>(kSidebarWidth));
  dc.FillSolidRect(&strip, palette[kThemeButtonFace]);
}

BOOL CMainPanelDockBar::OnEraseBkgnd(CDC* dc) {
  if (!dc) return CPlugInDockBar::OnEraseBkgnd(dc);
  PaintBackground(*dc);
  // TRUE tells Windows that the background is done, so it is not erased again.
  return TRUE;
}

void CMainPanelDockBar::OnPaint() {
  // Constructed before any early return: CPaintDC validates the update region, without which
  // Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  PaintBackground(dc);
  CRect client;
  GetClientRect(&client);
  const int stripWidth = std::min(static_cast<int>(client.right), kSidebarWidth) - static_cast<int>(client.left);
  const int stripHeight = static_cast<int>(client.Height());
  if (stripWidth <= 0 || stripHeight <= 0) return;
  // A frame around the sidebar strip, two pixels wide.
  const COLORREF frame = GetThemeControlPalette()[kThemeBorder];
  // A strip less than two pixels wide or high gets a thinner frame, so the fills stay inside it.
  // At the full width of 46 the right edge covers x 44 and 45.
  const int t = std::min(2, stripHeight), tw = std::min(2, stripWidth);
  const int left = client.left, top = client.top;
  dc.FillSolidRect(left, top, stripWidth, t, frame);
  dc.FillSolidRect(left, client.bottom - t, stripWidth, t, frame);
  dc.FillSolidRect(left, top, tw, stripHeight, frame);
  dc.FillSolidRect(left + stripWidth - tw, top, tw, stripHeight, frame);
}

HBRUSH CMainPanelDockBar::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) {
  HBRUSH brush = CPlugInDockBar::OnCtlColor(dc, window, ctlColor);
  if (!dc) return brush;
  const ThemeControlPalette& palette = GetThemeControlPalette();
  // Created on first use and kept as a member, because Windows goes on using the returned brush
  // after this handler ends. RefreshTheme deletes it when the mode changes.
  if (!m_backgroundBrush.GetSafeHandle()) m_backgroundBrush.CreateSolidBrush(palette[kThemeWindowBackground]);
  switch (ctlColor) {
    case CTLCOLOR_DLG:
    case CTLCOLOR_SCROLLBAR: dc->SetBkColor(palette[kThemeWindowBackground]); return m_backgroundBrush;
    case CTLCOLOR_STATIC:
      // The text is drawn without its own background box, so the brush's colour shows behind it.
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(palette[kThemeText]);
      return m_backgroundBrush;
    default: return brush;
  }
}

BOOL CMainPanelDockBar::OnToolTipShow(UINT, NMHDR* header, LRESULT*) {
  // The colours are sent at every show, so a tooltip follows a theme change without being told of
  // it.
  if (header && header->hwndFrom && ::IsWindow(header->hwndFrom)) {
    const ThemeControlPalette& palette = GetThemeControlPalette();
    ::SendMessageW(header->hwndFrom, TTM_SETTIPBKCOLOR, palette[kThemeWindowBackground], 0);
    ::SendMessageW(header->hwndFrom, TTM_SETTIPTEXTCOLOR, palette[kThemeText], 0);
  }
  // Not handled: the tooltip goes on placing itself.
  return FALSE;
}
