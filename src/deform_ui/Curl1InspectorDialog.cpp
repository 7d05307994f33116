/*
 * Shows one curl controller's stored parameters in edit boxes, trackbars and checks, and writes
 * the user's changes back to that controller. ReloadFromController fills the controls from the
 * stored parameters; a user event leads to ApplyToController, which merges the changed fields into
 * a fresh read, stores the result, re-applies the curl and reloads. m_loading is set while the
 * page itself writes to the controls, and the input handlers ignore what arrives then. During a
 * slider drag only the preview is updated, and the full apply and the reload wait for the event
 * that ends the drag. The refresh timer repeats the reload while no slider is dragged and no edit
 * box has the focus.
 */
#include "deform_ui/Curl1InspectorDialog.h"

#include <algorithm>

#include "animation/AnimationManager.h"
#include "common/Localization.h"
#include "deform/CurlStorage.h"
#include "deform_commands/CurlKeying.h"
#include "evaluation/CurlBindings.h"
#include "rhinoSdk.h"
#include "widgets/InspectorPageHost.h"
#include "widgets/ThemePalette.h"
#include "common/TimelinePanelService.h"

namespace {

using namespace curl1page;

// The three slider rows: trackbar, edit box.
struct SliderRow {
  int slider;
  int edit;
};
// The order inner, outer, length is a contract: the index is also the slot in m_reloadedText and
// m_sliderWrote, and several methods use the literal slots 0, 1 and 2.
constexpr SliderRow kSliderRows[3] = {{CCurl1InspectorDialog::kInnerSlider, CCurl1InspectorDialog::kInnerEdit},
                                      {CCurl1InspectorDialog::kOuterSlider, CCurl1InspectorDialog::kOuterEdit},
                                      {CCurl1InspectorDialog::kLengthSlider, CCurl1InspectorDialog::kLengthEdit}};

// Gives the row index of a trackbar, or -1 for another id; OnHScroll uses the -1 to ignore scroll
// messages that are not from these rows.
int SlotOfSlider(int id) {
  for (int i = 0; i < 3; ++i)
    if (kSliderRows[i].slider == id) return i;
  return -1;
}

// The radius trackbars start at 1..10000 (page 10), the length at 0..100000 (page 100).
constexpr SliderRange kInitialRadiusRange{1, 10000};
constexpr SliderRange kInitialLengthRange{0, 100000};
constexpr int kRadiusPageSize = 10;
constexpr int kLengthPageSize = 100;
// An unbound page shows the ranges of radii of 0.01 and no length.
constexpr double kUnboundRadius = 0.01;

// Reads into a buffer with one extra place for the terminating null, then cuts it to the number of
// characters really copied. A window without text gives an empty string.
std::wstring WindowText(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
  const int copied = ::GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(0, copied)));
  return text;
}

CRhinoDoc* ActiveDocument() { return RhinoApp().ActiveDoc(); }

}  // namespace

IMPLEMENT_DYNAMIC(CCurl1InspectorDialog, CInspectorPageStandIn)

BEGIN_MESSAGE_MAP(CCurl1InspectorDialog, CInspectorPageStandIn)
ON_BN_CLICKED(CCurl1InspectorDialog::kApplyButton, &CCurl1InspectorDialog::OnApplyClicked)
ON_BN_CLICKED(CCurl1InspectorDialog::kAddKeyButton, &CCurl1InspectorDialog::OnAddKeyClicked)
ON_BN_CLICKED(CCurl1InspectorDialog::kRollingCheck, &CCurl1InspectorDialog::OnApplyClicked)
ON_BN_CLICKED(CCurl1InspectorDialog::kReverseCheck, &CCurl1InspectorDialog::OnApplyClicked)
ON_CONTROL_RANGE(EN_KILLFOCUS, CCurl1InspectorDialog::kInnerEdit, CCurl1InspectorDialog::kLengthEdit,
                 &CCurl1InspectorDialog::OnEditKillFocus)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_DRAWITEM()
ON_NOTIFY_RANGE(NM_CUSTOMDRAW, CCurl1InspectorDialog::kInnerSlider, CCurl1InspectorDialog::kLengthSlider,
                &CCurl1InspectorDialog::OnSliderCustomDraw)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Edits on the field colour, everything else on the background, all in the
