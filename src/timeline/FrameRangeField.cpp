/*
 * Implements a small number field that is stepped, dragged or typed into. A button press records
 * the part hit and the value held; moving turns a press on the middle into a drag, and releasing
 * turns it into a step or opens the inline edit. All these paths change the number through
 * SetValue, which clamps it and posts the change to the parent. The press, hover and editing flags
 * are shared by the mouse handlers and OnPaint, so a handler that changes them also has to see to
 * the repaint.
 */
#include "timeline/FrameRangeField.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>

#include "widgets/ThemePalette.h"

namespace {
constexpr int kArrowWidth = 14;
// Pixels the pointer must travel sideways before a press counts as a drag; below that, the release
// is a click.
constexpr int kDragThreshold = 2;
constexpr int kPixelsPerFrame = 4;
constexpr UINT kEditId = 1;
}  // namespace

BEGIN_MESSAGE_MAP(CFrameRangeField, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
ON_WM_CTLCOLOR()
ON_EN_KILLFOCUS(kEditId, &CFrameRangeField::OnEditKillFocus)
ON_MESSAGE(WM_SETFONT, &CFrameRangeField::OnSetFontMessage)
ON_MESSAGE(WM_GETFONT, &CFrameRangeField::OnGetFontMessage)
END_MESSAGE_MAP()

CFrameRangeField::~CFrameRangeField() = default;

// A second call on a live window succeeds and changes nothing. The font is borrowed from the
// parent, with the stock GUI font as the fallback.
bool CFrameRangeField::Create(CWnd* parent, UINT id) {
  if (!parent) return false;
  if (::IsWindow(m_hWnd)) return true;
  // The redraw styles repaint the whole field on a resize, since the centred text and the right
  // arrow move with the width.
  const LPCWSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW),
                                          ::GetSysColorBrush(COLOR_BTNFACE));
  if (!CWnd::Create(cls, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id)) return false;
  if (!m_font) {
    HFONT font = reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT, 0, 0));
    m_font = font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }
  return true;
}

void CFrameRangeField::SetLabel(const wchar_t* text) {
  m_label = text ? text : L"";
  if (::IsWindow(m_hWnd)) Invalidate();
}

// Posted rather than sent, so the parent reacts after the current mouse or focus handler has
// finished. Without a window or a parent the message is dropped.
void CFrameRangeField::Post(UINT message, int value) {
  CWnd* parent = ::IsWindow(m_hWnd) ? GetParent() : nullptr;
  if (parent) parent->PostMessage(message, GetDlgCtrlID(), value);
}

void CFrameRangeField::SetValue(int value, bool notify) {
  // Compared after clamping: at a maximum of 100 with 100 held, a request for 150 is no change and
  // posts nothing.
  const int v = std::clamp(value, m_minimum, m_maximum);
  if (v == m_value) return;
  m_value = v;
  if (::IsWindow(m_hWnd)) Invalidate();
  if (notify) Post(kFrameFieldChangedMessage, m_value);
}

// The ends may come in either order. A value left outside is pulled in silently: 60 in a new range
// of 10 to 50 becomes 50, and the parent gets no message about it.
void CFrameRangeField::SetRange(int a, int b) {
  m_minimum = std::min(a, b);
  m_maximum = std::max(a, b);
  SetValue(m_value, false);
}

void CFrameRangeField::StepValue(int delta) {
  // Saturating: a step at the ends of int must not wrap.
  const long long next = static_cast<long long>(m_value) + delta;
  SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)), true);
}

// In a field 100 pixels wide, x from 0 to 13 is the left arrow, 14 to 85 the middle and 86 to 99
// the right arrow.
int CFrameRangeField::HitTest(POINT point) const {
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(point)) return kOutside;
  if (point.x < client.left + kArrowWidth) return kLeftArrow;
  if (point.x >= client.right - kArrowWidth) return kRightArrow;
  return kMiddle;
}

// Characters other than digits are skipped, so "1,250" gives 1250 and "-12" gives 12. The value is
// left untouched when there is no digit.
bool CFrameRangeField::DigitsValue(const wchar_t* text, int& value) {
  if (!text) return false;
  bool any = false;
  long long v = 0;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p < L'0' || *p > L'9') continue;
    any = true;
    // Capped after each digit, so the product stays far inside long long however long the text is.
    v = std::min<long long>(v * 10 + (*p - L'0'), INT_MAX);
  }
  if (any) value = static_cast<int>(v);
  return any;
}

