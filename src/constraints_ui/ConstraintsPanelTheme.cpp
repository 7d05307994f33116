// The Constraints panel's theme and owner drawing: colours and brushes of
// the light or dark theme, the icon images, the line style combo's items and
// drop button, and the width slider's thin channel and round thumb.
#include <algorithm>

#include "common/Localization.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "widgets/FlatTrackbar.h"

using namespace cpanel;

namespace {

// Ties one button to four image resource ids, normal and hover for each theme, and to the text it
// shows when its images cannot be set.
struct IconImages {
  int controlId;
  UINT lightNormal, lightHover, darkNormal, darkHover;
  const wchar_t* fallbackKey;  // null: the fallback text is fixed
  const wchar_t* fallback;
};

// In the order the images are applied.
constexpr IconImages kIconImages[] = {
    {kAxisLinkButton, 406, 405, 412, 411, nullptr, L"JXCX1"},
    {kSliderLinkButton, 408, 407, 414, 413, nullptr, L"JXHK1"},
    {kFixedButton, 410, 409, 416, 415, nullptr, L"JXGD1"},
    {kLookButton, 418, 417, 422, 421, L"ui.constraints.btn.look.label", L"Look"},
    {kUnbindButton, 420, 419, 424, 423, L"ui.constraints.btn.unbind_selected.label", L"Unbind"},
    {kLinesButton, 325, 326, 341, 342, L"ui.constraints.btn.toggle_lines.label", L"Lines"},
};

UINT ThemedImageId(UINT light, UINT dark) { return GetThemeMode() == kThemeModeDark ? dark : light; }

// The palette is asked for at every call rather than kept, so a paint after a theme change picks
// up the new colours by itself. The index must be one of the palette's own constants, as nothing
// checks it here.
COLORREF Control(int index) { return GetThemeControlPalette()[index]; }
COLORREF Accent(int index) { return GetThemeAccentPalette()[index]; }

// The brush lives for this one fill and is deleted here, so callers may paint as often as they
// like without using up GDI objects.
void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

}  // namespace

// The order matters: images first, then the layout that measures the buttons, then the base class,
// whose repaint then finds the controls in their new places.
void CConstraintsPanelDialog::OnThemeChanged() {
  UpdateButtonImages();
  // The buttons size themselves from their images (or fallback texts).
  if (m_hWnd) {
    RECT client;
    GetClientRect(&client);
    LayoutControls(client.right - client.left, client.bottom - client.top);
  }
  // Erased, children included: the background and every control's colours
  // change with the theme, and a part left unerased would keep the old one.
  CThemedPage::OnThemeChanged();
}

// Each button ends up with either an image and no text or a text from the table, so a failed image
// load still leaves it readable. It can run before all the buttons exist, since a missing one is
// skipped.
void CConstraintsPanelDialog::UpdateButtonImages() {
  for (const IconImages& icon : kIconImages) {
    auto* button = static_cast<CAddKeyButton*>(GetDlgItem(icon.controlId));
    if (!button) continue;
    // The hover image fills both the second and the third image slot.
    const UINT hover = ThemedImageId(icon.lightHover, icon.darkHover);
    if (button->SetImages(ThemedImageId(icon.lightNormal, icon.darkNormal), hover, hover)) {
      button->SetWindowText(L"");
    } else {
      button->SetWindowText(icon.fallbackKey ? Tr(icon.fallbackKey, icon.fallback).Array() : icon.fallback);
    }
  }
  // Runs after the loop, which has just given the lines button its table image without looking at
  // whether the lines are shown.
  UpdateLinesToggle();
}