// theme's text colour; the colours follow the theme at each message, as the
// page repaints on its refresh timer.
constexpr ControlColourRule kCurl1Background{ControlColourRule::kBackground, ControlColourRule::kBackground, 0, true};
const ControlColourRules kCurl1Colours = {{
    kCurl1Background,
    {ControlColourRule::kField, ControlColourRule::kField, 0, true},
    kCurl1Background,
    kCurl1Background,
    kCurl1Background,
    kCurl1Background,
    kCurl1Background,
}};
const PageThemeStyle kCurl1PageStyle{false, &kCurl1Colours, false, true, false, 0};

}  // namespace

CCurl1InspectorDialog::CCurl1InspectorDialog(CWnd* parent) : CInspectorPageStandIn(IDD, parent, kCurl1PageStyle) {}

CCurl1InspectorDialog::~CCurl1InspectorDialog() { m_layoutChildren.clear(); }

// ---- host interface ----

void CCurl1InspectorDialog::SetTarget(AnimationManager* manager, const ON_UUID& clipId) {
  // The base binds first, because ControllerId() answers nil unless the binding is current, and
  // the reload at the end goes through it.
  CInspectorPageStandIn::SetTarget(manager, clipId);
  // Cleared before the lookup, so a null manager, a nil or unknown clip, or a clip without members
  // leaves no earlier controller bound and the reload empties the page.
  m_controllerId = ON_nil_uuid;
  if (manager && !ON_UuidIsNil(clipId))
    if (const AnimationClip* clip = manager->FindClip(clipId); clip && !clip->members.empty())
      m_controllerId = clip->members.front();
  ReloadFromController();
}

void CCurl1InspectorDialog::ClearTarget() {
  CInspectorPageStandIn::ClearTarget();
  // With a nil id LiveController finds nothing, so the reload below takes its empty branch.
  m_controllerId = ON_nil_uuid;
  ReloadFromController();
}

void CCurl1InspectorDialog::ApplyLocalizedTexts() {
  // The qualified call is needed: this class's own ApplyLanguage calls this method, so an
  // unqualified one would recurse without end.
  CInspectorPageStandIn::ApplyLanguage();
  if (!::IsWindow(m_hWnd)) return;
  struct Label {
    const wchar_t* english;
    const char* key;
  };
  static const Label kLabels[] = {{L"Object", "ui.common.object"},
                                  {L"Inner radius", "ui.curl1.label.inner_radius"},
                                  {L"Outer radius", "ui.curl1.label.outer_radius"},
                                  {L"Length", "ui.curl1.label.length"}};
  // The statics without an id are found by their English text; one already
  // translated no longer matches and keeps its text.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Statics without an id carry the 16-bit id 0xFFFF, which can be read back either as that or
    // sign-extended as -1; both are accepted.
    if (::GetDlgCtrlID(child) != -1 && ::GetDlgCtrlID(child) != 0xFFFF) continue;
    ON_wString text(WindowText(child).c_str());
    // Trimmed and compared without regard to case, so spacing around a template label or its
    // capitals do not prevent the match.
    text.TrimLeftAndRight();
    for (const Label& label : kLabels)
      if (text.EqualOrdinal(label.english, true)) ::SetWindowTextW(child, Tr(label.key, label.english).Array());
  }
  struct Control {
    int id;
    const char* key;
    const wchar_t* english;
    bool show;
  };
  static const Control kControls[] = {
      {kStraightTailCheck, "ui.curl1.straight_tail", L"Straight tail", false},
      {kReverseCheck, "ui.curl1.reverse", L"Reverse curl", true},
      {kRollingCheck, "ui.curl1.rolling_mode", L"Fixed object (default)", false},
      {kAddKeyButton, "ui.curl1.add_key", L"Add keyframe", true},
      {kApplyButton, "ui.common.apply", L"Apply", false},
      {IDCANCEL, "ui.common.close", L"Close", false},
  };
  for (const Control& control : kControls) {
    const HWND hwnd = ::GetDlgItem(m_hWnd, control.id);
    if (!hwnd) continue;
    ::SetWindowTextW(hwnd, Tr(control.key, control.english).Array());
    // A false flag hides nothing, it only leaves the visibility alone. Apply, Close and the
    // straight-tail check stay hidden because OnInitDialog hid them before.
    if (control.show) ::ShowWindow(hwnd, SW_SHOW);
  }
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Laid out after the loop, as a control that was just shown now counts towards the height of the
  // page.
  LayoutControls(client.right, client.bottom);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- initialization ----

