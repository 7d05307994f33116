/*
 * Shows the gravity parameters of the bound clip's track and bakes the clip again when the user
 * commits a change. Reload fills the controls from the track; Apply goes the other way, laying the
 * edit fields over the stored parameters, sanitising them, re-baking and reloading. Apply reads
 * the edits and not the sliders, so a slider writes its edit first and bakes when the gesture
 * ends. While m_updating is set, Apply and the slider handler return early. The mouse hook on the
 * sliders and their custom drawing share one hot slider id.
 */
#include "simulation/ui/GravitySimInspectorDialog.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "simulation/GravityRebake.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "widgets/InspectorPageHost.h"

namespace {

constexpr int kMargin = 12;
constexpr int kButtonGap = 8;
constexpr int kLabelReach = 6;  // pixels between a label and the point it is found by
// Trackbar positions are whole numbers, so a position is the value times 100: 9.81 sits at 981 and
// one step is 0.01.
constexpr double kSliderScale = 100.0;
constexpr double kMinimumClipSeconds = 0.1;

// Ties a trackbar to the edit that shows its value. maxPosition and pageSize are in slider steps,
// so 20000 means 200 m/s^2 and a page of 50 means 0.5.
struct SliderRow {
  int slider, edit, maxPosition, pageSize;
};
// SetSliderPositions indexes these rows, so their order must stay gravity, friction, restitution.
// The maxima match the ranges of SanitizeGravitySimParams: 200, 5 and 5.
const SliderRow kSliderRows[] = {
    {CGravitySimInspectorDialog::kGravitySlider, CGravitySimInspectorDialog::kGravityEdit, 20000, 50},
    {CGravitySimInspectorDialog::kFrictionSlider, CGravitySimInspectorDialog::kFrictionEdit, 500, 10},
    {CGravitySimInspectorDialog::kRestitutionSlider, CGravitySimInspectorDialog::kRestitutionEdit, 500, 10},
};

const SliderRow* SliderRowOf(int sliderId) {
  for (const SliderRow& row : kSliderRows)
    if (row.slider == sliderId) return &row;
  return nullptr;
}

// The unnamed labels, by their template place (dialog units).
struct LabelText {
  // Must follow the dialog template: a label moved there by more than the reach is no longer found
  // and keeps its template text.
  int x, y;
  const char* key;
  const wchar_t* english;
};
const LabelText kLabels[] = {
    {12, 12, "ui.gravity.object", L"Object"},
    {12, 32, "ui.gravity.gravity_ms2", L"Gravity (m/s^2)"},
    {12, 66, "ui.gravity.friction", L"Friction"},
    {12, 100, "ui.gravity.restitution", L"Restitution"},
    {148, 130, "ui.gravity.tip.duration", L"Tip: duration is controlled by the clip length on the timeline"},
};

const COLORREF kHotBlue = RGB(0, 120, 215);
const COLORREF kPartGrey = RGB(120, 120, 120);
const COLORREF kDisabledGrey = RGB(200, 200, 200);
const COLORREF kChannelGrey = RGB(190, 190, 190);

// Six significant digits, so a third shows as 0.333333. Apply reads this text back, so what is
// shown is what gets baked.
ON_wString FormatValue(double value) { return ON_wString::FormatToString(L"%.6g", value); }

// The field's number: its trimmed text, when wcstod takes at least one character of it.
bool ParseEditDouble(const CWnd& page, int id, double& value) {
  CString text;
  page.GetDlgItemText(id, text);
  ON_wString trimmed(text.GetString());
  trimmed.TrimLeftAndRight();
  if (trimmed.IsEmpty()) return false;
  wchar_t* end = nullptr;
  // Parsing stops at the first character that does not fit: "9.8 m" gives 9.8, while "abc" leaves
  // end at the start and fails with value untouched.
  const double parsed = std::wcstod(trimmed.Array(), &end);
  if (end == trimmed.Array()) return false;
  value = parsed;
  return true;
}

// The first static child without an id whose top-left corner lies within a
// few pixels of the template point.
CWnd* FindStaticLabelNear(CDialog& page, int dialogX, int dialogY) {
  // MapDialogRect turns dialog units into pixels for the dialog's font, so the table holds for
  // other font sizes too.
  RECT place{dialogX, dialogY, dialogX, dialogY};
  page.MapDialogRect(&place);
  for (CWnd* child = page.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    // The id -1 of an unnamed control may read back as 0xFFFF, its 16-bit form, so both are
    // accepted.
    if (child->GetDlgCtrlID() != -1 && child->GetDlgCtrlID() != 0xFFFF) continue;
    wchar_t className[32] = {};
    ::GetClassNameW(child->m_hWnd, className, 32);
    if (::wcscasecmp(className, L"Static") != 0) continue;
    CRect rect;
    child->GetWindowRect(&rect);
    page.ScreenToClient(&rect);
    if (std::abs(rect.left - place.left) <= kLabelReach && std::abs(rect.top - place.top) <= kLabelReach) return child;
  }
  return nullptr;
}

// The page pointer arrives as the subclass data set in OnInitDialog. Each message is passed to
// DefSubclassProc exactly once, so the trackbar still works as usual.
LRESULT CALLBACK SliderHoverSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* page = reinterpret_cast<CGravitySimInspectorDialog*>(data);
  const int id = ::GetDlgCtrlID(hwnd);
  if (page && id != 0) {
    switch (message) {
      case WM_MOUSEMOVE: {
        // One request yields one WM_MOUSELEAVE at most, so it is renewed on every move; without it
        // the slider would stay hot after the cursor left.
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
        // The trackbar handles the release first, because it ends its mouse capture there and may
        // run a whole bake through TB_ENDTRACK. Only then is the cursor compared with the slider,
        // since a drag can end outside it.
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

// The edits commit when they lose focus, not on each keystroke, so a half-typed number is not
// baked.
BEGIN_MESSAGE_MAP(CGravitySimInspectorDialog, CInspectorPageStandIn)
ON_BN_CLICKED(CGravitySimInspectorDialog::kApplyButton, &CGravitySimInspectorDialog::OnCommitted)
ON_BN_CLICKED(CGravitySimInspectorDialog::kApplyToGroup, &CGravitySimInspectorDialog::OnApplyToGroupClicked)
ON_BN_CLICKED(CGravitySimInspectorDialog::kAffectedByGravity, &CGravitySimInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CGravitySimInspectorDialog::kGravityEdit, &CGravitySimInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CGravitySimInspectorDialog::kRestitutionEdit, &CGravitySimInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CGravitySimInspectorDialog::kFrictionEdit, &CGravitySimInspectorDialog::OnCommitted)
ON_NOTIFY(NM_CUSTOMDRAW, CGravitySimInspectorDialog::kGravitySlider, &CGravitySimInspectorDialog::OnSliderCustomDraw)
ON_NOTIFY(NM_CUSTOMDRAW, CGravitySimInspectorDialog::kFrictionSlider, &CGravitySimInspectorDialog::OnSliderCustomDraw)
ON_NOTIFY(NM_CUSTOMDRAW, CGravitySimInspectorDialog::kRestitutionSlider, &CGravitySimInspectorDialog::OnSliderCustomDraw)
ON_WM_HSCROLL()
ON_WM_SIZE()
END_MESSAGE_MAP()

CGravitySimInspectorDialog::CGravitySimInspectorDialog(CWnd* parent) : CInspectorPageStandIn(IDD, parent) {}

// ---- binding ----

void CGravitySimInspectorDialog::SetTarget(AnimationManager* manager, const ON_UUID& clipId) {
  // The base call comes first because Reload finds its track through Manager() and TargetId().
  CInspectorPageStandIn::SetTarget(manager, clipId);
  Reload();
}

void CGravitySimInspectorDialog::ClearTarget() {
  CInspectorPageStandIn::ClearTarget();
  Reload();
}

// Goes from the clip id to the clip, to its owner track, and accepts the track only if it holds a
// gravity simulation. The lookup is repeated on each call and no pointer is kept, so a clip that
// can no longer be found gives null.
AnimationTrack* CGravitySimInspectorDialog::BoundTrack() const {
  AnimationManager* manager = Manager();
  if (!manager || ON_UuidIsNil(TargetId())) return nullptr;
  const AnimationClip* clip = manager->FindClip(TargetId());
  if (!clip || ON_UuidIsNil(clip->ownerTrackId)) return nullptr;
  AnimationTrack* track = manager->GetTrackById(clip->ownerTrackId);
  return track && HasGravitySimulation(*track) ? track : nullptr;
}

// ---- the window ----

BOOL CGravitySimInspectorDialog::OnInitDialog() {
  CInspectorPageStandIn::OnInitDialog();
  if (GetStyle() & WS_POPUP) {
    // A window cannot be both popup and child, so the popup styles go as WS_CHILD comes in.
    // SWP_FRAMECHANGED makes Windows recompute the frame once the caption is gone.
    ModifyStyle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_CHILD, SWP_FRAMECHANGED);
    SetWindowText(L"");
  }
  for (const int hidden : {static_cast<int>(kApplyButton), static_cast<int>(IDCANCEL)})
    if (CWnd* button = GetDlgItem(hidden)) button->ShowWindow(SW_HIDE);
  for (const SliderRow& row : kSliderRows) {
    if (CWnd* slider = GetDlgItem(row.slider)) {
      // The ranges must be set before Reload: a trackbar starts with 0 to 100 and limits positions
      // to its range, so gravity at 981 would land on 100.
      slider->SendMessage(TBM_SETRANGEMIN, FALSE, 0);
      slider->SendMessage(TBM_SETRANGEMAX, TRUE, row.maxPosition);
      slider->SendMessage(TBM_SETPAGESIZE, 0, row.pageSize);
    }
  }
  ApplyLocalizedTexts();
  UINT_PTR subclassId = 1;
  for (const SliderRow& row : kSliderRows)
    if (CWnd* slider = GetDlgItem(row.slider))
      ::SetWindowSubclass(slider->m_hWnd, &SliderHoverSubclassProc, subclassId++, reinterpret_cast<DWORD_PTR>(this));
  Reload();
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  return TRUE;
}

// Bakes and leaves the page open, so a dialog's IDOK acts as a commit.
void CGravitySimInspectorDialog::OnOK() { Apply(); }

void CGravitySimInspectorDialog::OnCancel() { PageHost().CloseInspector(); }

void CGravitySimInspectorDialog::OnSize(UINT type, int cx, int cy) {
  CInspectorPageStandIn::OnSize(type, cx, cy);
  if (m_hWnd) LayoutControls(cx, cy);
}

// Only horizontal places and widths follow the window; tops and heights stay as they are. Each
// call starts from the controls' current rectangles, and the left edges of the name and sliders
// never move, so repeated calls do not drift.
void CGravitySimInspectorDialog::LayoutControls(int width, int height) {
  (void)height;
  auto place = [this](int id, CRect& rect) {
    CWnd* control = GetDlgItem(id);
    if (!control) return static_cast<CWnd*>(nullptr);
    control->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return control;
  };
  auto move = [](CWnd* control, int left, int top, int w, int h) {
    control->SetWindowPos(nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  CRect rect;
  if (CWnd* name = place(kObjectName, rect))
    move(name, rect.left, rect.top, std::max(0, width - kMargin - static_cast<int>(rect.left)), rect.Height());
  for (const SliderRow& row : kSliderRows) {
    CRect editRect;
    CWnd* edit = place(row.edit, editRect);
    if (!edit) continue;
    // Right-aligned: at width 300 an edit 50 wide starts at 238. The slider then stretches from
    // its own left edge to the edit's right edge, 288.
    const int left = std::max(0, width - kMargin - editRect.Width());
    move(edit, left, editRect.top, editRect.Width(), editRect.Height());
    CRect sliderRect;
    if (CWnd* slider = place(row.slider, sliderRect))
      move(slider, sliderRect.left, sliderRect.top, std::max(0, left + editRect.Width() - static_cast<int>(sliderRect.left)),
           sliderRect.Height());
  }
  CRect closeRect, applyRect;
  CWnd* close = place(IDCANCEL, closeRect);
  CWnd* apply = place(kApplyButton, applyRect);
  if (!close || !apply) return;
  // At width 300, a close button 60 wide starts at 228 and an apply button 70 wide at 150, leaving
  // the gap of 8 between them.
  const int closeLeft = std::max(0, width - closeRect.Width() - kMargin);
  move(close, closeLeft, closeRect.top, closeRect.Width(), closeRect.Height());
  move(apply, std::max(0, closeLeft - applyRect.Width() - kButtonGap), applyRect.top, applyRect.Width(), applyRect.Height());
}

void CGravitySimInspectorDialog::ApplyLocalizedTexts() {
  if (!m_hWnd) return;
  for (const LabelText& label : kLabels)
    if (CWnd* found = FindStaticLabelNear(*this, label.x, label.y)) found->SetWindowText(Tr(label.key, label.english).Array());
  SetDlgItemText(kApplyToGroup, Tr("ui.gravity.as_component", L"Apply to group").Array());
  SetDlgItemText(kAffectedByGravity, Tr("ui.gravity.affected_by_gravity", L"Affected by gravity").Array());
  RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- showing the clip ----

void CGravitySimInspectorDialog::SetSliderPositions(double gravity, double friction, double restitution) {
  const double values[] = {gravity, friction, restitution};
  for (size_t i = 0; i < 3; ++i) {
    // Rounded, not cut off: 0.29 * 100 comes out just below 29 in floating point and would
    // otherwise land on 28.
    const long position = std::lround(values[i] * kSliderScale);
    if (CWnd* slider = GetDlgItem(kSliderRows[i].slider))
      slider->SendMessage(TBM_SETPOS, TRUE, std::clamp(position, 0L, static_cast<long>(kSliderRows[i].maxPosition)));
  }
}

void CGravitySimInspectorDialog::Reload() {
  if (!m_hWnd) return;
  // Filling the controls can send notifications; the flag keeps them from starting a bake with
  // half-loaded values.
  ScopedReentryFlag updating(m_updating);
  ON_wString name = Tr("ui.none_bracketed", L"<None>");
  // These defaults are shown when no track is bound, and also for a GravitySim track without a
  // marker key, where the read leaves params untouched.
  GravitySimParams params;
  bool bound = false, hasGroup = false;
  if (AnimationTrack* track = BoundTrack()) {
    name = track->GetDisplayName(RhinoApp().ActiveDoc());
    double start = 0.0;
    ReadGravitySimParams(*track, params, start);
    hasGroup = !ReadGravitySimGroupId(*track).IsEmpty();
    bound = true;
  }
  SetDlgItemText(kObjectName, name.Array());
  SetDlgItemText(kGravityEdit, FormatValue(params.gravity).Array());
  SetDlgItemText(kFrictionEdit, FormatValue(params.friction).Array());
  SetDlgItemText(kRestitutionEdit, FormatValue(params.restitution).Array());
  SetSliderPositions(params.gravity, params.friction, params.restitution);
  // The track's group id sets the tick only when another clip is shown. Later reloads of the same
  // clip, such as the one after a bake, keep the user's choice.
  if (m_groupFlagClipId != TargetId()) {
    m_applyToGroup = hasGroup;
    m_groupFlagClipId = TargetId();
  }
  CheckDlgButton(kApplyToGroup, m_applyToGroup ? BST_CHECKED : BST_UNCHECKED);
  // The scale is shown as on or off, split at 0.5, and Apply writes back 1 or 0: a stored 0.7
  // shows as ticked and is baked as 1.
  CheckDlgButton(kAffectedByGravity, params.gravityScale > 0.5 ? BST_CHECKED : BST_UNCHECKED);
  for (const int id : {kGravityEdit, kRestitutionEdit, kFrictionEdit, kGravitySlider, kFrictionSlider, kRestitutionSlider,
                       kApplyToGroup, kAffectedByGravity, kApplyButton})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(bound);
}

// ---- baking again ----

bool CGravitySimInspectorDialog::Apply() {
  if (m_updating) return false;
  AnimationTrack* track = BoundTrack();
  if (!track) return false;
  GravitySimParams params;
  double startTime = 0.0;
  // The stored parameters are the base, so values without a control here, such as the velocities
  // and half extents, carry over into the new bake.
  ReadGravitySimParams(*track, params, startTime);
  const bool clipped = track->HasRotationClips();
  // The first rotation clip overrides the key's time and stored duration, so the bake follows the
  // clip's present place: a span from 2 to 5.5 starts at 2 and lasts 3.5 seconds.
  if (clipped) startTime = track->RotationClips().front().start;
  double value = 0.0;
  // A field that does not parse keeps the stored value.
  if (ParseEditDouble(*this, kGravityEdit, value)) params.gravity = value;
  if (ParseEditDouble(*this, kRestitutionEdit, value)) params.restitution = value;
  if (ParseEditDouble(*this, kFrictionEdit, value)) params.friction = value;
  params.gravityScale = IsDlgButtonChecked(kAffectedByGravity) == BST_CHECKED ? 1.0 : 0.0;
  if (clipped) {
    const RotationClip& span = track->RotationClips().front();
    params.duration = std::max(kMinimumClipSeconds, span.end - span.start);
  }
  // Must follow the edits, since the dampings and sub-steps are derived from the new friction,
  // gravity and restitution. A typed gravity of 300 becomes 200 here.
  params = SanitizeGravitySimParams(params);
  m_applyToGroup = IsDlgButtonChecked(kApplyToGroup) == BST_CHECKED;

  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // Manager() is not null here, because BoundTrack found a track through it.
  AnimationManager& manager = *Manager();
  bool baked = false;
  {
    // One Undo brings every re-baked track's old keys back.
    AnimationUndoScope undo(doc, &manager, Tr("undo.gravity.rebake", L"Gravity Simulation").Array(), TargetId());
    baked = RebakeGravityClip(manager, *track, startTime, params, m_applyToGroup);
    undo.Commit();
  }
  // After a failed bake the fields are not reloaded, so the typed values stay on show.
  if (!baked) return false;
  if (doc) doc->SetModifiedFlag(true);
  PageHost().RefreshTimeline();
  Reload();
  return true;
}

void CGravitySimInspectorDialog::OnCommitted() { Apply(); }

void CGravitySimInspectorDialog::OnApplyToGroupClicked() {
  // Only remembers the choice; nothing is baked until the next commit.
  m_applyToGroup = IsDlgButtonChecked(kApplyToGroup) == BST_CHECKED;
}

void CGravitySimInspectorDialog::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
  CInspectorPageStandIn::OnHScroll(code, position, bar);
  // The bar is null when the message comes from the window's own scroll bar and not from a
  // control.
  if (m_updating || !bar) return;
  const SliderRow* row = SliderRowOf(bar->GetDlgCtrlID());
  if (!row) return;
  const double value = static_cast<double>(bar->SendMessage(TBM_GETPOS)) / kSliderScale;
  // The edit must hold the new value before Apply runs. During a drag only this text changes, not
  // the track.
  SetDlgItemText(row->edit, FormatValue(value).Array());
  // A drag or a key step ends in TB_ENDTRACK: one bake per gesture.
  if (code == TB_ENDTRACK) Apply();
}

// ---- the trackbars' look ----

void CGravitySimInspectorDialog::SetHotSlider(int id) {
  // Mouse moves call this continually; without the early return each one would repaint the slider.
  if (id == m_hotSliderId) return;
  const int previous = m_hotSliderId;
  m_hotSliderId = id;
  for (const int changed : {previous, id})
    if (changed != 0)
      if (CWnd* slider = GetDlgItem(changed)) slider->Invalidate(TRUE);
}

// Asks the parent for its dialog brush, so the trackbar blends into the page. A missing or
// patterned brush has no single colour to use; then the DC's background colour serves, and last
// the system's button face. The brush still belongs to the parent and is not deleted here.
COLORREF CGravitySimInspectorDialog::ParentBackgroundColour(HDC dc) {
  if (CWnd* parent = GetParent()) {
    const auto brush = reinterpret_cast<HBRUSH>(
        parent->SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(parent->m_hWnd)));
    LOGBRUSH info{};
    if (brush && ::GetObjectW(brush, sizeof info, &info) == sizeof info && info.lbStyle == BS_SOLID) return info.lbColor;
  }
  const COLORREF background = ::GetBkColor(dc);
  if (background != CLR_INVALID) return background;
  return ::GetSysColor(COLOR_BTNFACE);
}

void CGravitySimInspectorDialog::OnSliderCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  CWnd* slider = GetDlgItem(static_cast<int>(header->idFrom));
  if (!slider) return;
  CDC* dc = CDC::FromHandle(draw->hdc);
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    // The background is filled first, then drawing per item is requested; without that answer the
    // channel and thumb stages below would not arrive.
    dc->FillSolidRect(&draw->rc, ParentBackgroundColour(draw->hdc));
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->dwDrawStage != CDDS_ITEMPREPAINT) return;
  const bool enabled = slider->IsWindowEnabled();
  // Capture counts as hot too, so a slider stays blue while it is dragged with the cursor outside
  // it.
  const bool hot = (m_hotSliderId != 0 && m_hotSliderId == static_cast<int>(header->idFrom)) ||
                   ::GetCapture() == slider->m_hWnd;
  const COLORREF part = !enabled ? kDisabledGrey : (hot ? kHotBlue : kPartGrey);
  const RECT& rc = draw->rc;
  if (draw->dwItemSpec == TBCD_CHANNEL) {
    const int middle = (rc.top + rc.bottom) / 2;
    dc->FillSolidRect(rc.left, middle - 1, rc.right - rc.left, 2, kChannelGrey);
    RECT thumb{};
    if (enabled && hot && slider->SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb)) >= 0 &&
        thumb.right > thumb.left) {
      // The blue part ends at the thumb's centre, at most at the channel's end: a channel from 8
      // and a thumb from 100 to 110 give 97 pixels.
      const int reach = std::min(static_cast<int>(rc.right), static_cast<int>((thumb.left + thumb.right) / 2));
      if (reach > rc.left) dc->FillSolidRect(rc.left, middle - 1, reach - rc.left, 2, kHotBlue);
    }
    *result = CDRF_SKIPDEFAULT;
  } else if (draw->dwItemSpec == TBCD_THUMB) {
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    // A thumb of 11 by 21 gives radius 4. Ellipse leaves out the right and bottom edges, hence the
    // + 1 below, which makes the circle 9 pixels wide.
    const int r = std::max(2, std::min(rc.right - rc.left, rc.bottom - rc.top) / 2 - 1);
    CPen pen(PS_SOLID, 1, part);
    CBrush brush(part);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->Ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
    // The old pen and brush go back before the local ones are destroyed, since GDI objects must
    // not be deleted while selected into a DC.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    *result = CDRF_SKIPDEFAULT;
  }
}
