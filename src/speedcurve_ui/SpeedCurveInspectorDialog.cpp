// The speed-curve page: binding to a clip, reload and apply, the key fields
// and the key and tangent commands.
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "audio/AudioDecode.h"
#include "common/Localization.h"
#include "common/NumberText.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "speedcurve/AiWorkerJobs.h"
#include "speedcurve_ui/SpeedCurveSplitters.h"
#include "widgets/InspectorPageHost.h"
#include "common/TimelinePanelService.h"

namespace {

// The page repaints its editor on this timer so the playhead follows the manager.
constexpr UINT_PTR kPlayheadTimerId = 1;
// 33 ms gives about 30 ticks a second (1000 / 33).
constexpr UINT kPlayheadTimerMs = 33;

// Controls the reload enables only while the page is bound.
constexpr int kBoundControls[] = {kScEnableCheck,
                                  kScEditor,
                                  kScTimeLabel,
                                  kScTimeField,
                                  kScValueLabel,
                                  kScValueField,
                                  3474,
                                  kScInSlopeField,
                                  3475,
                                  kScOutSlopeField,
                                  kScDefaultCurve,
                                  kScBreakHandles,
                                  kScAlignedHandles,
                                  kScSmoothHandles,
                                  kScLinearTangents,
                                  kScSmoothTangents,
                                  kScFitView,
                                  kScImportAudio,
                                  kScMuteAudio,
                                  kScExportAudio,
                                  kScTemplatesToggle,
                                  3482,
                                  3483,
                                  3484,
                                  kScTemplateList,
                                  kScApply};

}  // namespace

// The four key fields share one kill-focus handler, which rereads all of them whichever one lost
// the focus.
BEGIN_MESSAGE_MAP(CSpeedCurveInspectorDialog, CInspectorPageStandIn)
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_WM_VSCROLL()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(kScApply, &CSpeedCurveInspectorDialog::OnApply)
ON_BN_CLICKED(kScEnableCheck, &CSpeedCurveInspectorDialog::OnEnableSpeedCurve)
ON_BN_CLICKED(kScAddKey, &CSpeedCurveInspectorDialog::OnAddKey)
ON_BN_CLICKED(kScDeleteKey, &CSpeedCurveInspectorDialog::OnDeleteKey)
ON_BN_CLICKED(kScDefaultCurve, &CSpeedCurveInspectorDialog::OnDefaultCurve)
ON_BN_CLICKED(kScBreakHandles, &CSpeedCurveInspectorDialog::OnBreakHandles)
ON_BN_CLICKED(kScAlignedHandles, &CSpeedCurveInspectorDialog::OnAlignedHandles)
ON_BN_CLICKED(kScSmoothHandles, &CSpeedCurveInspectorDialog::OnSmoothHandles)
ON_BN_CLICKED(kScLinearTangents, &CSpeedCurveInspectorDialog::OnLinearTangents)
ON_BN_CLICKED(kScSmoothTangents, &CSpeedCurveInspectorDialog::OnSmoothTangents)
ON_BN_CLICKED(kScPointsToggle, &CSpeedCurveInspectorDialog::OnTogglePoints)
ON_BN_CLICKED(kScFitView, &CSpeedCurveInspectorDialog::OnFitView)
ON_BN_CLICKED(kScImportAudio, &CSpeedCurveInspectorDialog::OnImportAudio)
ON_BN_CLICKED(kScMuteAudio, &CSpeedCurveInspectorDialog::OnToggleMute)
ON_BN_CLICKED(kScExportAudio, &CSpeedCurveInspectorDialog::OnExportAudio)
ON_MESSAGE(kWaveformPeaksReadyMessage, &CSpeedCurveInspectorDialog::OnWaveformPeaksReady)
ON_BN_CLICKED(kScAiToggle, &CSpeedCurveInspectorDialog::OnToggleAiPanel)
ON_BN_CLICKED(kScAiGenerate, &CSpeedCurveInspectorDialog::OnAiGenerate)
ON_BN_CLICKED(kScAiSendChanges, &CSpeedCurveInspectorDialog::OnAiSendChanges)
ON_EN_CHANGE(kScAiPrompt, &CSpeedCurveInspectorDialog::OnAiPromptChanged)
ON_BN_CLICKED(kScAiCard1, &CSpeedCurveInspectorDialog::OnAiCard1)
ON_BN_CLICKED(kScAiCard2, &CSpeedCurveInspectorDialog::OnAiCard2)
ON_BN_CLICKED(kScAiCard3, &CSpeedCurveInspectorDialog::OnAiCard3)
ON_BN_CLICKED(kScAiHistoryToggle, &CSpeedCurveInspectorDialog::OnAiHistoryToggle)
ON_LBN_SELCHANGE(kScAiHistoryList, &CSpeedCurveInspectorDialog::OnAiHistorySelChange)
ON_MESSAGE(kAiResultMessage, &CSpeedCurveInspectorDialog::OnAiResult)
ON_BN_CLICKED(kScTemplatesToggle, &CSpeedCurveInspectorDialog::OnTemplatesToggle)
ON_LBN_SELCHANGE(kScTemplateList, &CSpeedCurveInspectorDialog::OnTemplateSelChange)
ON_LBN_DBLCLK(kScTemplateList, &CSpeedCurveInspectorDialog::OnTemplateDblClk)
ON_WM_CONTEXTMENU()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_EN_KILLFOCUS(kScTimeField, &CSpeedCurveInspectorDialog::OnKeyFieldKillFocus)
ON_EN_KILLFOCUS(kScValueField, &CSpeedCurveInspectorDialog::OnKeyFieldKillFocus)
ON_EN_KILLFOCUS(kScInSlopeField, &CSpeedCurveInspectorDialog::OnKeyFieldKillFocus)
ON_EN_KILLFOCUS(kScOutSlopeField, &CSpeedCurveInspectorDialog::OnKeyFieldKillFocus)
END_MESSAGE_MAP()

