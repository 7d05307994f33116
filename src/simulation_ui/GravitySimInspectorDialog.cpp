/*
 * Shows the values stored in a baked gravity clip and bakes the clip again from what the user
 * enters. Reload carries data from the track to the controls, and Apply carries it back: stored
 * values first, then the fields over them, then the bake and another Reload. A trackbar writes
 * into its edit field while it moves, so Apply reads the fields alone and never the trackbars.
 * Both directions share m_updating, which keeps the page's own filling of controls from starting a
 * bake.
 */
#include "simulation_ui/GravitySimInspectorDialog.h"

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
#include "widgets/SliderRowLayout.h"
#include "common/TimelinePanelService.h"

namespace {

constexpr int kMargin = 12;
constexpr int kButtonGap = 8;
// Trackbars hold whole numbers, so positions are hundredths of a unit: 9.81 sits at position 981.
constexpr double kSliderScale = 100.0;
// Shortest duration handed to a bake, even if the clip on the timeline is shorter.
constexpr double kMinimumClipSeconds = 0.1;

// Pairs a trackbar with its edit field. maxPosition and pageSize are in trackbar steps, not in the
// units the field shows.
struct SliderRow {
  int slider, edit, maxPosition, pageSize;
};
// The order gravity, friction, restitution matters, because SetSliderPositions matches its values
// to these rows by index. In units, gravity runs to 20000 / 100 = 200 and pages by 0.5; the other
// two run to 5 and page by 0.1.
const SliderRow kSliderRows[] = {
    {CGravitySimInspectorDialog::kGravitySlider, CGravitySimInspectorDialog::kGravityEdit, 20000, 50},
    {CGravitySimInspectorDialog::kFrictionSlider, CGravitySimInspectorDialog::kFrictionEdit, 500, 10},
    {CGravitySimInspectorDialog::kRestitutionSlider, CGravitySimInspectorDialog::kRestitutionEdit, 500, 10},
};

// Returns null for an id that belongs to none of the rows, which OnHScroll takes as a scroll it
// should ignore.
const SliderRow* SliderRowOf(int sliderId) {
  for (const SliderRow& row : kSliderRows)
    if (row.slider == sliderId) return &row;
  return nullptr;
}

// The tip's template place (dialog units): a row of its own below the two
// switches, wrapped to the page's width by the layout.
constexpr int kTipX = 12;
constexpr int kTipY = 146;

// The unnamed labels, by their template place (dialog units).
struct LabelText {
  int x, y;
  const char* key;
  const wchar_t* english;
};
// These coordinates are the key by which a label is found, so a label moved in the template has to
// be moved here too, or it keeps the template's text.
const LabelText kLabels[] = {
    {12, 12, "ui.gravity.object", L"Object"},
    {12, 32, "ui.gravity.gravity_ms2", L"Gravity (m/s^2)"},
    {12, 66, "ui.gravity.friction", L"Friction"},
    {12, 100, "ui.gravity.restitution", L"Restitution"},
    {kTipX, kTipY, "ui.gravity.tip.duration", L"Tip: duration is controlled by the clip length on the timeline"},
};

// Six significant digits without trailing zeros: 0.50 shows as 0.5 and 123.4567 as 123.457. Since
// Apply reads the fields back, a bake uses the rounded number.
ON_wString FormatValue(double value) { return ON_wString::FormatToString(L"%.6g", value); }

}  // namespace

// Leaving a field and turning the gravity switch both end in OnCommitted. The group switch has a
// handler of its own, which records the choice without baking.
BEGIN_MESSAGE_MAP(CGravitySimInspectorDialog, CSimulationPageBase)
ON_BN_CLICKED(CGravitySimInspectorDialog::kApplyButton, &CGravitySimInspectorDialog::OnCommitted)
ON_BN_CLICKED(CGravitySimInspectorDialog::kApplyToGroup, &CGravitySimInspectorDialog::OnApplyToGroupClicked)
ON_BN_CLICKED(CGravitySimInspectorDialog::kAffectedByGravity, &CGravitySimInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CGravitySimInspectorDialog::kGravityEdit, &CGravitySimInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CGravitySimInspectorDialog::kRestitutionEdit, &CGravitySimInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CGravitySimInspectorDialog::kFrictionEdit, &CGravitySimInspectorDialog::OnCommitted)
ON_NOTIFY(NM_CUSTOMDRAW, CGravitySimInspectorDialog::kGravitySlider, &CGravitySimInspectorDialog::OnSliderCustomDraw)
ON_NOTIFY(NM_CUSTOMDRAW, CGravitySimInspectorDialog::kFrictionSlider, &CGravitySimInspectorDialog::OnSliderCustomDraw)
ON_NOTIFY(NM_CUSTOMDRAW, CGravitySimInspectorDialog::kRestitutionSlider,
          &CGravitySimInspectorDialog::OnSliderCustomDraw)