void CConstraintsPanelDialog::OnMeasureItem(int id, LPMEASUREITEMSTRUCT item) {
  if (id != kLineStyleCombo || !item) {
    CRhinoUiDialog::OnMeasureItem(id, item);
    return;
  }
  // This height serves when the request comes before the combo is attached, as there is no font to
  // measure yet.
  int height = 18;
  if (m_lineStyleCombo.m_hWnd) {
    CClientDC dc(&m_lineStyleCombo);
    CFont* old = dc.SelectObject(m_lineStyleCombo.GetFont());
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    // Three pixels above and below the text, within 16 to 40: a 13-pixel font gives 19, an 8-pixel
    // one is raised to 16, and a 40-pixel one is held at 40.
    height = std::clamp(static_cast<int>(tm.tmHeight) + 6, 16, 40);
  }
  item->itemHeight = static_cast<UINT>(height);
}

void CConstraintsPanelDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (id != kLineStyleCombo || !item || !item->hDC) {
    CRhinoUiDialog::OnDrawItem(id, item);
    return;
  }
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // Disabled is tested before selected, so a disabled combo does not show the selection colour.
  const COLORREF fill = disabled   ? Control(kThemeRowOddDisabled)
                        : selected ? Control(kThemeRowSelected)
                                   : Theme().Field();
  const COLORREF text = Control(disabled ? kThemeDisabledText : kThemeText);
  FillColour(item->hDC, item->rcItem, fill);
  CString label;
  // An itemID of -1 means no particular item, which the cast turns into a negative number; the
  // current selection is drawn then. With nothing selected the index stays negative, the label
  // stays empty and just the background is painted.
  const int index = static_cast<int>(item->itemID) < 0 ? m_lineStyleCombo.GetCurSel() : static_cast<int>(item->itemID);
  if (index >= 0) m_lineStyleCombo.GetLBText(index, label);
  RECT r = item->rcItem;
  r.left += kLineStyleItemInset;
  r.right -= kLineStyleItemInset;
  // The DC belongs to the caller, so its background mode, text colour and font are saved here and
  // put back after the text is drawn.
  const int oldMode = ::SetBkMode(item->hDC, TRANSPARENT);
  const COLORREF oldText = ::SetTextColor(item->hDC, text);
  HGDIOBJ oldFont = nullptr;
  if (CFont* font = m_lineStyleCombo.GetFont()) oldFont = ::SelectObject(item->hDC, font->GetSafeHandle());
  ::DrawTextW(item->hDC, label.GetString(), -1, &r,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (oldFont) ::SelectObject(item->hDC, oldFont);
  ::SetTextColor(item->hDC, oldText);
  ::SetBkMode(item->hDC, oldMode);
  if ((item->itemState & ODS_FOCUS) && !disabled) ::DrawFocusRect(item->hDC, &item->rcItem);
}

// Measures with the combo's own font, the one OnDrawItem draws with, so the widths match what
// appears. Returns 0 without a window or entries, which LineStyleComboWidth passes on as "not
// measured".
int CConstraintsPanelDialog::WidestLineStyleTextWidth() {
  if (!m_lineStyleCombo.m_hWnd || !::IsWindow(m_lineStyleCombo.m_hWnd)) return 0;
  int widest = 0;
  CClientDC dc(&m_lineStyleCombo);
  CFont* old = dc.SelectObject(m_lineStyleCombo.GetFont());
  for (int i = 0; i < m_lineStyleCombo.GetCount(); ++i) {
    CString text;
    m_lineStyleCombo.GetLBText(i, text);
    widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
  }
  dc.SelectObject(old);
  return widest;
}

int CConstraintsPanelDialog::ComputeLineStyleDropWidth() {
  if (!m_lineStyleCombo.m_hWnd || !::IsWindow(m_lineStyleCombo.m_hWnd)) return 0;
  RECT window;
  m_lineStyleCombo.GetWindowRect(&window);
  // For example, a combo 100 wide with a widest text of 180 gives max(200, 236) = 236, as long as
  // the screen less 40 is not smaller.
  return LineStyleDropWidth(window.right - window.left, WidestLineStyleTextWidth(), ::GetSystemMetrics(SM_CXSCREEN));
}

int CConstraintsPanelDialog::LineStyleComboWidth() {
  const int widest = WidestLineStyleTextWidth();
  if (widest <= 0) return 0;
  // The face's drawn item: the text between OnDrawItem's two 6-pixel
  // insets, inside the frame's pixel on each side, left of the drop button.
  return widest + 2 * kLineStyleItemInset + 2 + ::GetSystemMetrics(SM_CXVSCROLL);
}