namespace {

// Edits and lists opaque on the field colour, buttons and statics transparent
// on the background, in the theme's text colour; the text backgrounds are the
// current theme's even before the page takes it.
// clang-format off
const ControlColourRules kSpeedCurveColours = {{
    /* message box */ {ControlColourRule::kNone, ControlColourRule::kNone, 0, false},
    /* edit */        {ControlColourRule::kField, ControlColourRule::kField, OPAQUE, true},
    /* list box */    {ControlColourRule::kField, ControlColourRule::kField, OPAQUE, true},
    /* button */      {ControlColourRule::kBackground, ControlColourRule::kNone, TRANSPARENT, true},
    /* dialog */      {ControlColourRule::kBackground, ControlColourRule::kNone, 0, false},
    /* scroll bar */  {ControlColourRule::kBackground, ControlColourRule::kBackground, 0, false},
    /* static */      {ControlColourRule::kBackground, ControlColourRule::kNone, TRANSPARENT, true},
}};
// clang-format on
const PageThemeStyle kSpeedCurvePageStyle{false, &kSpeedCurveColours, true, false, true, 0};

}  // namespace

CSpeedCurveInspectorDialog::CSpeedCurveInspectorDialog(CWnd* parent)
    : CInspectorPageStandIn(IDD, parent, kSpeedCurvePageStyle), m_aiJobs(std::make_unique<AiWorkerJobs>()) {}

// Defined here and not in the header, because the header only forward-declares AiWorkerJobs and
// the splitter classes. Their unique_ptr members need the complete types, which this file
// includes, to destroy them. The constructor stays out of the header for the same reason.
CSpeedCurveInspectorDialog::~CSpeedCurveInspectorDialog() = default;

// ---- host interface ----

