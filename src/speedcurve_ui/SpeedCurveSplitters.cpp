/*
 * Turns a vertical mouse drag on a bar into a new size held by the page. The press records the
 * pointer's screen y and the size from ReadSize. While the drag lasts, a move passes the distance
 * since the press to ApplyDrag, which adds it to the pressed size and calls the page's setter.
 * Release or loss of capture ends the drag.
 */
#include "speedcurve_ui/SpeedCurveSplitters.h"

#include <cmath>

#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "widgets/ThemePalette.h"

namespace {

// The height of the page's control, or 0 when it has no window.
int ControlHeight(CWnd* page, int id) {
  HWND control = page ? ::GetDlgItem(page->m_hWnd, id) : nullptr;
  if (!control) return 0;
  RECT r;
  ::GetWindowRect(control, &r);
  return r.bottom - r.top;
}

// The size at a press: the page's value, else the resized control's height, else a fallback.
int SizeOrFallback(int size, CWnd* page, int controlId, int fallback) {
  // A page value of 0 or less counts as unset: with size 0 and a control 210 pixels high the drag
  // starts from 210.
  if (size > 0) return size;
  const int height = ControlHeight(page, controlId);
  return height > 0 ? height : fallback;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSpeedCurveSplitterBase, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

BOOL CSpeedCurveSplitterBase::Create(CWnd* parent, UINT id) {
  if (!parent) return FALSE;
  const LPCWSTR windowClass =
      AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_SIZENS),
                          reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), nullptr);
  return CreateEx(0, windowClass, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent, id);
}

void CSpeedCurveSplitterBase::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  const ThemeControlPalette& palette = GetThemeControlPalette();
  dc.FillSolidRect(&r, palette[kThemeWindowBackground]);
  const int cy = (r.top + r.bottom) / 2, cx = (r.left + r.right) / 2;
  CPen pen(PS_SOLID, 1, palette[kThemeBorder]);
  CPen* old = dc.SelectObject(&pen);
  dc.MoveTo(r.left + 6, cy);
  dc.LineTo(r.right - 6, cy);
  dc.SelectObject(old);
  if (!HasGrip()) return;
  // With cx = 100 the squares start at x = 94, 99 and 104, each 3 pixels wide with 2 between them.
  for (int i = -1; i <= 1; ++i) {
    const CRect square(cx + 5 * i - 1, cy - 2, cx + 5 * i + 2, cy + 1);
    dc.FillSolidRect(&square, palette[kThemeBorder]);
  }
}

void CSpeedCurveSplitterBase::OnLButtonDown(UINT flags, CPoint point) {
  if (m_page) {
    m_dragging = true;
    CPoint screen = point;
    ClientToScreen(&screen);
    m_pointerYAtPress = screen.y;
    m_sizeAtPress = ReadSize();
    // Capture keeps the moves coming here once the pointer has left the thin bar.
    SetCapture();
  }
  CWnd::OnLButtonDown(flags, point);
}

void CSpeedCurveSplitterBase::OnMouseMove(UINT flags, CPoint point) {
  if (m_dragging && m_page) {
    CPoint screen = point;
    ClientToScreen(&screen);
    ApplyDrag(screen.y - m_pointerYAtPress);
  }
  CWnd::OnMouseMove(flags, point);
}

void CSpeedCurveSplitterBase::OnLButtonUp(UINT, CPoint) {
  if (!m_dragging) return;
  // Cleared first, because ReleaseCapture runs OnCaptureChanged before it returns.
  m_dragging = false;
  if (GetCapture() == this) ReleaseCapture();
}

void CSpeedCurveSplitterBase::OnCaptureChanged(CWnd* window) {
  // Another window taking the capture also ends the drag; the size reached so far stays.
  m_dragging = false;
  CWnd::OnCaptureChanged(window);
}

BOOL CSpeedCurveSplitterBase::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
  return TRUE;
}

int CCurveSplitterCtrl::ReadSize() { return SizeOrFallback(m_page->GetCurveAreaHeight(), m_page, kScEditor, 160); }
void CCurveSplitterCtrl::ApplyDrag(int dy) { m_page->SetCurveAreaHeight(m_sizeAtPress + dy); }

int CTemplatesListSplitterCtrl::ReadSize() {
  return SizeOrFallback(m_page->GetTemplateListHeight(), m_page, kScTemplateList, 180);
}
void CTemplatesListSplitterCtrl::ApplyDrag(int dy) { m_page->SetTemplateListHeight(m_sizeAtPress + dy); }

int CAiPanelSplitterCtrl::ReadSize() { return m_page->GetAiSplitPercent(); }
// The split is a percentage but dy is in pixels, so it goes through pixels and back: 64 percent of
// 200 is 128, a dy of 10 gives 138, which is set as 69.
void CAiPanelSplitterCtrl::ApplyDrag(int dy) {
  int total = ControlHeight(m_page, kScAiChat) + ControlHeight(m_page, kScAiPrompt);
  if (total <= 0) total = 190;
  const int startOffset = m_sizeAtPress * total / 100;
  m_page->SetAiSplitPercent((int)std::lround((startOffset + dy) * 100.0 / std::max(1, total)));
}