// Lets the combo paint itself and then draws the themed drop button over the result. The reference
// data is a bare panel pointer, so the panel must stay alive until the subclass is removed at
// WM_NCDESTROY.
LRESULT CALLBACK ConstraintsLineStyleComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR idSubclass, DWORD_PTR refData) {
  auto* panel = reinterpret_cast<CConstraintsPanelDialog*>(refData);
  switch (message) {
    case WM_PAINT: {
      const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
      if (panel && ::IsWindow(hwnd)) {
        // The default handler has already finished its own paint cycle, so a fresh DC is needed to
        // draw on top. It is released here because it was obtained here.
        const HDC dc = ::GetWindowDC(hwnd);
        panel->DrawLineStyleDropButton(dc);
        if (dc) ::ReleaseDC(hwnd, dc);
      }
      return result;
    }
    case WM_PRINTCLIENT: {
      const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
      // This DC comes from whoever asked for the print, so it is drawn on but not released.
      if (panel && wParam) panel->DrawLineStyleDropButton(reinterpret_cast<HDC>(wParam));
      return result;
    }
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, &ConstraintsLineStyleComboProc, idSubclass); break;
    default: break;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Shared by the paint and print paths, so it draws on whatever DC it is given and leaves that DC's
// pen and brush as they were. If the combo's geometry cannot be read, the system's button stays
// visible.
void CConstraintsPanelDialog::DrawLineStyleDropButton(HDC dc) {
  if (!m_lineStyleCombo.m_hWnd || !dc) return;
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetComboBoxInfo(m_lineStyleCombo.m_hWnd, &info)) return;
  RECT rect = info.rcButton;
  ::InflateRect(&rect, 1, 1);
  const bool enabled = ::IsWindowEnabled(m_lineStyleCombo.m_hWnd) != FALSE;
  const bool dropped = m_lineStyleCombo.GetDroppedState() != FALSE;
  FillColour(dc, rect, enabled ? Theme().Field() : Control(kThemeRowOddDisabled));

  const HPEN outline = ::CreatePen(PS_SOLID, 1, dropped ? Accent(kThemeAccentBlue) : Control(kThemeBorder));
  // The pen and brush remembered here are the caller's. Later selections discard what they
  // replace, and putting these two back at the end frees the created objects from the DC before
  // they are deleted.
  const HGDIOBJ oldPen = ::SelectObject(dc, outline);
  // A null brush makes Rectangle draw its outline alone and keeps the fill laid down above.
  const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);

  const HPEN separator = ::CreatePen(PS_SOLID, 1, Control(kThemeBorder));
  ::SelectObject(dc, separator);
  ::MoveToEx(dc, info.rcButton.left, rect.top + 1, nullptr);
  ::LineTo(dc, info.rcButton.left, rect.bottom - 1);

  const COLORREF arrowColour = Control(enabled ? kThemeText : kThemeDisabledText);
  const HPEN arrowPen = ::CreatePen(PS_SOLID, 1, arrowColour);
  const HBRUSH arrowBrush = ::CreateSolidBrush(arrowColour);
  ::SelectObject(dc, arrowPen);
  ::SelectObject(dc, arrowBrush);
  const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  // A button rectangle 19 wide and 22 high gives hw = 4 and hh = 3, so the arrow runs from 4 left
  // to 4 right of the centre, 1 above it, with its tip 3 below. The minimums keep it visible on
  // small buttons.
  const int hw = std::max(4, static_cast<int>(rect.right - rect.left) / 4);
  const int hh = std::max(3, static_cast<int>(rect.bottom - rect.top) / 6);
  const POINT arrow[3] = {{cx - hw, cy - hh / 2}, {cx + hw, cy - hh / 2}, {cx, cy + hh}};
  ::Polygon(dc, arrow, 3);

  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(outline);
  ::DeleteObject(separator);
  ::DeleteObject(arrowPen);
  ::DeleteObject(arrowBrush);
}