void CSpeedCurveInspectorDialog::SetTarget(AnimationManager* manager, const ON_UUID& clipId) {
  // The base call must come first, as the reload finds its track through Manager() and TargetId().
  CInspectorPageStandIn::SetTarget(manager, clipId);
  ReloadFromTarget();
}

void CSpeedCurveInspectorDialog::ClearTarget() {
  CInspectorPageStandIn::ClearTarget();
  // When no clip resolves, the reload shows "<None>" and the default curve, and disables the
  // controls in kBoundControls.
  ReloadFromTarget();
}

void CSpeedCurveInspectorDialog::ApplyLanguage() {
  CInspectorPageStandIn::ApplyLanguage();
  if (!HasWindow()) return;
  // Must run before the texts are set and the page is laid out, so that the run-time controls are
  // there to receive both. OnInitDialog reaches this call through ApplyLanguage as well.
  EnsureRuntimeControls();
  // The template's "Object" label has no id of its own: found by its text.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A static without an id of its own reports -1 or, when the id is kept as 16 bits, 0xFFFF.
    // Children with any other id are skipped.
    if (::GetDlgCtrlID(child) != -1 && ::GetDlgCtrlID(child) != 0xFFFF) continue;
    wchar_t text[64] = {};
    ::GetWindowTextW(child, text, 64);
    // Trimming and lower-casing let " Object " or "OBJECT" match the plain comparison below.
    std::wstring label = text;
    while (!label.empty() && std::iswspace(label.back())) label.pop_back();
    while (!label.empty() && std::iswspace(label.front())) label.erase(label.begin());
    for (wchar_t& c : label) c = static_cast<wchar_t>(std::towlower(c));
    if (label == L"object") ::SetWindowTextW(child, Tr(L"ui.common.object", L"Object").Array());
  }
  SetControlText(kScEnableCheck, Tr(L"speedcurve.enable", L"Enable speed curve").Array());
  SetControlText(kScTimeLabel, Tr(L"speedcurve.label.time", L"Time").Array());
  SetControlText(kScValueLabel, Tr(L"speedcurve.label.value", L"Value").Array());
  RebuildTemplateList();
  ReloadFromTarget();
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- binding, reload and apply ----

bool CSpeedCurveInspectorDialog::ResolveTargetTrack(AnimationTrack*& track, AnimationClip*& clip) {
  // Both outputs are cleared first, so a caller gets null pointers and not stale ones when there
  // is no manager and the resolver is never called.
  track = nullptr;
  clip = nullptr;
  return Manager() && ResolveSpeedCurveTarget(*Manager(), TargetId(), track, clip);
}

