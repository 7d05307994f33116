#include "panels/MainPanelDockBar.h"

#include <algorithm>

#include "common/PluginSettings.h"
#include "widgets/ThemePalette.h"

IMPLEMENT_DYNCREATE(CMainPanelDockBar, CPlugInDockBar)

BEGIN_MESSAGE_MAP(CMainPanelDockBar, CPlugInDockBar)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

const ON_UUID CMainPanelDockBar::kTabId = ON_UuidFromString(L"F87E0D55-3C3E-4EA0-9E4D-2B0B6B3ED1B2");

namespace {

// The page opened when the settings name none (0) or one outside 1..5.
constexpr int kDefaultPage = 2;
// The order in which pages apply the language.
constexpr int kLanguageOrder[] = {4, 5, 1, 2, 3};

}  // namespace

void CMainPanelDockBar::SetHostedPage(int page, CWnd* window, void (*applyLanguage)(CWnd&)) {
  if (page < 1 || page > kPageCount) return;
  m_pages[page] = Hosted{window, applyLanguage};
  if (m_hWnd && window && window->m_hWnd) {
    RECT client;
    GetClientRect(&client);
    LayoutPageHost(client.right, client.bottom);
    ApplyPageVisibility();
  }
}

CWnd* CMainPanelDockBar::HostedPage(int page) const {
  return page >= 1 && page <= kPageCount ? m_pages[page].window : nullptr;
}

bool CMainPanelDockBar::HasPageWindow(int page) const {
  const CWnd* window = HostedPage(page);
  return window && window->m_hWnd && ::IsWindow(window->m_hWnd);
}

void CMainPanelDockBar::ApplyLanguage() {
  ++m_languageCount;
  if (m_hWnd) vorlane::plugin::SetDockBarTexts(*this, Caption());
  for (int page : kLanguageOrder)
    if (HasPageWindow(page) && m_pages[page].applyLanguage) m_pages[page].applyLanguage(*m_pages[page].window);
  if (m_hWnd) Invalidate(FALSE);
}

void CMainPanelDockBar::RefreshLayout() {
  ++m_layoutCount;
  if (!m_hWnd) return;
  RECT client;
  GetClientRect(&client);
  LayoutPageHost(client.right, client.bottom);
  ApplyPageVisibility();
  Invalidate(FALSE);
}

void CMainPanelDockBar::SetActivePage(int page) {
  m_activePage = (page >= 1 && page <= kPageCount) ? page : 1;
  ApplyPageVisibility();
  if (m_hWnd) Invalidate(FALSE);
}

void CMainPanelDockBar::ApplyPageVisibility() {
  for (int page = 1; page <= kPageCount; ++page)
    if (HasPageWindow(page)) m_pages[page].window->ShowWindow(page == m_activePage ? SW_SHOW : SW_HIDE);
}

void CMainPanelDockBar::LayoutPageHost(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const int pageWidth = std::max(0, width - kSidebarWidth);
  for (int page = 1; page <= kPageCount; ++page)
    if (HasPageWindow(page)) m_pages[page].window->MoveWindow(kSidebarWidth, 0, pageWidth, std::max(0, height), TRUE);
}

BOOL CMainPanelDockBar::OnInitDialog() {
  CPlugInDockBar::OnInitDialog();
  if (m_activePage == 0) {
    const int stored = PluginSettings::Instance().GetMainPanelActivePage();
    m_activePage = stored >= 1 && stored <= kPageCount ? stored : kDefaultPage;
  }
  RECT client;
  GetClientRect(&client);
  LayoutPageHost(client.right, client.bottom);
  ApplyPageVisibility();
  return TRUE;
}

void CMainPanelDockBar::OnSize(UINT type, int cx, int cy) {
  // The base fills the client area with every content; the pages then move
  // beside the sidebar.
  CPlugInDockBar::OnSize(type, cx, cy);
  LayoutPageHost(cx, cy);
}

void CMainPanelDockBar::PaintBackground(CDC& dc) {
  const ThemeControlPalette& palette = GetThemeControlPalette();
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, palette[kThemeWindowBackground]);
  CRect strip = client;
  strip.right = std::min(client.right, static_cast<LONG>(kSidebarWidth));
  dc.FillSolidRect(&strip, palette[kThemeButtonFace]);
}

BOOL CMainPanelDockBar::OnEraseBkgnd(CDC* dc) {
  if (!dc) return CPlugInDockBar::OnEraseBkgnd(dc);
  PaintBackground(*dc);
  return TRUE;
}

void CMainPanelDockBar::OnPaint() {
  CPaintDC dc(this);
  PaintBackground(dc);
  CRect client;
  GetClientRect(&client);
  const int stripWidth = std::min(static_cast<int>(client.right), kSidebarWidth) - static_cast<int>(client.left);
  const int stripHeight = static_cast<int>(client.Height());
  if (stripWidth <= 0 || stripHeight <= 0) return;
  // A frame around the sidebar strip, two pixels wide.
  const COLORREF frame = GetThemeControlPalette()[kThemeBorder];
  const int t = std::min(2, stripHeight), tw = std::min(2, stripWidth);
  const int left = client.left, top = client.top;
  dc.FillSolidRect(left, top, stripWidth, t, frame);
  dc.FillSolidRect(left, client.bottom - t, stripWidth, t, frame);
  dc.FillSolidRect(left, top, tw, stripHeight, frame);
  dc.FillSolidRect(left + stripWidth - tw, top, tw, stripHeight, frame);
}