HFONT CFrameRangeField::EffectiveFont() const {
  if (m_font) return m_font;
  if (CWnd* parent = GetParent()) {
    if (HFONT font = reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT, 0, 0))) return font;
  }
  return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// Repaints only when the hovered part changes. A disabled field or one being edited counts as not
// hovered.
void CFrameRangeField::UpdateHover(POINT point) {
  bool hovered = false;
  int part = kOutside;
  if (IsWindowEnabled() && !m_editing) {
    part = HitTest(point);
    hovered = part != kOutside;
  }
  if (hovered != m_hovered || part != m_hoverPart) {
    m_hovered = hovered;
    m_hoverPart = part;
    Invalidate();
  }
}

void CFrameRangeField::OnMouseMove(UINT flags, CPoint point) {
  // Windows drops the tracking request once it reports the leave, so OnMouseLeave clears the flag
  // and the next move asks again.
  if (!m_mouseTracked) {
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWnd, HOVER_DEFAULT};
    m_mouseTracked = ::TrackMouseEvent(&tme) != FALSE;
  }
  if (m_pressed && m_pressedPart == kMiddle && !m_editing) {
    const int dx = point.x - m_pressPoint.x;
    // Stays set for the rest of the press, so dragging back to the start does not open the edit on
    // release.
    if (std::abs(dx) >= kDragThreshold) m_dragStarted = true;
    // Counted from the value at the press, so rounding does not add up over many moves: from 20,
    // 10 pixels right gives 22, and 3 pixels either way still gives 20.
    if (m_dragStarted) SetValue(m_valueAtPress + dx / kPixelsPerFrame, true);
    return;
  }
  UpdateHover(point);
}

void CFrameRangeField::OnMouseHover(UINT, CPoint point) {
  m_hovered = true;
  UpdateHover(point);
}

void CFrameRangeField::OnMouseLeave() {
  m_mouseTracked = false;
  m_hovered = false;
  m_hoverPart = kOutside;
  Invalidate();
}

void CFrameRangeField::OnLButtonDown(UINT, CPoint point) {
  if (m_editing) return;
  m_pressed = true;
  m_pressedPart = HitTest(point);
  m_dragStarted = false;
  m_pressPoint = point;
  m_valueAtPress = m_value;
  // Captured so that moves and the release still arrive when the pointer leaves the field during a
  // drag.
  SetCapture();
  Invalidate();
}

void CFrameRangeField::OnLButtonUp(UINT, CPoint point) {
  if (!m_pressed) return;
  const int releasePart = HitTest(point);
  // Copied first, because ReleaseCapture sends WM_CAPTURECHANGED at once and OnCaptureChanged
  // clears these members.
  const int pressedPart = m_pressedPart;
  const bool dragged = m_dragStarted;
  m_pressed = false;
  m_pressedPart = kOutside;
  m_dragStarted = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Releasing on another part than the one pressed cancels the click.
  if (!m_editing && releasePart == pressedPart) {
    if (pressedPart == kLeftArrow)
      StepValue(-1);
    else if (pressedPart == kRightArrow)
      StepValue(+1);
    else if (pressedPart == kMiddle && !dragged)
      BeginEdit();
  }
  UpdateHover(point);
}

// Also runs when another window takes the capture. The press is then abandoned, but a value
// already reached by dragging stays.
void CFrameRangeField::OnCaptureChanged(CWnd*) {
  m_pressed = false;
  m_pressedPart = kOutside;
  m_dragStarted = false;
  Invalidate();
}

BOOL CFrameRangeField::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (IsWindowEnabled() && !m_editing) {
    POINT cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    const int part = HitTest(cursor);
    if (part != kOutside) {
      ::SetCursor(::LoadCursorW(nullptr, part == kMiddle ? IDC_SIZEWE : IDC_HAND));
      return TRUE;
    }
  }
  return CWnd::OnSetCursor(window, hitTest, message);
}

// The edit control is created on first use, then hidden and reused. Its font and position are set
// on each opening because both may have changed since.
void CFrameRangeField::BeginEdit() {
  if (m_editing) return;
  CRect client;
  GetClientRect(&client);
  CRect rect(client.left + 17, client.top + 2, client.right - 17, client.bottom - 2);
  if (!m_edit.m_hWnd) {
    m_edit.Create(WS_CHILD | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL | ES_RIGHT, rect, this, kEditId);
    // Limits typing only; a longer value set by the program is still shown in full.
    m_edit.SetLimitText(6);
  }
  m_edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont()), FALSE);
  CString text;
  text.Format(L"%d", m_value);
  m_edit.SetWindowText(text);
  m_edit.SetSel(0, -1);
  m_edit.MoveWindow(&rect);
  m_edit.ShowWindow(SW_SHOW);
  m_edit.SetFocus();
  m_editing = true;
  Invalidate();
}