// Rebuilds the page from the track and never writes to it. The order matters: the range comes
// first, since normalising the keys and showing their times in seconds both depend on it, then the
// keys, the fields, the audio and finally the layout.
void CSpeedCurveInspectorDialog::ReloadFromTarget() {
  if (!HasWindow()) return;
  // While this is set, OnCurveEdited, OnKeyFieldKillFocus and ApplyCurveToTrack return at once, so
  // filling the controls cannot write a half-loaded curve back to the track. The only exit below
  // this line is the end of the method, where the flag is cleared; a new early return would have
  // to clear it too, or the page would stop applying edits.
  m_updating = true;
  ON_wString objectText = L"<None>";
  m_bound = false;
  m_speedCurveEnabled = true;
  m_range = SpeedCurveRange::FromManager(Manager());
  // The gap follows the range, so it is set again on each reload and before the list receives its
  // keys.
  m_keys.SetMinimumKeyGap(m_range.TrackKeyGap());
  std::vector<SpeedCurveKey> keys;
  AnimationTrack* track = nullptr;
  AnimationClip* clip = nullptr;
  ON_UUID editingTrackId = ON_nil_uuid;
  if (ResolveTargetTrack(track, clip)) {
    // The edited track can differ from the clip's own one when the clip is linked. The page
    // therefore takes keys and audio from the resolved track, but shows the name of the track that
    // owns the clip.
    editingTrackId = track->GetTrackId();
    if (const AnimationTrack* own = Manager()->GetTrackById(clip->ownerTrackId))
      objectText = own->GetDisplayName(RhinoApp().ActiveDoc());
    keys = NormalizeTrackKeys(track->SpeedCurveKeys(), m_range);
    m_bound = true;
  }
  // The list is empty both when nothing resolved and when the track holds no keys. The default
  // curve is then only displayed; it reaches the track with the first edit or apply.
  if (keys.empty()) {
    m_keys.SetDefaultCurve();
  } else {
    m_keys.Assign(std::move(keys), -1);
  }
  // The selection is carried through the sort by time and value, as sorting may change its index.
  // Both numbers are copied into the arguments before the call, and the pointer should not be used
  // after it. With no selection, 0 and 0 are passed.
  const SpeedCurveKey* selected = m_keys.SelectedKey();
  m_keys.SortKeysAndReselect(selected ? selected->t : 0.0, selected ? selected->value : 0.0);
  SetControlText(kScObjectName, objectText.Array());
  if (CWnd* check = Control(kScEnableCheck))
    check->SendMessage(BM_SETCHECK, m_speedCurveEnabled ? BST_CHECKED : BST_UNCHECKED);
  UpdateKeyFields();
  // Runs after UpdateKeyFields, which may have enabled the handle and tangent buttons for a
  // selected key; on an unbound page this loop has the last word and disables them.
  for (int id : kBoundControls)
    if (CWnd* c = Control(id)) c->EnableWindow(m_bound);
  // The id is still nil here when the target did not resolve.
  ReloadAudio(editingTrackId);
  RepaintEditor(true);
  m_editor.ResetView();
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  m_updating = false;
}

bool CSpeedCurveInspectorDialog::ApplyCurveToTrack() {
  if (m_updating || !Manager()) return false;
  // A failed write leaves the document's modified flag and the timeline untouched.
  if (!ApplySpeedCurveKeys(*Manager(), TargetId(), m_range, m_keys.Keys(), m_speedCurveEnabled)) return false;
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->SetModifiedFlag(true);
  TimelinePanel().RefreshTimeline();
  return true;
}

// The fields are refilled from the key list before the curve is applied, so they show what the
// list stored, not what was typed or dragged. The result of the apply is ignored: if the clip does
// not resolve, the edit stays on the page only.
void CSpeedCurveInspectorDialog::OnCurveEdited() {
  if (m_updating) return;
  UpdateKeyFields();
  RepaintEditor(false);
  ApplyCurveToTrack();
}

void CSpeedCurveInspectorDialog::OnKeyDragging() {
  if (!m_updating) UpdateKeyFields();
}

// ---- key fields ----

std::wstring CSpeedCurveInspectorDialog::FormatFieldNumber(double value) {
  // NaN and infinities are shown as zero. A normal value is rounded here before it is formatted:
  // 1.237 becomes 123.7, then 124, then 1.24.
  if (!std::isfinite(value)) value = 0.0;
  // Above about 1.8e306 the hundredfold value is no longer finite; such a
  // value is a whole number already and needs no rounding.
  const double hundredfold = value * 100.0;
  double rounded = std::isfinite(hundredfold) ? std::round(hundredfold) / 100.0 : value;
  // Catches negative zero, which would otherwise print with a minus sign: -0.004 becomes -0.4,
  // rounds to -0 and is replaced by plain 0.
  if (std::fabs(rounded) < 0.0005) rounded = 0.0;
  return FormatDouble("%.2f", rounded);
}

