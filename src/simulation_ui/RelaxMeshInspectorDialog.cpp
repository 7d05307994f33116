/*
 * Shows the settings of a baked mesh relaxation and bakes it again when one of them is committed.
 * Reload fills the controls from the track, taking the duration from the clip's range. Apply
 * starts from the stored settings, lays the edit fields and the pin switch over them, bakes into
 * the same track inside an undo scope, and reloads whether or not the bake worked. The trackbars
 * feed their edit fields, which are what Apply reads, and m_updating stops both Apply and the
 * trackbar handler while Reload is filling the page.
 */
#include "simulation_ui/RelaxMeshInspectorDialog.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "simulation/BakeRates.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "widgets/SliderRowLayout.h"
#include "common/TimelinePanelService.h"

namespace {

constexpr int kRelaxMargin = 12;
constexpr int kRelaxButtonGap = 12;
// Lower limit for the duration Reload shows, for a clip whose range is shorter or empty.
constexpr double kRelaxMinimumSeconds = 0.1;

using Page = CRelaxMeshInspectorDialog;

// A trackbar and its field: positions in whole steps of `scale` per unit.
struct RelaxSliderRow {
  int slider, edit, minPosition, maxPosition, pageSize;
  double scale;
};
// SetSliderPositions and Reload address these rows by index, so the order duration, iterations,
// strength has to stay. In units, duration runs from 1 / 10 = 0.1 to 60 seconds, iterations from 0
// to 500 and strength from 0 to 1.
const RelaxSliderRow kRelaxSliderRows[] = {
    {Page::kDurationSlider, Page::kDurationEdit, 1, 600, 10, 10.0},
    {Page::kIterationsSlider, Page::kIterationsEdit, 0, 500, 10, 1.0},
    {Page::kStrengthSlider, Page::kStrengthEdit, 0, 1000, 50, 1000.0},
};

// Null tells OnHScroll that the scroll came from a control that is not one of these trackbars.
const RelaxSliderRow* RelaxSliderRowOf(int sliderId) {
  for (const RelaxSliderRow& row : kRelaxSliderRows)
    if (row.slider == sliderId) return &row;
  return nullptr;
}

// Clamps twice: first to a range that fits a long, since lround has no defined result for a number
// too large for it, then to the row's own positions. A duration of 2.54 gives 25.4 and so position
// 25. A value that is not finite counts as 0, which the duration row lifts to its minimum of 1.
long RelaxSliderPosition(const RelaxSliderRow& row, double value) {
  const double scaled = std::isfinite(value) ? value * row.scale : 0.0;
  return std::clamp(std::lround(std::clamp(scaled, -1e9, 1e9)), static_cast<long>(row.minPosition),
                    static_cast<long>(row.maxPosition));
}

// Iterations show as a whole number, the others as "%.6g".
ON_wString FormatRelaxValue(const RelaxSliderRow& row, double value) {
  // The cast drops any fraction. Nothing is lost for iterations, which are whole in the parameters
  // and move in steps of 1 on the trackbar.
  if (row.edit == Page::kIterationsEdit) return ON_wString::FormatToString(L"%d", static_cast<int>(value));
  return ON_wString::FormatToString(L"%.6g", value);
}

// The unnamed labels, by their template place (dialog units).
struct RelaxLabelText {
  int x, y;
  const char* key;
  const wchar_t* english;
};
// Labels are looked up by these coordinates, so they must follow the template; a label not found
// there is skipped and keeps its text.
const RelaxLabelText kRelaxLabels[] = {
    {12, 12, "ui.relax.object", L"Object"},
    {12, 32, "ui.relax.duration_sec", L"Duration (sec)"},
    {12, 66, "ui.relax.iterations", L"Iterations"},
    {12, 100, "ui.relax.strength", L"Strength"},
};

}  // namespace

// Each field, the pin switch and the Apply button lead to the same OnCommitted, so every way of
// finishing an edit takes one route to the bake.
BEGIN_MESSAGE_MAP(CRelaxMeshInspectorDialog, CSimulationPageBase)
ON_BN_CLICKED(CRelaxMeshInspectorDialog::kApplyButton, &CRelaxMeshInspectorDialog::OnCommitted)
ON_BN_CLICKED(CRelaxMeshInspectorDialog::kPinBoundary, &CRelaxMeshInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CRelaxMeshInspectorDialog::kDurationEdit, &CRelaxMeshInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CRelaxMeshInspectorDialog::kIterationsEdit, &CRelaxMeshInspectorDialog::OnCommitted)
ON_EN_KILLFOCUS(CRelaxMeshInspectorDialog::kStrengthEdit, &CRelaxMeshInspectorDialog::OnCommitted)
ON_NOTIFY(NM_CUSTOMDRAW, CRelaxMeshInspectorDialog::kDurationSlider, &CRelaxMeshInspectorDialog::OnSliderCustomDraw)
ON_NOTIFY(NM_CUSTOMDRAW, CRelaxMeshInspectorDialog::kIterationsSlider, &CRelaxMeshInspectorDialog::OnSliderCustomDraw)
ON_NOTIFY(NM_CUSTOMDRAW, CRelaxMeshInspectorDialog::kStrengthSlider, &CRelaxMeshInspectorDialog::OnSliderCustomDraw)
ON_WM_HSCROLL()
ON_WM_SIZE()
END_MESSAGE_MAP()