BOOL CCurl1InspectorDialog::OnInitDialog() {
  CInspectorPageStandIn::OnInitDialog();
  // The page gets a vertical scroll bar that starts hidden; LayoutControls settles its state later
  // through ShowVerticalScroll.
  ModifyStyle(0, WS_VSCROLL);
  ::ShowScrollBar(m_hWnd, SB_VERT, FALSE);
  MakeChildWindow(*this);
  for (int id : {static_cast<int>(kApplyButton), static_cast<int>(IDCANCEL)})
    if (const HWND hwnd = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(hwnd, SW_HIDE);
  InitSliders();
  ReloadFromController();
  // The straight-tail check is kept set and out of sight. ApplyToController does not read it, so
  // it has no part in what is stored.
  if (const HWND tail = ::GetDlgItem(m_hWnd, kStraightTailCheck)) {
    ::SendMessageW(tail, BM_SETCHECK, BST_CHECKED, 0);
    ::ShowWindow(tail, SW_HIDE);
  }
  ApplyLocalizedTexts();
  CaptureLayout();
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  LayoutControls(client.right, client.bottom);
  // Remembers the mode the page starts with, so the first FollowTheme does not repaint for a
  // change that never happened.
  m_paintedThemeMode = GetThemeMode();
  // Does nothing while the page is still invisible; OnShowWindow then starts the timer.
  StartRefreshTimer();
  return TRUE;
}

// Sets up the trackbars before the first reload, which replaces these ranges by those of the bound
// controller or of the unbound page. A trackbar missing from the template is skipped.
void CCurl1InspectorDialog::InitSliders() {
  for (const SliderRow& row : kSliderRows) {
    const HWND slider = ::GetDlgItem(m_hWnd, row.slider);
    if (!slider) continue;
    InstallSliderHover(slider, this);
    const bool length = row.slider == kLengthSlider;
    const SliderRange range = length ? kInitialLengthRange : kInitialRadiusRange;
    ::SendMessageW(slider, TBM_SETRANGEMIN, FALSE, range.min);
    ::SendMessageW(slider, TBM_SETRANGEMAX, FALSE, range.max);
    ::SendMessageW(slider, TBM_SETPAGESIZE, 0, length ? kLengthPageSize : kRadiusPageSize);
  }
}

// ---- reload ----

const CRhinoObject* CCurl1InspectorDialog::LiveController() const {
  CRhinoDoc* doc = ActiveDocument();
  // ControllerId() is nil both when nothing is bound and when the binding is no longer current, so
  // one test covers both.
  if (!doc || ON_UuidIsNil(ControllerId())) return nullptr;
  const CRhinoObject* object = doc->LookupObject(ControllerId());
  // Finding the id is not enough: an object that is deleted, or that is not a curl controller,
  // counts as no controller at all.
  return object && !object->IsDeleted() && IsCurlController(object) ? object : nullptr;
}

void CCurl1InspectorDialog::ReloadFromController() {
  if (!::IsWindow(m_hWnd)) return;
  // Held until the end of the reload, so that a handler run by the writes below does not apply
  // half-loaded fields to the controller.
  m_loading = true;
  ON_wString label;
  CurlParams params;
  bool read = false;
  if (const CRhinoObject* controller = LiveController()) {
    label = ControllerLabel(controller->Attributes().m_name, Tr("obj.curl1.controller_name", L"Curl"),
                            controller->ShortDescription(false));
    read = ReadCurlParamsFromObject(controller, params);
  }
  // Written on both paths: a live controller whose parameters cannot be read still shows its name
  // above empty fields, and without a controller the label becomes empty.
  SetTextIfChanged(kNameLabel, label);
  if (read) {
    const double values[3] = {params.InnerRadius, params.OuterRadius, params.Length};
    for (int i = 0; i < 3; ++i) {
      // The formatted text is remembered because ChangedEditNumber compares the box with it to
      // tell an untouched box from an edited one. Clearing the slider flag makes that comparison
      // count again.
      m_reloadedText[i] = FormatValue(values[i]);
      m_sliderWrote[i] = false;
      SetTextIfChanged(kSliderRows[i].edit, m_reloadedText[i]);
    }
    if (const HWND tail = ::GetDlgItem(m_hWnd, kStraightTailCheck)) {
      SetCheckIfChanged(kStraightTailCheck, true);
      if (::IsWindowVisible(tail)) ::ShowWindow(tail, SW_HIDE);
    }
    SetCheckIfChanged(kRollingCheck, params.Rolling);
    SetCheckIfChanged(kReverseCheck, params.Reverse);
    // The ranges go first: UpdateSliderPositions reads them back from the trackbars to place the
    // thumbs, so old ranges would give wrong positions. The length trackbar takes its range from
    // DomainLength but its position from Length.
    UpdateSliderRanges(params.InnerRadius, params.OuterRadius, params.DomainLength);
    UpdateSliderPositions(params.InnerRadius, params.OuterRadius, params.Length);
  } else {
    // Nothing to show: no number of a controller that is gone, or of
    // another document's, stays in the fields.
    for (int i = 0; i < 3; ++i) {
      m_reloadedText[i].Empty();
      m_sliderWrote[i] = false;
      SetTextIfChanged(kSliderRows[i].edit, m_reloadedText[i]);
    }
    UpdateSliderRanges(kUnboundRadius, kUnboundRadius, 0.0);
    UpdateSliderPositions(kUnboundRadius, kUnboundRadius, 0.0);
  }
  m_loading = false;
}

void CCurl1InspectorDialog::UpdateSliderRanges(double innerRadius, double outerRadius, double domainLength) {
  const SliderRanges ranges = RangesFor(innerRadius, outerRadius, domainLength);
  for (const SliderRow& row : kSliderRows) {
    const HWND slider = ::GetDlgItem(m_hWnd, row.slider);
    if (!slider) continue;
    // Both radius trackbars share one range, which is what lets OnSliderChanged carry a position
    // from the inner one over to the outer one.
    const SliderRange& range = row.slider == kLengthSlider ? ranges.length : ranges.radius;
    // Asked before written, since the refresh timer comes here many times a second and each write
    // would redraw the trackbar.
    if (::SendMessageW(slider, TBM_GETRANGEMIN, 0, 0) != range.min)
      ::SendMessageW(slider, TBM_SETRANGEMIN, TRUE, range.min);
    if (::SendMessageW(slider, TBM_GETRANGEMAX, 0, 0) != range.max)
      ::SendMessageW(slider, TBM_SETRANGEMAX, TRUE, range.max);
  }
}

void CCurl1InspectorDialog::UpdateSliderPositions(double innerRadius, double outerRadius, double length) {
  // A negative length is placed as 0.
  const double values[3] = {innerRadius, outerRadius, std::max(0.0, length)};
  for (int i = 0; i < 3; ++i) {
    const HWND slider = ::GetDlgItem(m_hWnd, kSliderRows[i].slider);
    if (!slider) continue;
    const SliderRange range{static_cast<int>(::SendMessageW(slider, TBM_GETRANGEMIN, 0, 0)),
                            static_cast<int>(::SendMessageW(slider, TBM_GETRANGEMAX, 0, 0))};
    const int position = PositionFor(values[i], range);
    // Whole positions are compared, so a change of the stored value too small to move the thumb by
    // one step writes nothing.
    if (::SendMessageW(slider, TBM_GETPOS, 0, 0) != position) ::SendMessageW(slider, TBM_SETPOS, TRUE, position);
  }
}

void CCurl1InspectorDialog::SetTextIfChanged(int id, const ON_wString& text) {
  const HWND hwnd = ::GetDlgItem(m_hWnd, id);
  if (hwnd && WindowText(hwnd) != text.Array()) ::SetWindowTextW(hwnd, text.Array());
}

void CCurl1InspectorDialog::SetCheckIfChanged(int id, bool checked) {
  const HWND hwnd = ::GetDlgItem(m_hWnd, id);
  const WPARAM state = checked ? BST_CHECKED : BST_UNCHECKED;
  // BM_SETCHECK sends no BN_CLICKED, so writing a check here does not start an apply.
  if (hwnd && static_cast<WPARAM>(::SendMessageW(hwnd, BM_GETCHECK, 0, 0)) != state)
    ::SendMessageW(hwnd, BM_SETCHECK, state, 0);
}

// ---- apply ----

std::optional<double> CCurl1InspectorDialog::ChangedEditNumber(int slot) const {
  // The result is empty for a missing box, for an untouched one and for text that is not a number.
  // In each case AppliedParams gets no number for that slot.
  const HWND edit = ::GetDlgItem(m_hWnd, kSliderRows[slot].edit);
  if (!edit) return std::nullopt;
  // The slider flag overrides the comparison below: a drag that ends on the very text the reload
  // wrote still returns its number.
  const std::wstring text = WindowText(edit);
  // A box that still shows what the reload wrote keeps the stored value, unrounded.
  if (!m_sliderWrote[slot] && text == m_reloadedText[slot].Array()) return std::nullopt;
  double value = 0;
  if (!ReadNumber(text.c_str(), value)) return std::nullopt;
  return value;
}

bool CCurl1InspectorDialog::ApplyToController() {
  CRhinoDoc* doc = ActiveDocument();
  const CRhinoObject* controller = LiveController();
  if (!Manager() || !doc || !controller) return false;
  // Starts from a fresh read, not from what the page last loaded, so that changes made elsewhere
  // since then are in the base the input is merged into.
  CurlParams stored;
  if (!ReadCurlParamsFromObject(controller, stored)) return false;
  PageInput input;
  input.innerRadius = ChangedEditNumber(0);
  input.outerRadius = ChangedEditNumber(1);
  input.length = ChangedEditNumber(2);
  if (const HWND rolling = ::GetDlgItem(m_hWnd, kRollingCheck))
    input.rolling = ::SendMessageW(rolling, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (const HWND reverse = ::GetDlgItem(m_hWnd, kReverseCheck))
    input.reverse = ::SendMessageW(reverse, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const CurlParams applied = AppliedParams(stored, input);
  // After the write only the id is used, not the controller pointer from above: Rhino can replace
  // an object when it is modified, which would leave that pointer stale.
  if (!WriteCurlParams(*doc, ControllerId(), applied)) return false;
  // A trackbar holding the mouse means a drag is going on. Only the curl edit is updated then, and
  // the reload is left out because it could change ranges and thumb under the mouse.
  if (SliderHasCapture()) {
    UpdateCurlEdit(*Manager(), *doc, ControllerId());
    doc->Redraw();
    return true;
  }
  ApplyCurlController(*Manager(), *doc, ControllerId());
  doc->Redraw();
  // Shows what was really stored. A box with unreadable text gets its stored number back here, and
  // the slider flags are cleared.
  ReloadFromController();
  return true;
}

bool CCurl1InspectorDialog::AddKeyframe() {
  CRhinoDoc* doc = ActiveDocument();
  const CRhinoObject* controller = LiveController();
  if (!Manager() || !doc || !controller) return false;
  // The key takes the stored parameters, not the boxes. A number still being typed gets in as
  // well, because clicking the button takes the focus from its box and OnEditKillFocus stores it
  // first.
  CurlParams stored;
  if (!ReadCurlParamsFromObject(controller, stored)) return false;
  if (!AddCurlKeyframe(*Manager(), ControllerId(), stored, Manager()->GetCurrentTime())) return false;
  // The timeline is opened and refreshed only after the key was added; a failed call leaves it as
  // it was.
  TimelinePanel().OpenTimelineTab();
  TimelinePanel().RefreshTimeline();
  doc->Redraw();
  // AddCurlKeyframe is not given the document, so the page marks it as modified itself.
  doc->SetModifiedFlag();
  return true;
}

// ---- events ----

void CCurl1InspectorDialog::OnApplyClicked() {
  // The message map sends clicks on the rolling and reverse checks here too, so a toggle is stored
  // at once.
  if (!m_loading) ApplyToController();
}

void CCurl1InspectorDialog::OnAddKeyClicked() {
  if (!m_loading) AddKeyframe();
}

void CCurl1InspectorDialog::OnEditKillFocus(UINT) {
  // Leaving any of the three boxes commits all the fields, not just the one that lost the focus.
  if (!m_loading) ApplyToController();
}

BOOL CCurl1InspectorDialog::PreTranslateMessage(MSG* msg) {
  // Enter is taken before the dialog handles it, so the value is applied while the box keeps the
  // focus and the page stays open.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && EditHasFocus()) {
    if (!m_loading) ApplyToController();
    return TRUE;
  }
  // Escape closes the inspector from anywhere on the page. Not through the
  // virtual OnCancel: a dock bar's wrapper of its contents swallows that one.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    CloseOnEscape();
    return TRUE;
  }
  return CInspectorPageStandIn::PreTranslateMessage(msg);
}

void CCurl1InspectorDialog::OnCancel() { CloseOnEscape(); }

void CCurl1InspectorDialog::CloseOnEscape() {
  // Stopped first, while the window handle and the timer flag can still be used.
  StopRefreshTimer();
  // Closing the inspector may destroy this page: nothing of it is touched afterwards.
  PageHost().CloseInspector();
}

bool CCurl1InspectorDialog::SliderHasCapture() const {
  // A trackbar captures the mouse while its thumb is dragged, so the capture tells a drag from
  // keyboard steps. ApplyToController picks its path by this, and RefreshTick pauses on it.
  const HWND capture = ::GetCapture();
  if (!capture) return false;
  for (const SliderRow& row : kSliderRows)
    if (capture == ::GetDlgItem(m_hWnd, row.slider)) return true;
  return false;
}

bool CCurl1InspectorDialog::EditHasFocus() const {
  // While the user types, the stored value is behind the box; RefreshTick asks this so that a
  // reload does not overwrite the typing.
  const HWND focus = ::GetFocus();
  if (!focus) return false;
  for (const SliderRow& row : kSliderRows)
    if (focus == ::GetDlgItem(m_hWnd, row.edit)) return true;
  return false;
}

void CCurl1InspectorDialog::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  CInspectorPageStandIn::OnHScroll(code, pos, bar);
  // The sender is null when the message comes from the window's own scroll bar; id 0 then matches
  // no row and the message ends here.
  const HWND slider = bar ? bar->m_hWnd : nullptr;
  const int id = slider ? ::GetDlgCtrlID(slider) : 0;
  if (SlotOfSlider(id) < 0 || m_loading) return;
  OnSliderChanged(id, static_cast<int>(code));
}