// Leaves value untouched whenever it returns false, which lets callers preload it with a fallback.
// Text after the number is ignored, so "1.5 s" reads as 1.5.
bool CSpeedCurveInspectorDialog::ReadFieldNumber(int controlId, double& value) const {
  CWnd* field = Control(controlId);
  if (!field) return false;
  CString text;
  field->GetWindowText(text);
  std::wstring s = text.GetString();
  const auto blank = [](wchar_t c) { return std::iswspace(c) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t first = 0;
  while (first < s.size() && blank(s[first])) ++first;
  s = s.substr(first);
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  const double parsed = std::wcstod(s.c_str(), &end);
  // An end pointer that has not moved means the text does not start with a number.
  if (end == s.c_str()) return false;
  value = parsed;
  return true;
}

void CSpeedCurveInspectorDialog::UpdateKeyFields() {
  const SpeedCurveKey* key = m_keys.SelectedKey();
  // Only the time is converted, since keys hold it normalised to the range while the field shows
  // seconds. The value and slopes appear in the key's own units. Without a selected key all four
  // fields are emptied.
  const std::wstring texts[4] = {key ? FormatFieldNumber(NormalizedToSeconds(key->t)) : L"",
                                 key ? FormatFieldNumber(key->value) : L"", key ? FormatFieldNumber(key->inSlope) : L"",
                                 key ? FormatFieldNumber(key->outSlope) : L""};
  const int ids[4] = {kScTimeField, kScValueField, kScInSlopeField, kScOutSlopeField};
  for (int i = 0; i < 4; ++i) SetControlText(ids[i], texts[i].c_str());
  UpdateTangentButtons();
}

void CSpeedCurveInspectorDialog::OnKeyFieldKillFocus() {
  const SpeedCurveKey* key = m_keys.SelectedKey();
  if (m_updating || !key) return;
  const int selected = m_keys.GetSelectedKeyIndex();
  // Each variable starts with the key's current number, so a field that is blank or holds no
  // number leaves that part of the key as it was. The numbers are copied out before the setters
  // below change the key.
  double time = NormalizedToSeconds(key->t), value = key->value, inSlope = key->inSlope, outSlope = key->outSlope;
  ReadFieldNumber(kScTimeField, time);
  ReadFieldNumber(kScValueField, value);
  ReadFieldNumber(kScInSlopeField, inSlope);
  ReadFieldNumber(kScOutSlopeField, outSlope);
  m_keys.SetKeyPosition(selected, SecondsToNormalized(time), value);
  m_keys.SetKeyInSlope(selected, inSlope);
  m_keys.SetKeyOutSlope(selected, outSlope);
  // Besides applying the edit, this rewrites all four fields, which replaces an unreadable entry
  // with the key's number.
  OnCurveEdited();
}

// Matches the strip buttons to the selected key. It does nothing until the run-time controls have
// been created, and without a selected key it disables the buttons but leaves their check marks
// alone.
void CSpeedCurveInspectorDialog::UpdateTangentButtons() {
  if (!m_runtimeControlsCreated) return;
  const SpeedCurveKey* key = m_keys.SelectedKey();
  for (auto& button : m_strip)
    if (button && ::IsWindow(button->m_hWnd)) button->EnableWindow(key != nullptr);
  if (!key) return;
  // Clamping ensures that exactly one of the three handle buttons is checked even for a mode
  // outside the range: 5 counts as 2 (smooth), -1 as 0 (broken).
  const int mode = std::clamp(key->mode, 0, 2);
  const auto check = [this](int id, bool on) {
    if (CAddKeyButton* b = StripButton(id); b && ::IsWindow(b->m_hWnd)) b->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  };
  check(kScAlignedHandles, mode == 1);
  check(kScSmoothHandles, mode == 2);
  check(kScBreakHandles, mode == 0);
  const int s = m_keys.GetSelectedKeyIndex(), n = m_keys.GetKeyCount();
  // A missing neighbour counts as linear, so at either end of the curve the one existing segment
  // decides. With s = 0 and n = 3, only the segment from key 0 to key 1 is tested.
  const bool previousLinear = s > 0 ? m_keys.IsSegmentLinear(s - 1, s) : true;
  const bool nextLinear = s + 1 < n ? m_keys.IsSegmentLinear(s, s + 1) : true;
  // The key needs at least one neighbour to count as linear. A lone key (s = 0, n = 1) passes both
  // segment tests by default, yet is shown as smooth.
  const bool linear = (s > 0 || s + 1 < n) && previousLinear && nextLinear;
  check(kScLinearTangents, linear);
  check(kScSmoothTangents, !linear);
}

// ---- key operations ----

void CSpeedCurveInspectorDialog::SelectKey(int index) {
  if (!m_keys.SelectKey(index)) return;
  UpdateKeyFields();
  RepaintEditor(false);
}

// Like the linear, smooth and delete operations below, this refreshes and applies only when the
// key list reports success, so a refused command does not touch the track.
void CSpeedCurveInspectorDialog::SetSelectedHandleMode(int mode) {
  if (m_keys.SetSelectedHandleMode(mode)) OnCurveEdited();
}

void CSpeedCurveInspectorDialog::MakeSelectedKeyLinear() {
  if (m_keys.MakeSelectedKeyLinear()) OnCurveEdited();
}

void CSpeedCurveInspectorDialog::MakeSelectedKeySmooth() {
  if (m_keys.MakeSelectedKeySmooth()) OnCurveEdited();
}

bool CSpeedCurveInspectorDialog::DeleteSelectedKey() {
  if (!m_keys.DeleteSelectedKey()) return false;
  OnCurveEdited();
  return true;
}

bool CSpeedCurveInspectorDialog::AddKeyAtTime(double seconds, int& index) {
  // Set before the check, so a time that is not finite returns false with an index of -1.
  index = -1;
  if (!std::isfinite(seconds)) return false;
  return m_keys.AddKeyAt(SecondsToNormalized(seconds), index);
}

double CSpeedCurveInspectorDialog::GetPlayheadPosition() const {
  // The manager's time is mapped through the range taken at the last reload; without a manager the
  // playhead sits at 0.
  return Manager() ? m_range.PlayheadPosition(Manager()->GetCurrentTime()) : 0.0;
}

// ---- commands ----

BOOL CSpeedCurveInspectorDialog::OnInitDialog() {
  CInspectorPageStandIn::OnInitDialog();
  // Loads the rich edit 2.0 library, which has to be done before a rich edit control such as
  // m_aiChat can be created.
  AfxInitRichEdit2();
  // The style gives the page a vertical scroll bar of its own, which the next call keeps hidden
  // for now.
  ModifyStyle(0, WS_VSCROLL);
  ::ShowScrollBar(m_hWnd, SB_VERT, FALSE);
  MakeChildWindow(*this);
  // The template's placeholder gives the editor its first rectangle and its control id. It is
  // destroyed before the editor is created, so that a lookup by kScEditor finds the editor. If
  // there is no placeholder, the 10 by 10 rectangle serves until the layout runs.
  CRect placeholder(0, 0, 10, 10);
  if (CWnd* old = GetDlgItem(kScEditor)) {
    old->GetWindowRect(&placeholder);
    ScreenToClient(&placeholder);
    old->DestroyWindow();
  }
  m_editor.Create(placeholder, this, kScEditor);
  m_editor.SetOwner(this);
  // Templates are loaded ahead of ApplyLanguage, which rebuilds their list, creates the run-time
  // controls, reloads the curve and lays out the page.
  ReloadTemplates();
  ApplyLanguage();
  m_editor.ResetView();
  // The stored id prevents a second timer from being started.
  if (!m_playheadTimer) m_playheadTimer = SetTimer(kPlayheadTimerId, kPlayheadTimerMs, nullptr);
  return TRUE;
}

// Tab (Shift+Tab) in a key field moves to the next (previous) tab stop, so
// the field loses the focus and its value reaches the key.
BOOL CSpeedCurveInspectorDialog::PreTranslateMessage(MSG* msg) {
  if (msg && ::IsWindow(m_tooltip.m_hWnd)) m_tooltip.RelayEvent(msg);
  RelayTemplateTooltip(msg);
  // The tab character is caught as well as the key press, so it never reaches the field as text.
  // Only the key press moves the focus.
  if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
      msg->wParam == (msg->message == WM_KEYDOWN ? VK_TAB : L'\t')) {
    const int id = ::GetDlgCtrlID(msg->hwnd);
    // The parent check limits this to the page's own fields; a control elsewhere with the same id
    // keeps its normal Tab handling.
    const bool keyField = ::GetParent(msg->hwnd) == m_hWnd && (id == kScTimeField || id == kScValueField ||
                                                               id == kScInSlopeField || id == kScOutSlopeField);
    if (keyField) {
      if (msg->message == WM_KEYDOWN) {
        // GetKeyState is negative while the key is held down, so with Shift the search goes to the
        // previous tab stop. The focus change triggers OnKeyFieldKillFocus, which applies the
        // value.
        if (HWND next = ::GetNextDlgTabItem(m_hWnd, msg->hwnd, ::GetKeyState(VK_SHIFT) < 0)) ::SetFocus(next);
      }
      return TRUE;
    }
  }
  return CInspectorPageStandIn::PreTranslateMessage(msg);
}