CRelaxMeshInspectorDialog::CRelaxMeshInspectorDialog(CWnd* parent) : CSimulationPageBase(IDD, parent) {}

// ---- binding ----

AnimationTrack* CRelaxMeshInspectorDialog::BoundTrack() const {
  // Accepts just a track that has a relax animation; for others the page counts as unbound and
  // Apply does nothing.
  return BoundClipTrack([](const AnimationTrack& track) { return HasRelaxAnimation(track); });
}

// ---- the window ----

BOOL CRelaxMeshInspectorDialog::OnInitDialog() {
  CInspectorPageStandIn::OnInitDialog();
  MakeChildWindow(*this);
  HideApplyAndClose(kApplyButton);
  for (const RelaxSliderRow& row : kRelaxSliderRows) {
    if (CWnd* slider = GetDlgItem(row.slider)) {
      // The range has to be in place before Reload sets positions, because a trackbar cuts a
      // position to its current range, 0 to 100 at first. A strength of 0.8 sits at position 800.
      slider->SendMessage(TBM_SETRANGEMIN, FALSE, row.minPosition);
      slider->SendMessage(TBM_SETRANGEMAX, TRUE, row.maxPosition);
      slider->SendMessage(TBM_SETPAGESIZE, 0, row.pageSize);
    }
  }
  ApplyLocalizedTexts();
  TrackSliderHover({kDurationSlider, kIterationsSlider, kStrengthSlider});
  Reload();
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  return TRUE;
}

void CRelaxMeshInspectorDialog::LayoutControls(int width, int height) {
  (void)height;
  StretchToRightMargin(*this, kObjectName, width, kRelaxMargin);
  for (const RelaxSliderRow& row : kRelaxSliderRows) LayoutSliderRow(*this, row.slider, row.edit, width, kRelaxMargin);
  CRect applyRect, closeRect;
  CWnd* apply = ControlPlace(*this, kApplyButton, applyRect);
  CWnd* close = ControlPlace(*this, IDCANCEL, closeRect);
  // Name and trackbars are laid out by now; without both buttons there is no pair to centre.
  if (!apply || !close) return;
  const int total = applyRect.Width() + closeRect.Width() + kRelaxButtonGap;
  // Centres the two buttons as one block. With a width of 400 and buttons 75 wide the block is 75
  // + 75 + 12 = 162, so Apply starts at 119 and Close at 119 + 75 + 12 = 206. A page narrower than
  // the block starts it at 0.
  const int applyLeft = std::max(0, (width - total) / 2);
  MoveControl(*apply, applyLeft, applyRect.top, applyRect.Width(), applyRect.Height());
  MoveControl(*close, applyLeft + applyRect.Width() + kRelaxButtonGap, closeRect.top, closeRect.Width(),
              closeRect.Height());
}

