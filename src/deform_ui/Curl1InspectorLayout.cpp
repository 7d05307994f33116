// The Curl1 page's layout, scrolling and themed drawing: the owner-drawn
// "Add keyframe" button, the trackbars (custom draw) with their hover
// highlight, and the page's own colours.
#include <algorithm>

#include "common/Localization.h"
#include "deform_ui/Curl1InspectorDialog.h"
#include "widgets/FlatTrackbar.h"
#include "widgets/ThemePalette.h"

namespace {

using namespace curl1page;

// Together with the procedure this id names the subclass; installing the same pair again on a
// trackbar only replaces the page pointer.
constexpr UINT_PTR kSliderHoverSubclassId = 1;
constexpr int kDarkPressedOffset = 12;
constexpr int kLightPressedOffset = -18;

bool IsPageSlider(int id) {
  return id == CCurl1InspectorDialog::kInnerSlider || id == CCurl1InspectorDialog::kOuterSlider ||
         id == CCurl1InspectorDialog::kLengthSlider;
}

void FillColour(HDC hdc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(hdc, &r, brush);
  ::DeleteObject(brush);
}

// Watches the mouse over one trackbar and reports it to the page as the hot slider. It swallows
// nothing: each message still reaches the trackbar through DefSubclassProc.
LRESULT CALLBACK SliderHoverSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR refData) {
  auto* page = reinterpret_cast<CCurl1InspectorDialog*>(refData);
  const int id = ::GetDlgCtrlID(hwnd);
  if (!page || id == 0) return DefSubclassProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_MOUSEMOVE: {
      // A leave request is good for one WM_MOUSELEAVE only, so it is renewed with each move;
      // otherwise the highlight would stay after the second visit.
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
      ::TrackMouseEvent(&track);
      page->SetHotSlider(id);
      break;
    }
    case WM_LBUTTONDOWN: page->SetHotSlider(id); break;
    case WM_LBUTTONUP: {
      // The trackbar handles the release first, which ends its drag and lets go of the mouse. The
      // highlight is judged after that, and only if the window still exists.
      const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
      POINT cursor{};
      RECT r{};
      // Both the cursor and the window rectangle are in screen coordinates. A drag released
      // outside the trackbar drops the highlight here.
      if (::IsWindow(hwnd) && ::GetCursorPos(&cursor) && ::GetWindowRect(hwnd, &r) && !::PtInRect(&r, cursor))
        page->SetHotSlider(0);
      return result;
    }
    case WM_MOUSELEAVE: page->SetHotSlider(0); break;
    default: break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

// The subclass holds a bare pointer to the page, so the page object must live as long as the
// trackbar can receive messages.
void CCurl1InspectorDialog::InstallSliderHover(HWND slider, CCurl1InspectorDialog* page) {
  ::SetWindowSubclass(slider, SliderHoverSubclassProc, kSliderHoverSubclassId, reinterpret_cast<DWORD_PTR>(page));
}

void CCurl1InspectorDialog::SetHotSlider(int id) {
  // Mouse moves arrive in streams; leaving here while the id is the same keeps them from
  // repainting the trackbar each time.
  if (id == m_hotSliderId) return;
  const int previous = m_hotSliderId;
  m_hotSliderId = id;
  // Both trackbars are repainted, the old one to lose the highlight and the new one to gain it. Id
  // 0 stands for no hot slider and has no window.
  for (int changed : {previous, id})
    if (changed != 0)
      if (const HWND slider = ::GetDlgItem(m_hWnd, changed)) ::InvalidateRect(slider, nullptr, TRUE);
}

// ---- layout ----

void CCurl1InspectorDialog::CaptureLayout() {
  // The two lists are filled side by side: entry i of one describes window i of the other, and
  // LayoutControls relies on that.
  m_layoutChildren.clear();
  m_layoutWindows.clear();
  if (!::IsWindow(m_hWnd)) return;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    ::GetWindowRect(child, &r);
    // Window rectangles are in screen coordinates and are turned into client ones. With
    // m_scrollPos at 40, a child seen at y = 60 is recorded at y = 100.
    POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
    ::ScreenToClient(m_hWnd, &topLeft);
    ::ScreenToClient(m_hWnd, &bottomRight);
    // Recorded unscrolled, so that a layout never adds up offsets.
    m_layoutChildren.push_back({::GetDlgCtrlID(child),
                                RECT{topLeft.x, topLeft.y + m_scrollPos, bottomRight.x, bottomRight.y + m_scrollPos},
                                true});
    m_layoutWindows.push_back(child);
  }
}