// Enter applies the curve and leaves the page open, because the base handler, which would end a
// dialog, is not called.
void CSpeedCurveInspectorDialog::OnOK() { ApplyCurveToTrack(); }

// Closing goes through the host, and the curve is not applied first.
void CSpeedCurveInspectorDialog::OnCancel() { PageHost().CloseInspector(); }

void CSpeedCurveInspectorDialog::OnApply() {
  if (!m_updating) ApplyCurveToTrack();
}

// A click on the check box always leaves it checked and applies the curve; it never switches the
// speed curve off.
void CSpeedCurveInspectorDialog::OnEnableSpeedCurve() {
  if (m_updating) return;
  m_speedCurveEnabled = true;
  if (CWnd* check = Control(kScEnableCheck)) check->SendMessage(BM_SETCHECK, BST_CHECKED);
  ApplyCurveToTrack();
}

void CSpeedCurveInspectorDialog::OnAddKey() {
  if (m_updating) return;
  double now = Manager() ? Manager()->GetCurrentTime() : 0.0;
  // AddKeyAtTime refuses a time that is not finite, so such a time is replaced by 0 here.
  if (!std::isfinite(now)) now = 0.0;
  int index = -1;
  if (!AddKeyAtTime(now, index)) return;
  // AddKeyAtTime does not select the key it adds. Selecting it before OnCurveEdited makes the
  // fields show the new key when the edit is applied.
  SelectKey(index);
  OnCurveEdited();
}