ON_WM_HSCROLL()
ON_WM_SIZE()
END_MESSAGE_MAP()

CGravitySimInspectorDialog::CGravitySimInspectorDialog(CWnd* parent) : CSimulationPageBase(IDD, parent) {}

// ---- binding ----

AnimationTrack* CGravitySimInspectorDialog::BoundTrack() const {
  // A track without a gravity simulation does not bind. The null that results makes Reload show a
  // disabled page and Apply return false.
  return BoundClipTrack([](const AnimationTrack& track) { return HasGravitySimulation(track); });
}

// ---- the window ----

BOOL CGravitySimInspectorDialog::OnInitDialog() {
  CInspectorPageStandIn::OnInitDialog();
  MakeChildWindow(*this);
  HideApplyAndClose(kApplyButton);
  for (const SliderRow& row : kSliderRows) {
    if (CWnd* slider = GetDlgItem(row.slider)) {
      // Ranges must be set before Reload: a trackbar starts with the range 0 to 100 and would cut
      // a position such as 981 to 100. The minimum is sent without a redraw because the maximum
      // that follows redraws.
      slider->SendMessage(TBM_SETRANGEMIN, FALSE, 0);
      slider->SendMessage(TBM_SETRANGEMAX, TRUE, row.maxPosition);
      slider->SendMessage(TBM_SETPAGESIZE, 0, row.pageSize);
    }
  }
  ApplyLocalizedTexts();
  TrackSliderHover({kGravitySlider, kFrictionSlider, kRestitutionSlider});
  Reload();
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  return TRUE;
}

void CGravitySimInspectorDialog::LayoutControls(int width, int height) {
  (void)height;
  StretchToRightMargin(*this, kObjectName, width, kMargin);
  for (const SliderRow& row : kSliderRows) LayoutSliderRow(*this, row.slider, row.edit, width, kMargin);
  if (CWnd* tip = FindStaticLabelNear(*this, kTipX, kTipY)) WrapLabelToRightMargin(*this, *tip, width, kMargin);
  CRect closeRect, applyRect;
  CWnd* close = ControlPlace(*this, IDCANCEL, closeRect);
  CWnd* apply = ControlPlace(*this, kApplyButton, applyRect);
  if (!close || !apply) return;
  // Places Close at the right margin and Apply to its left. With a width of 300 and buttons 75
  // wide, Close starts at 300 - 75 - 12 = 213 and Apply at 213 - 75 - 8 = 130. On a narrow page
  // the left edges stop at 0.
  const int closeLeft = std::max(0, width - closeRect.Width() - kMargin);
  MoveControl(*close, closeLeft, closeRect.top, closeRect.Width(), closeRect.Height());
  MoveControl(*apply, std::max(0, closeLeft - applyRect.Width() - kButtonGap), applyRect.top, applyRect.Width(),
              applyRect.Height());
}

