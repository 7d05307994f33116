/*
 * Three small controls: a solid bar, an edit that swallows the context menu message, and an oval
 * badge. The bar and the badge fill their whole client area in WM_PAINT. The badge draws from the
 * values SetBadge stored last, and SetBadge repaints only when the window exists, so it may also
 * be called before creation.
 */
#include "timeline/PlayheadOverlay.h"

#include "widgets/ThemePalette.h"

BEGIN_MESSAGE_MAP(CPlayheadOverlay, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CPlayheadOverlay::~CPlayheadOverlay() = default;

BOOL CPlayheadOverlay::Create(const RECT& rect, CWnd* parent, UINT id) {
  // The null brush gives the class no background of its own, so the bar's colour comes from
  // OnPaint alone.
  const LPCWSTR cls =
      AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH)));
  return CWnd::Create(cls, L"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CPlayheadOverlay::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.Width() > 0 && client.Height() > 0) dc.FillSolidRect(&client, GetThemeAccentPalette()[kThemeAccentBlue]);
}

// TRUE reports the background as erased; OnPaint covers the client area anyway, and a separate
// erase would flicker.
BOOL CPlayheadOverlay::OnEraseBkgnd(CDC*) { return TRUE; }

// Clicks and drags reach the ruler, clip bar or row beneath the bar.
LRESULT CPlayheadOverlay::OnNcHitTest(CPoint) { return HTTRANSPARENT; }

BEGIN_MESSAGE_MAP(CNoContextMenuEdit, CEdit)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CNoContextMenuEdit::~CNoContextMenuEdit() = default;
// The base handler is not called, so the edit's default menu does not open.
void CNoContextMenuEdit::OnContextMenu(CWnd*, CPoint) {}

BEGIN_MESSAGE_MAP(CTrackLinkBadge, CStatic)
ON_WM_PAINT()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CTrackLinkBadge::~CTrackLinkBadge() = default;

void CTrackLinkBadge::SetBadge(const CString& text, bool clickable, COLORREF background, COLORREF textColour,
                               COLORREF fill, COLORREF border) {
  m_text = text;
  m_clickable = clickable;
  m_background = background;
  m_textColour = textColour;
  m_fill = fill;
  m_border = border;
  if (::IsWindow(m_hWnd)) Invalidate();
}

void CTrackLinkBadge::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The oval leaves the corners bare, so the background must go down first.
  dc.FillSolidRect(&client, m_background);
  CPen pen(PS_SOLID, 1, m_border);
  CBrush brush(m_fill);
  CPen* oldPen = dc.SelectObject(&pen);
  CBrush* oldBrush = dc.SelectObject(&brush);
  CRect oval = client;
  oval.DeflateRect(1, 1);
  dc.Ellipse(&oval);
  // Pen and brush are locals and must leave the DC before their destructors delete them.
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldPen);
  CFont* font = GetFont();
  CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_textColour);
  dc.DrawText(m_text, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (oldFont) dc.SelectObject(oldFont);
}