void CCurl1InspectorDialog::OnSliderChanged(int sliderId, int code) {
  const int slot = SlotOfSlider(sliderId);
  const HWND slider = ::GetDlgItem(m_hWnd, sliderId);
  // The position is asked from the trackbar because the message carries it only for thumb codes,
  // not for arrow keys, paging or the end of tracking.
  const int position = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
  const double value = ValueAt(position);
  m_loading = true;
  SetTextIfChanged(kSliderRows[slot].edit, FormatValue(value));
  // Marks the box as changed even if its text equals the reloaded one, so the apply takes this
  // value.
  m_sliderWrote[slot] = true;
  // The radii stay ordered on the page: the outer row follows the inner one.
  const HWND outerSlider = ::GetDlgItem(m_hWnd, kOuterSlider);
  if (sliderId == kInnerSlider || sliderId == kOuterSlider) {
    const HWND innerEdit = ::GetDlgItem(m_hWnd, kInnerEdit);
    const HWND outerEdit = ::GetDlgItem(m_hWnd, kOuterEdit);
    double inner = 0, outer = 0;
    // Only the outer radius gives way. With the outer box at 2, dragging the inner slider to 3
    // makes the outer box 3; with the inner box at 2, dragging the outer slider to 1.5 puts the
    // outer box back to 2. Equal radii, or an unreadable other box, move nothing.
    bool moveOuter = false;
    int outerPosition = 0;
    if (sliderId == kInnerSlider && outerEdit && ReadNumber(WindowText(outerEdit).c_str(), outer) && value > outer) {
      inner = value;
      moveOuter = true;
      outerPosition = position;
    } else if (sliderId == kOuterSlider && innerEdit && ReadNumber(WindowText(innerEdit).c_str(), inner) &&
               inner > value) {
      moveOuter = true;
      // The upper limit is left open here; the clamp to the outer trackbar's own range follows
      // when the thumb is set.
      outerPosition = PositionFor(inner, SliderRange{0, INT32_MAX});
    }
    if (moveOuter) {
      SetTextIfChanged(kOuterEdit, FormatValue(inner));
      // Slot 1 is the outer radius. It counts as slider-written as well, so the apply stores both
      // radii of the pair.
      m_sliderWrote[1] = true;
      if (outerSlider) {
        const SliderRange range{static_cast<int>(::SendMessageW(outerSlider, TBM_GETRANGEMIN, 0, 0)),
                                static_cast<int>(::SendMessageW(outerSlider, TBM_GETRANGEMAX, 0, 0))};
        ::SendMessageW(outerSlider, TBM_SETPOS, TRUE, std::clamp(outerPosition, range.min, range.max));
      }
    }
  }
  m_loading = false;
  const unsigned now = ::GetTickCount();
  // Box and thumb are already updated when an event is turned away here, so the page can be ahead
  // of the stored value until the next event that applies. The tick moves only with events that
  // were let through.
  if (!SliderEventApplies(code, now, m_lastLiveApplyTick)) return;
  m_lastLiveApplyTick = now;
  ApplyToController();
  CRhinoDoc* doc = ActiveDocument();
  // Ends the curl edit and then applies in full, because the call above has only updated the
  // preview if the trackbar still had the mouse. SliderEventApplies must let the ending codes
  // through, or this block is not reached.
  if (SliderEventEnds(code) && Manager() && doc) {
    Manager()->EndCurlEdit();
    ApplyCurlController(*Manager(), *doc, ControllerId());
    doc->Redraw();
    ReloadFromController();
  }
}