// One procedure serves every control it is attached to, telling them apart by control id, and
// reports hover changes through SetHotControl. Messages still go on to the default handler.
LRESULT CALLBACK ConstraintsHotTrackProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR idSubclass,
                                         DWORD_PTR refData) {
  auto* panel = reinterpret_cast<CConstraintsPanelDialog*>(refData);
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(hwnd, &ConstraintsHotTrackProc, idSubclass);
  const int id = ::IsWindow(hwnd) ? ::GetDlgCtrlID(hwnd) : 0;
  if (!panel || id == 0) return ::DefSubclassProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_MOUSEMOVE: {
      panel->SetHotControl(id);
      // A leave request is spent once it fires, so it is renewed on each move; without it no
      // WM_MOUSELEAVE would come and the control would stay highlighted.
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
      ::TrackMouseEvent(&track);
      break;
    }
    case WM_LBUTTONDOWN: panel->SetHotControl(id); break;
    case WM_LBUTTONUP: {
      // The default handler goes first because the release may run a click action that destroys
      // the window, hence the IsWindow test after it. A drag that ends outside the control clears
      // the highlight here.
      const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
      POINT cursor;
      RECT window;
      if (::IsWindow(hwnd) && ::GetCursorPos(&cursor) && ::GetWindowRect(hwnd, &window) && !::PtInRect(&window, cursor))
        panel->SetHotControl(0);
      return result;
    }
    case WM_MOUSELEAVE: panel->SetHotControl(0); break;
    default: break;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Zero means no hot control. The early return keeps a stream of mouse moves over one control from
// repainting it, and a real change repaints both the control left and the one entered.
void CConstraintsPanelDialog::SetHotControl(int id) {
  if (id == m_hotControlId) return;
  const int old = m_hotControlId;
  m_hotControlId = id;
  for (int changed : {old, id})
    if (changed != 0)
      if (CWnd* control = GetDlgItem(changed)) control->Invalidate(TRUE);
}

void CConstraintsPanelDialog::OnSliderCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  if (!draw || !draw->hdc) return;
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    // The background is filled once, before the parts. Asking for item notifications here is what
    // brings the channel and thumb stages below.
    FillColour(draw->hdc, draw->rc, Theme().Background());
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->dwDrawStage != CDDS_ITEMPREPAINT) return;
  const bool enabled = m_lineWidthSlider.m_hWnd && ::IsWindowEnabled(m_lineWidthSlider.m_hWnd);
  // Holding the mouse capture counts as hot too, so the slider keeps its accent while dragged with
  // the pointer outside it.
  const bool hot = (m_hotControlId != 0 && m_hotControlId == static_cast<int>(header->idFrom)) ||
                   (m_lineWidthSlider.m_hWnd && ::GetCapture() == m_lineWidthSlider.m_hWnd);
  if (draw->dwItemSpec == TBCD_CHANNEL) {
    RECT thumb{};
    if (enabled && hot) m_lineWidthSlider.GetThumbRect(&thumb);
    DrawFlatTrackbarChannel(draw->hdc, draw->rc, Control(kThemeBorder), enabled && hot ? &thumb : nullptr,
                            Accent(kThemeAccentBlue));
    *result = CDRF_SKIPDEFAULT;
    return;
  }
  // Parts other than the channel and thumb keep the default drawing set at the top.
  if (draw->dwItemSpec == TBCD_THUMB) {
    DrawFlatTrackbarThumb(draw->hdc, draw->rc,
                          !enabled ? Control(kThemeRowOddDisabled)
                          : hot    ? Accent(kThemeAccentBlue)
                                   : Control(kThemeRowTextDisabled));
    *result = CDRF_SKIPDEFAULT;
  }
}

void CConstraintsPanelDialog::OnDestroy() {
  // Unregistered before the base class tears down, so no selection notice reaches a panel that is
  // going away.
  m_selectionWatcher.UnRegister();
  CThemedPage::OnDestroy();
}