void CSpeedCurveInspectorDialog::OnDeleteKey() {
  if (!m_updating) DeleteSelectedKey();
}

void CSpeedCurveInspectorDialog::OnDefaultCurve() {
  if (m_updating) return;
  // Unlike the default curve a reload may display, this one is written to the track straight away.
  // It replaces all keys of the current curve.
  m_keys.SetDefaultCurve();
  OnCurveEdited();
}

void CSpeedCurveInspectorDialog::OnBreakHandles() {
  // The handle mode travels as a plain integer; once stored in the key, UpdateTangentButtons reads
  // it back to decide which button is checked.
  if (!m_updating) SetSelectedHandleMode((int)SpeedCurveHandleMode::Broken);
}
void CSpeedCurveInspectorDialog::OnAlignedHandles() {
  if (!m_updating) SetSelectedHandleMode((int)SpeedCurveHandleMode::Aligned);
}
void CSpeedCurveInspectorDialog::OnSmoothHandles() {
  if (!m_updating) SetSelectedHandleMode((int)SpeedCurveHandleMode::Smooth);
}
void CSpeedCurveInspectorDialog::OnLinearTangents() {
  if (!m_updating) MakeSelectedKeyLinear();
}
void CSpeedCurveInspectorDialog::OnSmoothTangents() {
  if (!m_updating) MakeSelectedKeySmooth();
}