void CCurl1InspectorDialog::LayoutControls(int cx, int cy) {
  // A client area without width or height, as when minimized, changes neither the layout nor the
  // scroll position.
  if (!::IsWindow(m_hWnd) || cx <= 0 || cy <= 0) return;
  if (m_layoutChildren.empty()) CaptureLayout();
  // Only children still there count; hidden ones add nothing to the height.
  std::vector<LayoutChild> live;
  // Kept in step with the live list, so that layout.rects[i] belongs to windows[i] even after
  // destroyed children were left out.
  std::vector<HWND> windows;
  for (size_t i = 0; i < m_layoutChildren.size(); ++i) {
    if (!::IsWindow(m_layoutWindows[i])) continue;
    LayoutChild child = m_layoutChildren[i];
    // Visibility is asked anew for each layout; the flag stored with the snapshot is only a
    // placeholder.
    child.visible = ::IsWindowVisible(m_layoutWindows[i]) != FALSE;
    live.push_back(child);
    windows.push_back(m_layoutWindows[i]);
  }
  const PageLayout layout = LayOutPage(live, cx, cy, m_scrollPos);
  // The position LayOutPage returns replaces the one asked for, so the page and its scroll bar go
  // on with the value the rectangles were computed from.
  m_scrollPos = layout.scrollPos;
  m_maxScroll = layout.maxScroll;
  ShowVerticalScroll(m_maxScroll, layout.contentHeight, cy, m_scrollPos);
  for (size_t i = 0; i < windows.size(); ++i) {
    const RECT& r = layout.rects[i];
    RECT now;
    ::GetWindowRect(windows[i], &now);
    POINT topLeft{now.left, now.top};
    ::ScreenToClient(m_hWnd, &topLeft);
    // Moving a child to where it is would repaint it for nothing.
    if (topLeft.x == r.left && topLeft.y == r.top && now.right - now.left == r.right - r.left &&
        now.bottom - now.top == r.bottom - r.top)
      continue;
    ::MoveWindow(windows[i], r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

void CCurl1InspectorDialog::OnSize(UINT type, int cx, int cy) {
  CInspectorPageStandIn::OnSize(type, cx, cy);
  LayoutControls(cx, cy);
}

void CCurl1InspectorDialog::ScrollTo(int pos) {
  if (pos == m_scrollPos) return;
  // Stored before the layout call, which reads m_scrollPos to place the children.
  m_scrollPos = pos;
  ::SetScrollPos(m_hWnd, SB_VERT, pos, TRUE);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  LayoutControls(client.right, client.bottom);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CCurl1InspectorDialog::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  // Without any hidden height there is nothing to scroll, and the base gets the message.
  if (m_maxScroll == 0) {
    CInspectorPageStandIn::OnVScroll(code, pos, bar);
    return;
  }
  // The drag position comes from the scroll info and not from pos, which the message carries in 16
  // bits only.
  const SCROLLINFO info = VerticalScrollInfo();
  ScrollTo(
      ScrollPosFor(static_cast<int>(code), m_scrollPos, info.nTrackPos, static_cast<int>(info.nPage), m_maxScroll));
}

BOOL CCurl1InspectorDialog::OnMouseWheel(UINT flags, short delta, CPoint point) {
  const int next = WheelScrollPos(delta, m_scrollPos, m_maxScroll);
  // An unchanged position means the wheel could not move the page, so the message is passed on
  // instead of being used up.
  if (next == m_scrollPos) return CInspectorPageStandIn::OnMouseWheel(flags, delta, point);
  ScrollTo(next);
  return TRUE;
}

// ---- drawing ----

void CCurl1InspectorDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (id != kAddKeyButton || !item) {
    CInspectorPageStandIn::OnDrawItem(id, item);
    return;
  }
  const ThemeControlPalette& control = GetThemeControlPalette();
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  const bool enabled = (item->itemState & ODS_DISABLED) == 0;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  COLORREF fill = enabled ? accent[kThemeAccentGreen] : control[kThemeRowOddDisabled];
  const COLORREF border = enabled ? accent[kThemeAccentDarkGreen] : control[kThemeBorder];
  const COLORREF text = enabled ? RGB(255, 255, 255) : control[kThemeDisabledText];
  RECT textRect = item->rcItem;
  // A pressed button shifts its fill colour and moves its caption by one pixel right and down; the
  // frame stays in place.
  if (pressed && enabled) {
    fill = OffsetColor(fill, GetThemeMode() == kThemeModeDark ? kDarkPressedOffset : kLightPressedOffset);
    ::OffsetRect(&textRect, 1, 1);
  }
  // FromHandle gives a temporary wrapper around the caller's device context; it is not owned here
  // and must not be deleted or kept.
  CDC* dc = CDC::FromHandle(item->hDC);
  dc->FillSolidRect(&item->rcItem, fill);
  dc->Draw3dRect(&item->rcItem, border, border);
  dc->SetTextColor(text);
  dc->SetBkMode(TRANSPARENT);
  // One extra place holds the terminating null, and the resize drops it again. An empty caption
  // falls back to the translated default below.
  std::wstring caption(static_cast<size_t>(::GetWindowTextLengthW(item->hwndItem)) + 1, L'\0');
  caption.resize(
      static_cast<size_t>(::GetWindowTextW(item->hwndItem, caption.data(), static_cast<int>(caption.size()))));
  const ON_wString shown = caption.empty() ? Tr("ui.curl1.add_key", L"Add Keyframe") : ON_wString(caption.c_str());
  ::DrawTextW(item->hDC, shown.Array(), -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CCurl1InspectorDialog::OnSliderCustomDraw(UINT id, NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  if (!draw || !IsPageSlider(static_cast<int>(id))) return;
  const ThemeControlPalette& control = GetThemeControlPalette();
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  const HWND slider = header->hwndFrom;
  // Paints the background, then asks for a notification per part. Without CDRF_NOTIFYITEMDRAW the
  // channel and thumb stages below would not arrive.
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    RECT client;
    ::GetClientRect(slider, &client);
    FillColour(draw->hdc, client, control[kThemeWindowBackground]);
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->dwDrawStage != CDDS_ITEMPREPAINT) return;
  const bool enabled = ::IsWindowEnabled(slider) != FALSE;
  // The capture counts as hot too, so the highlight lasts through a drag that leaves the trackbar
  // and clears the hot id.
  const bool hot = (m_hotSliderId != 0 && m_hotSliderId == static_cast<int>(id)) || ::GetCapture() == slider;
  const COLORREF thumbColour =
      enabled ? (hot ? accent[kThemeAccentBlue] : control[kThemeRowTextDisabled]) : control[kThemeRowOddDisabled];
  // Channel and thumb are drawn here in full and skip the default drawing; other parts, such as
  // tick marks, keep CDRF_DODEFAULT.
  if (draw->dwItemSpec == TBCD_CHANNEL) {
    RECT thumb{};
    // The thumb's place is needed only for the highlighted channel; otherwise a null pointer is
    // passed instead.
    if (enabled && hot) ::SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    DrawFlatTrackbarChannel(draw->hdc, draw->rc, control[kThemeBorder], enabled && hot ? &thumb : nullptr,
                            accent[kThemeAccentBlue]);
    *result = CDRF_SKIPDEFAULT;
  } else if (draw->dwItemSpec == TBCD_THUMB) {
    DrawFlatTrackbarThumb(draw->hdc, draw->rc, thumbColour);
    *result = CDRF_SKIPDEFAULT;
  }
}

void CCurl1InspectorDialog::FollowTheme() {
  const int mode = GetThemeMode();
  // Called on each refresh tick, so this exit is the normal case and the full repaint happens once
  // per theme change.
  if (mode == m_paintedThemeMode || !::IsWindow(m_hWnd)) return;
  m_paintedThemeMode = mode;
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}