void CGravitySimInspectorDialog::ApplyLocalizedTexts() {
  if (!m_hWnd) return;
  for (const LabelText& label : kLabels)
    if (CWnd* found = FindStaticLabelNear(*this, label.x, label.y))
      found->SetWindowText(Tr(label.key, label.english).Array());
  SetDlgItemText(kApplyToGroup, Tr("ui.gravity.as_component", L"Apply to group").Array());
  SetDlgItemText(kAffectedByGravity, Tr("ui.gravity.affected_by_gravity", L"Affected by gravity").Array());
  // The tip's height follows its text in this language.
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- showing the clip ----

void CGravitySimInspectorDialog::SetSliderPositions(double gravity, double friction, double restitution) {
  const double values[] = {gravity, friction, restitution};
  for (size_t i = 0; i < 3; ++i) {
    // Rounding matters because 9.81 * 100 may land just below 981 in floating point, and
    // truncation would then lose a step. A value beyond the range stops the thumb at its end while
    // the field keeps the real number: 300 gives 30000, clamped to 20000.
    const long position = std::lround(values[i] * kSliderScale);
    if (CWnd* slider = GetDlgItem(kSliderRows[i].slider))
      slider->SendMessage(TBM_SETPOS, TRUE, std::clamp(position, 0L, static_cast<long>(kSliderRows[i].maxPosition)));
  }
}

// Without a bound clip the page shows the defaults of GravitySimParams under a placeholder name,
// with the controls disabled.
void CGravitySimInspectorDialog::Reload() {
  if (!m_hWnd) return;
  // Held until the function returns. Apply and OnHScroll give up while it is set, so filling the
  // controls cannot bake the clip.
  ScopedReentryFlag updating(m_updating);
  ON_wString name = Tr("ui.none_bracketed", L"<None>");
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
  // The user's choice holds for the clip while its document stays; another
  // document's clip of the same id starts from what that one stores.
  if (m_groupFlagClipId != TargetId() || !(m_groupFlagBinding == CurrentDocumentBinding())) {
    m_applyToGroup = hasGroup;
    m_groupFlagClipId = TargetId();
    m_groupFlagBinding = CurrentDocumentBinding();
  }
  CheckDlgButton(kApplyToGroup, m_applyToGroup ? BST_CHECKED : BST_UNCHECKED);
  // The scale is stored as a number but shown as a switch: above 0.5 counts as on. Apply writes
  // back exactly 1.0 or 0.0, so a value in between does not survive a new bake.
  CheckDlgButton(kAffectedByGravity, params.gravityScale > 0.5 ? BST_CHECKED : BST_UNCHECKED);
  for (const int id : {kGravityEdit, kRestitutionEdit, kFrictionEdit, kGravitySlider, kFrictionSlider,
                       kRestitutionSlider, kApplyToGroup, kAffectedByGravity, kApplyButton})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(bound);
}

// ---- baking again ----

bool CGravitySimInspectorDialog::Apply() {
  if (m_updating) return false;
  AnimationTrack* track = BoundTrack();
  if (!track) return false;
  GravitySimParams params;
  double startTime = 0.0;
  ReadGravitySimParams(*track, params, startTime);
  const bool clipped = track->HasRotationClips();
  // The clip's place on the timeline outranks the stored start and duration. A clip dragged to 3
  // through 5 bakes from 3 for 2 seconds, whatever the last bake stored.
  if (clipped) startTime = track->RotationClips().front().start;
  double value = 0.0;
  // The parameters already hold the track's stored values, so a field that does not parse leaves
  // its stored value in force.
  if (ParseEditDouble(*this, kGravityEdit, value)) params.gravity = value;
  if (ParseEditDouble(*this, kRestitutionEdit, value)) params.restitution = value;
  if (ParseEditDouble(*this, kFrictionEdit, value)) params.friction = value;
  params.gravityScale = IsDlgButtonChecked(kAffectedByGravity) == BST_CHECKED ? 1.0 : 0.0;
  if (clipped) {
    const RotationClip& span = track->RotationClips().front();
    params.duration = std::max(kMinimumClipSeconds, span.end - span.start);
  }
  // Comes after all edits and the clip length, so the bake receives the combined set in its
  // cleaned form.
  params = SanitizeGravitySimParams(params);
  m_applyToGroup = IsDlgButtonChecked(kApplyToGroup) == BST_CHECKED;

  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  AnimationManager& manager = *Manager();
  bool baked = false;
  {
    // One Undo brings every re-baked track's old keys back.
    AnimationUndoScope undo(doc, &manager, Tr("undo.gravity.rebake", L"Gravity Simulation").Array(), TargetId());
    baked = RebakeGravityClip(manager, *track, startTime, params, m_applyToGroup);
    undo.Commit();
  }
  // A failed bake returns before Reload, so the fields keep what the user typed.
  if (!baked) return false;
  if (doc) doc->SetModifiedFlag(true);
  TimelinePanel().RefreshTimeline();
  Reload();
  return true;
}

void CGravitySimInspectorDialog::OnApplyToGroupClicked() {
  // Takes effect at the next bake. Until then Reload keeps the choice, as long as the same clip in
  // the same document is shown.
  m_applyToGroup = IsDlgButtonChecked(kApplyToGroup) == BST_CHECKED;
}

void CGravitySimInspectorDialog::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
  CInspectorPageStandIn::OnHScroll(code, position, bar);
  // A null bar means the scroll came from the window itself and not from a trackbar.
  if (m_updating || !bar) return;
  const SliderRow* row = SliderRowOf(bar->GetDlgCtrlID());
  if (!row) return;
  // The position is asked from the trackbar because the message's own position argument is valid
  // just for the thumb codes, not for key or page steps. Position 981 becomes 9.81.
  const double value = static_cast<double>(bar->SendMessage(TBM_GETPOS)) / kSliderScale;
  SetDlgItemText(row->edit, FormatValue(value).Array());
  // A drag or a key step ends in TB_ENDTRACK: one bake per gesture.
  if (code == TB_ENDTRACK) Apply();
}