void CFrameRangeField::EndEdit(bool commit) {
  if (!m_editing) return;
  // Cancelling, or committing a text without digits, keeps the current value.
  int candidate = m_value;
  if (commit && m_edit.m_hWnd) {
    CString text;
    m_edit.GetWindowText(text);
    int typed = 0;
    if (DigitsValue(text, typed)) candidate = typed;
  }
  // Closed before anything is posted: hiding the edit moves the focus, and
  // its focus loss must not commit a second time.
  m_editing = false;
  m_edit.ShowWindow(SW_HIDE);
  // Runs before the committed message, so the parent sees the change first. That message carries
  // the clamped value and is posted even when nothing changed: 500 typed with a maximum of 300
  // reports 300.
  SetValue(candidate, true);
  if (commit) Post(kFrameFieldCommittedMessage, m_value);
  Invalidate();
  SetFocus();
}

void CFrameRangeField::OnEditKillFocus() { EndEdit(true); }

HBRUSH CFrameRangeField::OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) {
  if (ctlColor != CTLCOLOR_EDIT || !window || window->m_hWnd != m_edit.m_hWnd)
    return CWnd::OnCtlColor(dc, window, ctlColor);
  const ThemeControlPalette& palette = GetThemeControlPalette();
  const COLORREF background = palette[kThemeButtonFace];
  // The brush is kept between calls and rebuilt when the theme colour changes. The separate flag
  // is needed because the initial colour 0 is also a valid one, black.
  if (!m_hasEditBrush || m_editBrushColour != background) {
    m_editBrush.DeleteObject();
    m_editBrush.CreateSolidBrush(background);
    m_editBrushColour = background;
    m_hasEditBrush = true;
  }
  dc->SetBkColor(background);
  dc->SetTextColor(window->IsWindowEnabled() ? palette[kThemeText] : palette[kThemeDisabledText]);
  return static_cast<HBRUSH>(m_editBrush.m_hObject);
}

// Only the handle is kept, so the font must stay alive as long as the field uses it. The low word
// of lParam is the redraw request.
LRESULT CFrameRangeField::OnSetFontMessage(WPARAM wParam, LPARAM lParam) {
  m_font = reinterpret_cast<HFONT>(wParam);
  if (LOWORD(lParam)) Invalidate();
  return 0;
}

LRESULT CFrameRangeField::OnGetFontMessage(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_font); }

// Reports the background as erased, since OnPaint fills the whole client area; a separate erase
// would only flicker.
BOOL CFrameRangeField::OnEraseBkgnd(CDC*) { return TRUE; }

void CFrameRangeField::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const ThemeControlPalette& palette = GetThemeControlPalette();
  HGDIOBJ oldFont = ::SelectObject(dc.GetSafeHdc(), EffectiveFont());
  dc.FillSolidRect(&client, palette[kThemeButtonFace]);
  CBrush frame(palette[kThemeBorder]);
  dc.FrameRect(&client, &frame);
  dc.SetBkMode(TRANSPARENT);
  const bool enabled = IsWindowEnabled() != FALSE;
  const bool arrows = m_hovered && enabled && !m_editing;
  const CRect left(client.left, client.top, client.left + kArrowWidth, client.bottom);
  const CRect right(client.right - kArrowWidth, client.top, client.right, client.bottom);
  // The arrow strips are left out even while no arrows show, so the number does not jump when the
  // pointer enters.
  CRect middle(left.right, client.top, right.left, client.bottom);
  if (arrows) {
    for (const auto& [rect, part, glyph] : {std::tuple{left, kLeftArrow, L"<"}, std::tuple{right, kRightArrow, L">"}}) {
      CRect r = rect;
      dc.FillSolidRect(&r, palette[m_hoverPart == part ? kThemeRowOdd : kThemeButtonFace]);
      dc.SetTextColor(palette[kThemeText]);
      dc.DrawText(glyph, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  if (!m_editing) {
    if (arrows && m_hoverPart == kMiddle) dc.FillSolidRect(&middle, palette[kThemeFieldBackground]);
    CString text;
    if (m_label.IsEmpty())
      text.Format(L"%d", m_value);
    else
      text.Format(L"%s %d", static_cast<LPCWSTR>(m_label), m_value);
    dc.SetTextColor(palette[enabled ? kThemeText : kThemeDisabledText]);
    dc.DrawText(text, &middle, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  ::SelectObject(dc.GetSafeHdc(), oldFont);
}