// ---- refresh ----

void CCurl1InspectorDialog::RefreshTick() {
  // The theme is followed on every tick, even when a drag or typing holds back the reload.
  FollowTheme();
  if (m_loading || SliderHasCapture() || EditHasFocus()) return;
  ReloadFromController();
}

void CCurl1InspectorDialog::OnTimer(UINT_PTR id) {
  if (id == kRefreshTimerId) {
    RefreshTick();
    return;
  }
  CInspectorPageStandIn::OnTimer(id);
}

void CCurl1InspectorDialog::StartRefreshTimer() {
  // Refuses a second start, and a start while invisible. OnShowWindow sets the timer directly
  // because the window is not yet visible during that message.
  if (!::IsWindow(m_hWnd) || !::IsWindowVisible(m_hWnd) || m_refreshTimer) return;
  m_refreshTimer = ::SetTimer(m_hWnd, kRefreshTimerId, kRefreshTimerMs, nullptr) != 0;
}

void CCurl1InspectorDialog::StopRefreshTimer() {
  if (!m_refreshTimer) return;
  // The flag is cleared even when the window is already gone, so that it does not block a later
  // start.
  if (::IsWindow(m_hWnd)) ::KillTimer(m_hWnd, kRefreshTimerId);
  m_refreshTimer = false;
}

void CCurl1InspectorDialog::OnShowWindow(BOOL show, UINT status) {
  CInspectorPageStandIn::OnShowWindow(show, status);
  if (show) {
    // Shown: the timer needs the window visible, which it is once this message returns.
    if (!m_refreshTimer && ::IsWindow(m_hWnd))
      m_refreshTimer = ::SetTimer(m_hWnd, kRefreshTimerId, kRefreshTimerMs, nullptr) != 0;
  } else {
    StopRefreshTimer();
  }
}

void CCurl1InspectorDialog::OnDestroy() {
  // Stopped while the window still exists, before the base handles its destruction.
  StopRefreshTimer();
  CInspectorPageStandIn::OnDestroy();
}
