/*
 * Gives simulation pages their common behaviour: it reads numbers out of edit fields, resolves the
 * bound clip to its track, and draws and hover-tracks the trackbars. Binding or unbinding a target
 * ends in the derived page's Reload, a resize in its LayoutControls. Hover state runs from the
 * subclass procedure on each trackbar into SetHotSlider, which stores one id and repaints, and
 * from there into OnSliderCustomDraw, which chooses the colours. TrackSliderHover looks the
 * trackbars up as windows, so it has to run after the dialog's controls exist.
 */
#include "simulation_ui/SimulationPageBase.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "on_string.h"
#include "widgets/InspectorPageHost.h"
#include "widgets/FlatTrackbar.h"

namespace {

constexpr int kLabelReach = 6;  // pixels between a label and the point it is found by

const COLORREF kHotBlue = RGB(0, 120, 215);
const COLORREF kPartGrey = RGB(120, 120, 120);
const COLORREF kDisabledGrey = RGB(200, 200, 200);
const COLORREF kChannelGrey = RGB(190, 190, 190);

ON_wString TrimmedFieldText(const CWnd& page, int id) {
  CString text;
  page.GetDlgItemText(id, text);
  ON_wString trimmed(text.GetString());
  trimmed.TrimLeftAndRight();
  return trimmed;
}

// The page arrives as the subclass's reference data, a raw pointer, so the page object has to
// outlive the trackbar windows.
LRESULT CALLBACK SimulationSliderHoverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
  auto* page = reinterpret_cast<CSimulationPageBase*>(data);
  const int id = ::GetDlgCtrlID(hwnd);
  if (page && id != 0) {
    switch (message) {
      case WM_MOUSEMOVE: {
        // Windows posts WM_MOUSELEAVE only on request, and one request is spent by one leave.
        // Asking again on each move keeps it armed.
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = hwnd;
        ::TrackMouseEvent(&track);
        page->SetHotSlider(id);
        break;
      }
      case WM_LBUTTONDOWN: page->SetHotSlider(id); break;
      case WM_LBUTTONUP: {
        // The trackbar handles the release first, which ends its drag. Returning this result
        // directly keeps the message from reaching the trackbar a second time below.
        const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
        POINT cursor{};
        RECT bounds{};
        ::GetCursorPos(&cursor);
        ::GetWindowRect(hwnd, &bounds);
        if (!::PtInRect(&bounds, cursor)) page->SetHotSlider(0);
        return result;
      }
      case WM_MOUSELEAVE: page->SetHotSlider(0); break;
      default: break;
    }
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Text after the number is ignored, so "2.5 s" gives 2.5. wcstod also accepts "inf" and "nan", so
// a caller that needs a finite or bounded value has to test for that itself.
bool ParseEditDouble(const CWnd& page, int id, double& value) {
  const ON_wString trimmed = TrimmedFieldText(page, id);
  if (trimmed.IsEmpty()) return false;
  wchar_t* end = nullptr;
  const double parsed = std::wcstod(trimmed.Array(), &end);
  if (end == trimmed.Array()) return false;
  value = parsed;
  return true;
}

bool ParseEditInt(const CWnd& page, int id, int& value) {
  const ON_wString trimmed = TrimmedFieldText(page, id);
  if (trimmed.IsEmpty()) return false;
  // Read as _wtoi reads: a text that does not begin with a number is 0, and
  // one past the int range stops at its end rather than wrapping.
  const long parsed = std::wcstol(trimmed.Array(), nullptr, 10);
  // Where long has 64 bits the clamp does the saturating, where it has 32 wcstol already did:
  // "3000000000" gives 2147483647 either way.
  value = static_cast<int>(std::clamp(parsed, -2147483647L - 1, 2147483647L));
  return true;
}

CWnd* FindStaticLabelNear(CDialog& page, int dialogX, int dialogY) {
  RECT place{dialogX, dialogY, dialogX, dialogY};
  // Template units become pixels through the dialog's own font, so the point fits the labels at
  // whatever size the page was created.
  page.MapDialogRect(&place);
  for (CWnd* child = page.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    // An unnamed static has the id -1, which reads as 0xFFFF when only its low 16 bits are kept.
    if (child->GetDlgCtrlID() != -1 && child->GetDlgCtrlID() != 0xFFFF) continue;
    wchar_t className[32] = {};
    ::GetClassNameW(child->m_hWnd, className, 32);
    if (::wcscasecmp(className, L"Static") != 0) continue;
    CRect rect;
    child->GetWindowRect(&rect);
    page.ScreenToClient(&rect);
    // With the point mapped to (20, 40), a label at (24, 45) matches and one at (27, 40) does not.
    if (std::abs(rect.left - place.left) <= kLabelReach && std::abs(rect.top - place.top) <= kLabelReach) return child;
  }
  return nullptr;
}

// ---- binding and the window ----

void CSimulationPageBase::SetTarget(AnimationManager* manager, const ON_UUID& clipId) {
  // The binding comes first, because Reload fills the controls from it.
  CInspectorPageStandIn::SetTarget(manager, clipId);
  Reload();
}

void CSimulationPageBase::ClearTarget() {
  CInspectorPageStandIn::ClearTarget();
  Reload();
}

void CSimulationPageBase::OnCancel() { PageHost().CloseInspector(); }

void CSimulationPageBase::OnSize(UINT type, int cx, int cy) {
  CInspectorPageStandIn::OnSize(type, cx, cy);
  if (m_hWnd) LayoutControls(cx, cy);
}

// ---- the trackbars ----

void CSimulationPageBase::TrackSliderHover(std::initializer_list<int> sliderIds) {
  // The number advances only for a control that exists, so a missing trackbar leaves no gap.
  UINT_PTR subclassId = 1;
  for (const int id : sliderIds)
    if (CWnd* slider = GetDlgItem(id))
      ::SetWindowSubclass(slider->m_hWnd, &SimulationSliderHoverProc, subclassId++, reinterpret_cast<DWORD_PTR>(this));
}

// Looks clip and track up by id on every call instead of keeping pointers, so a clip the manager
// no longer finds gives null.
AnimationTrack* CSimulationPageBase::BoundClipTrack(bool (*accepts)(const AnimationTrack&)) const {
  AnimationManager* manager = Manager();
  if (!manager || ON_UuidIsNil(TargetId())) return nullptr;
  const AnimationClip* clip = manager->FindClip(TargetId());
  if (!clip || ON_UuidIsNil(clip->ownerTrackId)) return nullptr;
  AnimationTrack* track = manager->GetTrackById(clip->ownerTrackId);
  return track && accepts(*track) ? track : nullptr;
}

void CSimulationPageBase::HideApplyAndClose(int applyId) {
  for (const int hidden : {applyId, static_cast<int>(IDCANCEL)})
    if (CWnd* button = GetDlgItem(hidden)) button->ShowWindow(SW_HIDE);
}

void CSimulationPageBase::SetHotSlider(int id) {
  // Mouse moves call this continually; without the early return each one would repaint the
  // trackbar.
  if (id == m_hotSliderId) return;
  const int previous = m_hotSliderId;
  m_hotSliderId = id;
  for (const int changed : {previous, id})
    if (changed != 0)
      if (CWnd* slider = GetDlgItem(changed)) slider->Invalidate(TRUE);
}

COLORREF CSimulationPageBase::ParentBackgroundColour(HDC dc) {
  if (CWnd* parent = GetParent()) {
    const auto brush = reinterpret_cast<HBRUSH>(
        parent->SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(parent->m_hWnd)));
    LOGBRUSH info{};
    // Only a solid brush has one colour to fill with. For a patterned brush, or none, the device
    // context's background colour serves, then the system's face colour.
    if (brush && ::GetObjectW(brush, sizeof info, &info) == sizeof info && info.lbStyle == BS_SOLID)
      return info.lbColor;
  }
  const COLORREF background = ::GetBkColor(dc);
  if (background != CLR_INVALID) return background;
  return ::GetSysColor(COLOR_BTNFACE);
}

void CSimulationPageBase::OnSliderCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  CWnd* slider = GetDlgItem(static_cast<int>(header->idFrom));
  if (!slider) return;
  CDC* dc = CDC::FromHandle(draw->hdc);
  // The control is drawn in stages: the background is filled here, and asking for item
  // notifications brings the channel and the thumb in later calls. Other items keep their default
  // drawing.
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    dc->FillSolidRect(&draw->rc, ParentBackgroundColour(draw->hdc));
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->dwDrawStage != CDDS_ITEMPREPAINT) return;
  const bool enabled = slider->IsWindowEnabled();
  // Holding the capture counts as hot, so a thumb dragged outside the control stays blue even
  // after the stored id was cleared.
  const bool hot =
      (m_hotSliderId != 0 && m_hotSliderId == static_cast<int>(header->idFrom)) || ::GetCapture() == slider->m_hWnd;
  const COLORREF part = !enabled ? kDisabledGrey : (hot ? kHotBlue : kPartGrey);
  const RECT& rc = draw->rc;
  if (draw->dwItemSpec == TBCD_CHANNEL) {
    const int middle = (rc.top + rc.bottom) / 2;
    dc->FillSolidRect(rc.left, middle - 1, rc.right - rc.left, 2, kChannelGrey);
    RECT thumb{};
    if (enabled && hot && slider->SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb)) >= 0 &&
        thumb.right > thumb.left) {
      // The blue part ends at the thumb's centre: a thumb from 40 to 52 gives 46, capped at the
      // channel's right end.
      const int reach = std::min(static_cast<int>(rc.right), static_cast<int>((thumb.left + thumb.right) / 2));
      if (reach > rc.left) dc->FillSolidRect(rc.left, middle - 1, reach - rc.left, 2, kHotBlue);
    }
    *result = CDRF_SKIPDEFAULT;
  } else if (draw->dwItemSpec == TBCD_THUMB) {
    DrawFlatTrackbarThumb(draw->hdc, rc, part);
    *result = CDRF_SKIPDEFAULT;
  }
}
