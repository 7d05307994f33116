/*
 * Gives a dialog its themed background, control colours and scroll bar as its PageThemeStyle asks.
 * ApplyTheme updates m_theme and calls OnThemeChanged only when Update returns true; the poll
 * timer comes in through the same path. Erase and colour messages then draw on m_theme, or fall to
 * the base dialog where the style leaves them out. OnDestroy stops the timer and releases the
 * theme before the base handler runs.
 */
#include "widgets/ThemedPage.h"

#include <algorithm>

#include "widgets/ThemePalette.h"

// clang-format off
const ControlColourRules kInspectorControlColours = {{
    /* message box */ {ControlColourRule::kNone, ControlColourRule::kNone, 0, true},
    /* edit */        {ControlColourRule::kField, ControlColourRule::kField, 0, true},
    /* list box */    {ControlColourRule::kNone, ControlColourRule::kNone, 0, true},
    /* button */      {ControlColourRule::kBackground, ControlColourRule::kBackground, TRANSPARENT, true},
    /* dialog */      {ControlColourRule::kBackground, ControlColourRule::kBackground, 0, true},
    /* scroll bar */  {ControlColourRule::kNone, ControlColourRule::kNone, 0, true},
    /* static */      {ControlColourRule::kBackground, ControlColourRule::kNone, TRANSPARENT, true},
}};
// clang-format on

BEGIN_MESSAGE_MAP(CThemedPage, CRhinoUiDialog)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CThemedPage::ApplyTheme(bool force) {
  if (!m_theme.Update(force)) return;
  OnThemeChanged();
}

void CThemedPage::OnThemeChanged() {
  // RedrawWindow given a null window repaints the desktop, so a theme applied before the window
  // exists must stop here.
  if (m_hWnd) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

COLORREF CThemedPage::ControlTextColour(CWnd*) const { return GetThemeControlPalette()[kThemeText]; }

void CThemedPage::ShowVerticalScroll(int scrollRange, int contentHeight, int pageHeight, int position) {
  if (scrollRange < 1) {
    ::SetScrollPos(m_hWnd, SB_VERT, 0, TRUE);
    ::ShowScrollBar(m_hWnd, SB_VERT, FALSE);
    return;
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
  info.nMin = 0;
  // The range is inclusive: content 500 high runs from 0 to 499, and with a page of 200 the
  // furthest position is 499 - 200 + 1 = 300.
  info.nMax = std::max(0, contentHeight - 1);
  info.nPage = static_cast<UINT>(std::max(0, pageHeight));
  info.nPos = position;
  ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
  ::ShowScrollBar(m_hWnd, SB_VERT, TRUE);
}

SCROLLINFO CThemedPage::VerticalScrollInfo() const {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ::GetScrollInfo(m_hWnd, SB_VERT, &info);
  return info;
}

void CThemedPage::StartThemePoll() {
  // SetTimer with an id already in use on the window replaces that timer, so a second call does
  // not add another poll.
  if (m_style.themePollMs > 0) SetTimer(kThemeTimerId, m_style.themePollMs, nullptr);
}

BOOL CThemedPage::OnEraseBkgnd(CDC* dc) {
  if (!m_style.erasesBackground) return CRhinoUiDialog::OnEraseBkgnd(dc);
  m_theme.EraseBackground(m_hWnd, dc);
  return TRUE;
}

HBRUSH CThemedPage::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) {
  // The base runs first so that each early return has a brush to give, and the rules below
  // override what it set on the dc.
  const HBRUSH fallback = CRhinoUiDialog::OnCtlColor(dc, window, ctlColor);
  if (!m_style.controlColours || !dc || (m_style.coloursNeedControl && !window)) return fallback;
  // Brushes are made on first need when no theme pass made them yet.
  if (m_style.coloursFollowTheme || !m_theme.Ready()) m_theme.Update(!m_theme.Ready());
  // Kinds 0 to 6 index the table; a value of 7 or more would read past its end.
  if (ctlColor >= static_cast<UINT>(kControlColourKindCount)) return fallback;
  const ControlColourRule& rule = m_style.controlColours->kinds[ctlColor];
  auto colour = [this](ControlColourRule::Colour which) {
    if (m_style.bkColoursFromCurrentTheme)
      return GetThemeControlPalette()[which == ControlColourRule::kField ? kThemeFieldBackground
                                                                         : kThemeWindowBackground];
    return which == ControlColourRule::kField ? m_theme.Field() : m_theme.Background();
  };
  // TRANSPARENT is 1 and OPAQUE is 2, which leaves 0 free to mean unchanged.
  if (rule.bkMode != 0) dc->SetBkMode(rule.bkMode);
  if (rule.bkColour != ControlColourRule::kNone) dc->SetBkColor(colour(rule.bkColour));
  if (rule.text) dc->SetTextColor(ControlTextColour(window));
  switch (rule.brush) {
    case ControlColourRule::kBackground: return m_theme.BackgroundBrush();
    case ControlColourRule::kField: return m_theme.FieldBrush();
    default: return fallback;
  }
}

void CThemedPage::OnTimer(UINT_PTR id) {
  CRhinoUiDialog::OnTimer(id);
  if (id == kThemeTimerId && m_style.themePollMs > 0) ApplyTheme(false);
}

void CThemedPage::OnDestroy() {
  if (m_style.themePollMs > 0) KillTimer(kThemeTimerId);
  m_theme.Release();
  CRhinoUiDialog::OnDestroy();
}