// A toggle button's new state: its own check state when it toggled itself,
// else the inverse of the page's flag.
static bool NextToggleState(CAddKeyButton& button, bool current) {
  // Both cases give the inverse of the flag. With the flag false, a button that toggled itself
  // reads checked and true is returned; one that did not reads unchecked, and !false is true
  // again. Callers then set the check state explicitly, so button and flag agree either way.
  const bool checked = button.GetCheck() == BST_CHECKED;
  return checked != current ? checked : !current;
}

void CSpeedCurveInspectorDialog::OnTogglePoints() {
  if (!::IsWindow(m_pointsToggle.m_hWnd)) return;
  m_showControlPoints = NextToggleState(m_pointsToggle, m_showControlPoints);
  m_pointsToggle.SetCheck(m_showControlPoints ? BST_CHECKED : BST_UNCHECKED);
  if (::IsWindow(m_editor.m_hWnd)) m_editor.SetShowControlPoints(m_showControlPoints);
}

void CSpeedCurveInspectorDialog::OnFitView() {
  if (::IsWindow(m_editor.m_hWnd)) m_editor.ResetView();
}

void CSpeedCurveInspectorDialog::OnToggleAiPanel() {
  if (!::IsWindow(m_aiToggle.m_hWnd)) return;
  m_ai.open = NextToggleState(m_aiToggle, m_ai.open);
  m_aiToggle.SetCheck(m_ai.open ? BST_CHECKED : BST_UNCHECKED);
  // The conversation is closed before the buttons are updated, so they reflect the state it leaves
  // behind.
  if (!m_ai.open) CloseAiConversation();
  UpdateAiButtons();
  RedrawAiPage();
}

// ---- sizes ----

void CSpeedCurveInspectorDialog::SetCurveAreaHeight(int height) {
  // Heights outside 80 to 2000 are pulled to the nearer limit, so 50 becomes 80. Without a window
  // the height is just stored.
  m_curveAreaHeight = std::clamp(height, 80, 2000);
  CRect client;
  if (HasWindow()) {
    GetClientRect(&client);
    // The window has not changed size, so WM_SIZE is sent by hand with the current client size to
    // make the page lay itself out again. SendMessage returns only after the handler has run, so
    // the new layout is in place when the setter ends.
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  }
}

void CSpeedCurveInspectorDialog::SetTemplateListHeight(int height) {
  // Works like SetCurveAreaHeight, but allows up to 4000.
  m_templateListHeight = std::clamp(height, 80, 4000);
  CRect client;
  if (HasWindow()) {
    GetClientRect(&client);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  }
}

void CSpeedCurveInspectorDialog::SetAiSplitPercent(int percent) {
  // The limits keep a share of at least 20 percent on the other side of the split: 90 becomes 80,
  // and 10 becomes 35.
  m_aiSplitPercent = std::clamp(percent, 35, 80);
  CRect client;
  if (HasWindow()) {
    GetClientRect(&client);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  }
}

// ---- helpers ----

CWnd* CSpeedCurveInspectorDialog::Control(int id) const {
  if (!HasWindow()) return nullptr;
  HWND child = ::GetDlgItem(m_hWnd, id);
  // FromHandle may return a temporary wrapper that MFC deletes during idle time, so callers must
  // use the pointer at once and never store it. Null means that the page has no window or no such
  // control.
  return child ? CWnd::FromHandle(child) : nullptr;
}

void CSpeedCurveInspectorDialog::SetControlText(int id, const wchar_t* text) {
  if (CWnd* c = Control(id)) c->SetWindowText(text);
}

void CSpeedCurveInspectorDialog::RepaintEditor(bool erase) {
  // Invalidate only marks the editor for repainting, so several calls during one edit can merge
  // into a single paint.
  if (::IsWindow(m_editor.m_hWnd)) m_editor.Invalidate(erase ? TRUE : FALSE);
}