void CRelaxMeshInspectorDialog::ApplyLocalizedTexts() {
  // May be called while the page has no window; there are no controls to label then.
  if (!m_hWnd) return;
  for (const RelaxLabelText& label : kRelaxLabels)
    if (CWnd* found = FindStaticLabelNear(*this, label.x, label.y))
      found->SetWindowText(Tr(label.key, label.english).Array());
  SetDlgItemText(kPinBoundary, Tr("ui.relax.pin_boundary", L"Pin boundary").Array());
  RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- showing the clip ----

void CRelaxMeshInspectorDialog::SetSliderPositions(const RelaxParams& params) {
  // Same order as kRelaxSliderRows, since the loop below pairs them by index.
  const double values[] = {params.duration, static_cast<double>(params.iterations), params.strength};
  for (size_t i = 0; i < 3; ++i)
    if (CWnd* slider = GetDlgItem(kRelaxSliderRows[i].slider))
      slider->SendMessage(TBM_SETPOS, TRUE, RelaxSliderPosition(kRelaxSliderRows[i], values[i]));
}

void CRelaxMeshInspectorDialog::Reload() {
  if (!m_hWnd) return;
  // While this flag is set Apply and OnHScroll return at once, so writing the controls does not
  // start a bake. It clears when the function ends, on every path.
  ScopedReentryFlag updating(m_updating);
  ON_wString name = L"<None>";
  RelaxParams params;
  bool bound = false;
  if (AnimationTrack* track = BoundTrack()) {
    name = track->GetDisplayName(RhinoApp().ActiveDoc());
    ReadRelaxParams(*track, params);
    double start = 0.0, end = 0.0;
    // The clip's range replaces the stored duration, so a clip resized on the timeline shows its
    // present length: 1.0 to 3.5 gives 2.5. If there is no range, the stored duration stays.
    if (GetRelaxClipRange(*track, start, end)) params.duration = std::max(kRelaxMinimumSeconds, end - start);
    bound = true;
  }
  SetDlgItemText(kObjectName, name.Array());
  SetDlgItemText(kDurationEdit, FormatRelaxValue(kRelaxSliderRows[0], params.duration).Array());
  SetDlgItemText(kIterationsEdit, FormatRelaxValue(kRelaxSliderRows[1], params.iterations).Array());
  SetDlgItemText(kStrengthEdit, FormatRelaxValue(kRelaxSliderRows[2], params.strength).Array());
  SetSliderPositions(params);
  CheckDlgButton(kPinBoundary, params.pinBoundary ? BST_CHECKED : BST_UNCHECKED);
  // With no clip bound the controls show the defaults and are disabled, so there is nothing to
  // commit.
  for (const int id : {kDurationEdit, kIterationsEdit, kStrengthEdit, kDurationSlider, kIterationsSlider,
                       kStrengthSlider, kPinBoundary, kApplyButton})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(bound);
}

// ---- baking again ----

bool CRelaxMeshInspectorDialog::Apply() {
  // Commits that arrive while Reload is filling the page end here.
  if (m_updating) return false;
  AnimationTrack* track = BoundTrack();
  if (!track) return false;
  double startTime = 0.0, end = 0.0;
  // The bake begins where the clip now stands, or at 0 if the track gives no range.
  if (!GetRelaxClipRange(*track, startTime, end)) startTime = 0.0;
  RelaxParams params;
  // Stored settings come first, so a field that does not parse keeps its stored value. The new
  // length comes from the duration field, not from the clip's end, which is why that end is read
  // above but not used.
  ReadRelaxParams(*track, params);
  double value = 0.0;
  if (ParseEditDouble(*this, kDurationEdit, value)) params.duration = value;
  if (ParseEditDouble(*this, kStrengthEdit, value)) params.strength = value;
  int iterations = 0;
  if (ParseEditInt(*this, kIterationsEdit, iterations)) params.iterations = iterations;
  params.pinBoundary = IsDlgButtonChecked(kPinBoundary) == BST_CHECKED;
  // Must precede the bake and the cache call, which both use the duration as it stands after this
  // step.
  params = SanitizeRelaxParams(params);

  AnimationManager& manager = *Manager();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // Taken before the bake rewrites the track, for the cache call that follows it.
  const ON_UUID trackId = track->GetTrackId();
  RelaxBakeFailure failure = RelaxBakeFailure::None;
  bool baked = false;
  {
    // One Undo brings the old keys and span back.
    AnimationUndoScope undo(doc, &manager, Tr("undo.relax.rebake", L"Relax Mesh").Array(), TargetId());
    // On failure the reason comes back through the last argument; TooLarge is the one that gets a
    // message below.
    baked = BakeRelaxAnimation(*track, startTime, MotionBakeRate(manager.GetFrameRate()), params, &failure);
    undo.Commit();
  }
  if (!baked) {
    if (failure == RelaxBakeFailure::TooLarge) RhinoApp().Print(L"%ls\n", BakeTooLargeMessage());
    // Puts the track's settings back into the controls, so rejected input does not stay on show as
    // if it had been baked.
    Reload();
    return false;
  }
  // Drops what was cached for the new span: a start of 1 and a duration of 2.5 cover 1 to 3.5.
  manager.InvalidateTrackCaches(trackId, startTime, startTime + params.duration);
  if (doc) doc->SetModifiedFlag(true);
  TimelinePanel().RefreshTimeline();
  Reload();
  return true;
}

void CRelaxMeshInspectorDialog::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
  CInspectorPageStandIn::OnHScroll(code, position, bar);
  // A scroll without a trackbar behind it has no row to update.
  if (m_updating || !bar) return;
  const RelaxSliderRow* row = RelaxSliderRowOf(bar->GetDlgCtrlID());
  if (!row) return;
  // Each row divides by its own scale: position 25 is 2.5 seconds on the duration row but 25 on
  // the iterations row. Writing the field from code raises no focus loss, so the drag itself does
  // not commit.
  const double value = static_cast<double>(bar->SendMessage(TBM_GETPOS)) / row->scale;
  SetDlgItemText(row->edit, FormatRelaxValue(*row, value).Array());
  // A drag or a key step ends in TB_ENDTRACK: one bake per gesture.
  if (code == TB_ENDTRACK) Apply();
}
