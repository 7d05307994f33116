/*
 * Runs the inspector page for one path-follow clip, holding no track data itself: RefreshFromTrack
 * copies the track into the controls, and the handlers send edits back through the GD1 page model
 * functions, reloading once the model reports a change. m_written keeps the text last loaded into
 * each edit field, so a commit can tell typed changes from loaded values. m_refreshing is set
 * while the controls are filled, and the commit, pick and row handlers return early during that
 * time. Scrolling stores a position first and then lays the page out again, because LayoutControls
 * places every control from m_scrollPosition.
 */
#include "panels/GD1TrackInspectorDialog.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/CommandTargets.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "panels/GD1PageModel.h"
#include "panels/InspectorFieldRules.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_get.h"
#include "rh_object.h"
#include "widgets/InspectorPageHost.h"
#include "widgets/ThemePalette.h"

using namespace inspectors;

namespace {

const PageThemeStyle kGD1PageStyle{
    true, &kInspectorControlColours, false, false, false, CGD1TrackInspectorDialog::kThemeTimerMs};

CRhinoDoc* ActiveDocument() { return RhinoApp().ActiveDoc(); }

// A control's text, at most 256 characters as the fields read it.
ON_wString WindowText(HWND hwnd) {
  // A missing control reads as empty text, so callers need no null check of their own.
  if (!hwnd) return ON_wString();
  wchar_t buffer[257] = {};
  ::GetWindowTextW(hwnd, buffer, 257);
  return ON_wString(buffer);
}

// True for the kGD1MaxRows ids starting at first, the same span the message map ranges cover.
// Handlers subtract first to get the row index, so this test must come before that unsigned
// subtraction, which would wrap for a smaller id.
bool IsRowId(UINT id, int first) { return id >= (UINT)first && id < (UINT)(first + kGD1MaxRows); }

}  // namespace

IMPLEMENT_DYNAMIC(CGD1TrackInspectorDialog, CRhinoUiDialog)

BEGIN_MESSAGE_MAP(CGD1TrackInspectorDialog, CInspectorPageStandIn)
ON_BN_CLICKED(kGD1RefreshButton, &CGD1TrackInspectorDialog::OnCommitField)
ON_BN_CLICKED(kGD1CurveButton, &CGD1TrackInspectorDialog::OnSelectCurve)
ON_BN_CLICKED(kGD1ObjectButton, &CGD1TrackInspectorDialog::OnSelectObjectA)
ON_BN_CLICKED(kGD1AddObjectButton, &CGD1TrackInspectorDialog::OnAddObject)
ON_BN_CLICKED(kGD1LabelHintCheck, &CGD1TrackInspectorDialog::OnShowHintLabels)
ON_EN_KILLFOCUS(kGD1LengthEdit, &CGD1TrackInspectorDialog::OnCommitField)
ON_EN_KILLFOCUS(kGD1CountEdit, &CGD1TrackInspectorDialog::OnCommitField)
ON_EN_KILLFOCUS(kGD1SpacingEdit, &CGD1TrackInspectorDialog::OnCommitField)
ON_EN_KILLFOCUS(kGD1CyclesEdit, &CGD1TrackInspectorDialog::OnCommitField)
ON_EN_KILLFOCUS(kGD1StartOffsetEdit, &CGD1TrackInspectorDialog::OnCommitField)
ON_BN_CLICKED(kGD1ReverseCheck, &CGD1TrackInspectorDialog::OnReverse)
ON_BN_CLICKED(kGD1FollowCheck, &CGD1TrackInspectorDialog::OnFollowDirection)
ON_BN_CLICKED(kGD1ReselectCurveButton, &CGD1TrackInspectorDialog::OnReselectCurve)
ON_BN_CLICKED(kGD1ReselectObjectButton, &CGD1TrackInspectorDialog::OnReselectObject)
ON_CONTROL_RANGE(BN_CLICKED, kGD1RowNameFirst, kGD1RowNameFirst + kGD1MaxRows - 1,
                 &CGD1TrackInspectorDialog::OnObjectRowClicked)
ON_CONTROL_RANGE(BN_CLICKED, kGD1RowDeleteFirst, kGD1RowDeleteFirst + kGD1MaxRows - 1,
                 &CGD1TrackInspectorDialog::OnDeleteObjectRow)
ON_CONTROL_RANGE(EN_KILLFOCUS, kGD1RowOffsetFirst, kGD1RowOffsetFirst + kGD1MaxRows - 1,
                 &CGD1TrackInspectorDialog::OnObjectRowOffsetKillFocus)
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CGD1TrackInspectorDialog::CGD1TrackInspectorDialog(CWnd* parent) : CInspectorPageStandIn(IDD, parent, kGD1PageStyle) {}

CGD1TrackInspectorDialog::~CGD1TrackInspectorDialog() = default;

// ---- binding ----

void CGD1TrackInspectorDialog::SetTarget(AnimationManager* manager, const ON_UUID& clipId) {
  // The comparison has to run before the base class stores the new target, as it could no longer
  // see a difference afterwards. Binding the same clip again keeps the scroll position.
  if (manager != Manager() || clipId != TargetId()) ScrollTo(0);
  CInspectorPageStandIn::SetTarget(manager, clipId);
  RefreshFromTrack();
}

void CGD1TrackInspectorDialog::ClearTarget() {
  // Only the stored position and the scroll bar change here; the controls move when
  // RefreshFromTrack lays the page out at the end.
  ScrollTo(0);
  CInspectorPageStandIn::ClearTarget();
  RefreshFromTrack();
}

void CGD1TrackInspectorDialog::ApplyLanguage() {
  CInspectorPageStandIn::ApplyLanguage();
  // Without a window there is nothing to label; OnInitDialog calls this method again once the
  // controls exist.
  if (!m_hWnd) return;
  struct Label {
    int id;
    const char* key;
    const wchar_t* english;
  } static const labels[] = {
      {kGD1AddObjectButton, "ui.gd1.add_object", L"Add object"},
      {kGD1ReselectCurveButton, "ui.common.reselect", L"Reselect"},
      {kGD1ReselectObjectButton, "ui.common.reselect", L"Reselect"},
      {kGD1LengthLabel, "ui.gd1.length", L"Length"},
      {kGD1StartOffsetLabel, "ui.gd1.start_offset", L"Start offset"},
      {kGD1CountLabel, "ui.gd1.count", L"Count"},
      {kGD1SpacingLabel, "ui.gd1.spacing", L"Spacing"},
      {kGD1CyclesLabel, "ui.gd1.cycles", L"Cycles"},
      {kGD1ReverseCheck, "ui.gd1.reverse", L"Reverse"},
      {kGD1FollowCheck, "ui.gd1.follow_dir", L"Follow direction"},
      {kGD1LabelHintCheck, "ui.gd1.label_hint", L"Show hint labels"},
  };
  for (const Label& l : labels) ::SetDlgItemTextW(m_hWnd, l.id, Tr(l.key, l.english).Array());
  const ON_wString deleteText = Tr("ui.common.delete", L"Delete");
  const ON_wString offsetLabel = Tr("ui.gd1.start_offset_label", L"Start offset:");
  // Row controls are created at run time, so they are reached through their handle vectors and not
  // through the label table. Hidden rows are relabelled too, since EnsureObjectRows later shows
  // them again without setting their label.
  for (HWND h : m_rowDeletes) ::SetWindowTextW(h, deleteText.Array());
  for (HWND h : m_rowLabels) ::SetWindowTextW(h, offsetLabel.Array());
  // The curve, object and row name texts come from the page model and not from the table above, so
  // they are read again as well.
  RefreshFromTrack();
}

// ---- refresh ----

void CGD1TrackInspectorDialog::SetField(int id, const ON_wString& text, bool remember) {
  ::SetDlgItemTextW(m_hWnd, id, text.Array());
  // Remembered text is the baseline that a later commit compares with. Buttons pass false because
  // their captions are never read back as input.
  if (remember) m_written.Remember(id, text);
}

ON_wString CGD1TrackInspectorDialog::FieldText(int id) const { return WindowText(::GetDlgItem(m_hWnd, id)); }

// Reloads everything the page shows from the track, in a fixed order: texts and checks, then rows,
// then enabling, then layout. Text typed but not committed is overwritten, so handlers commit
// before they call this.
void CGD1TrackInspectorDialog::RefreshFromTrack() {
  if (!m_hWnd) return;
  // Filling, hiding or disabling controls can raise notifications such as a lost focus. While this
  // flag is set the handlers ignore them, so a half-filled page is not written back into the
  // track.
  m_refreshing = true;
  const GD1PageTexts texts = ReadGD1PageTexts(Manager(), TargetId(), ActiveDocument());
  SetField(kGD1CurveButton, texts.curveButton, false);
  SetField(kGD1ObjectButton, texts.objectButton, false);
  SetField(kGD1LengthEdit, texts.length, true);
  SetField(kGD1CountEdit, texts.count, true);
  SetField(kGD1SpacingEdit, texts.spacing, true);
  SetField(kGD1CyclesEdit, texts.cycles, true);
  SetField(kGD1StartOffsetEdit, texts.startOffset, true);
  ::CheckDlgButton(m_hWnd, kGD1ReverseCheck, texts.reverse ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, kGD1FollowCheck, texts.follow ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, kGD1LabelHintCheck,
                   PluginSettings::Instance().IsGd1LabelHintEnabled() ? BST_CHECKED : BST_UNCHECKED);
  // Rows must exist before the loop below fills them. An unresolved target gives a count of 0,
  // which hides all rows.
  EnsureObjectRows(texts.valid ? (int)texts.rowNames.size() : 0);
  const ON_wString deleteText = Tr("ui.common.delete", L"Delete");
  // Both limits are needed: the track may have more extra objects than the page has rows, and the
  // page may keep more rows than the track now has objects.
  for (size_t i = 0; i < texts.rowNames.size() && i < m_rowNames.size(); ++i) {
    ::SetWindowTextW(m_rowNames[i], texts.rowNames[i].Array());
    ::SetWindowTextW(m_rowDeletes[i], deleteText.Array());
    ::SetWindowTextW(m_rowEdits[i], texts.rowOffsets[i].Array());
    // A row's offset is remembered under its edit control's id, the same key that CommitEdits and
    // OnObjectRowOffsetKillFocus look up.
    m_written.Remember(kGD1RowOffsetFirst + (int)i, texts.rowOffsets[i]);
  }
  static const int editable[] = {kGD1LengthEdit,          kGD1LengthLabel,          kGD1CountEdit,
                                 kGD1SpacingEdit,         kGD1CyclesEdit,           kGD1StartOffsetEdit,
                                 kGD1ReselectCurveButton, kGD1ReselectObjectButton, kGD1ReverseCheck,
                                 kGD1FollowCheck,         kGD1LabelHintCheck,       kGD1RefreshButton,
                                 kGD1CurveButton,         kGD1ObjectButton,         kGD1AddObjectButton};
  for (int id : editable) ::EnableWindow(::GetDlgItem(m_hWnd, id), texts.valid);
  for (size_t i = 0; i < m_rowNames.size(); ++i)
    for (HWND h : {m_rowNames[i], m_rowEdits[i], m_rowDeletes[i]}) ::EnableWindow(h, texts.valid);
  // Cleared only after the last control has been filled and enabled; the layout that follows
  // changes positions and visibility, not values.
  m_refreshing = false;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // The row count may have changed, so the content height and scroll range are worked out again.
  // GetClientRect has its origin at 0,0, so right and bottom are the width and height.
  LayoutControls(client.right, client.bottom);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- commits ----

bool CGD1TrackInspectorDialog::CommitEdits() {
  if (m_refreshing || !m_hWnd) return false;
  GD1CommitInput input;
  const std::pair<GD1FieldText*, int> fields[] = {{&input.fields.count, kGD1CountEdit},
                                                  {&input.fields.spacing, kGD1SpacingEdit},
                                                  {&input.fields.cycles, kGD1CyclesEdit},
                                                  {&input.fields.startOffset, kGD1StartOffsetEdit},
                                                  {&input.fields.length, kGD1LengthEdit}};
  // With a loaded count of "10", leaving the field untouched gives changed = false, while typing
  // "12" gives changed = true. Comparing text and not numbers means that a displayed value
  // shortened by formatting does not count as an edit.
  for (const auto& [field, id] : fields) {
    field->text = FieldText(id);
    field->changed = m_written.Changed(id, field->text);
  }
  // The check boxes carry no changed flag; their present state is passed each time, so it must
  // already be the wanted one when this runs.
  input.reverse = ::IsDlgButtonChecked(m_hWnd, kGD1ReverseCheck) == BST_CHECKED;
  input.follow = ::IsDlgButtonChecked(m_hWnd, kGD1FollowCheck) == BST_CHECKED;
  // Goes through every created row, hidden ones included, so that an index in rowOffsets equals
  // the row index on the page.
  for (size_t i = 0; i < m_rowEdits.size(); ++i) {
    GD1FieldText row;
    row.text = WindowText(m_rowEdits[i]);
    row.changed = m_written.Changed(kGD1RowOffsetFirst + (int)i, row.text);
    input.rowOffsets.push_back(row);
  }
  if (!CommitGD1Fields(Manager(), TargetId(), ActiveDocument(), input)) return false;
  // Reloading shows the values as the track now holds them and makes them the new baseline, so the
  // same edit is not reported as changed again.
  RefreshFromTrack();
  return true;
}

void CGD1TrackInspectorDialog::OnCommitField() { CommitEdits(); }
// Enter commits the fields and leaves the page open; the base implementation, which would end the
// dialog, is not called.
void CGD1TrackInspectorDialog::OnOK() { CommitEdits(); }
// Escape closes the inspector through its host, without a commit call of its own.
void CGD1TrackInspectorDialog::OnCancel() { PageHost().CloseInspector(); }

// The boxes have the BS_CHECKBOX style, which does not flip on a click, so the page flips them
// here. This must happen before CommitEdits, which reads the new state from the control: a click
// on an unchecked Reverse box first checks it and then commits reverse = true.
void CGD1TrackInspectorDialog::ToggleAndCommit(int checkBoxId) {
  if (m_refreshing) return;
  const bool checked = ::IsDlgButtonChecked(m_hWnd, checkBoxId) == BST_CHECKED;
  ::CheckDlgButton(m_hWnd, checkBoxId, checked ? BST_UNCHECKED : BST_CHECKED);
  CommitEdits();
  ::RedrawWindow(::GetDlgItem(m_hWnd, checkBoxId), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CGD1TrackInspectorDialog::OnReverse() { ToggleAndCommit(kGD1ReverseCheck); }
void CGD1TrackInspectorDialog::OnFollowDirection() { ToggleAndCommit(kGD1FollowCheck); }

void CGD1TrackInspectorDialog::OnShowHintLabels() {
  if (m_refreshing) return;
  // This is the new state, the opposite of what the box shows now. The switch is a plug-in setting
  // and not part of the track, so it bypasses CommitEdits and is saved at once; the redraw lets
  // the views pick it up.
  const bool checked = ::IsDlgButtonChecked(m_hWnd, kGD1LabelHintCheck) != BST_CHECKED;
  ::CheckDlgButton(m_hWnd, kGD1LabelHintCheck, checked ? BST_CHECKED : BST_UNCHECKED);
  PluginSettings::Instance().SetGd1LabelHintEnabled(checked);
  PluginSettings::Instance().Save();
  if (CRhinoDoc* doc = ActiveDocument()) doc->Redraw();
  ::RedrawWindow(::GetDlgItem(m_hWnd, kGD1LabelHintCheck), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---- picks, selection and rows ----

ON_UUID CGD1TrackInspectorDialog::PickTargetObject() {
  CRhinoDoc* doc = ActiveDocument();
  if (!doc) return ON_nil_uuid;
  doc->UnselectAll();
  doc->Redraw();
  CRhinoGetObject go;
  go.SetCommandPrompt(Tr("prompt.gd1.select_target", L"Select an object").Array());
  // All geometry types except curves: the mask has every bit set but the curve bit.
  go.SetGeometryFilter(0xFFFFFFFFu & ~static_cast<unsigned int>(ON::curve_object));
  go.EnableSubObjectSelect(false);
  go.EnableGroupSelect(false);
  // Objects selected beforehand are not accepted, so the user has to make a fresh pick.
  go.EnablePreSelect(false, true);
  go.EnableDeselectAllBeforePostSelect(true);
  // A minimum and maximum of one ends the prompt with the first object picked; every other
  // outcome, including Escape, is treated as no pick.
  if (go.GetObjects(1, 1) != CRhinoGet::object || go.ObjectCount() < 1) return ON_nil_uuid;
  const CRhinoObject* picked = go.Object(0).Object();
  if (!picked || picked->IsDeleted()) return ON_nil_uuid;
  return vorlane::commands::ResolveProxySource(*doc, *picked);
}

void CGD1TrackInspectorDialog::OnReselectCurve() {
  // The target is checked before the prompt opens, so the user is not asked to pick for a clip
  // that no longer resolves.
  if (m_refreshing || !ResolveGD1Target(Manager(), TargetId())) return;
  CRhinoDoc* doc = ActiveDocument();
  if (!doc) return;
  doc->UnselectAll();
  doc->Redraw();
  CRhinoGetObject go;
  go.SetCommandPrompt(Tr("prompt.gd1.select_curve", L"Select a curve").Array());
  // The reverse of the filter in PickTargetObject: only curves can be picked. The curve's own id
  // is then used, without the proxy lookup made for objects.
  go.SetGeometryFilter(ON::curve_object);
  go.EnableSubObjectSelect(false);
  go.EnableGroupSelect(false);
  go.EnablePreSelect(false, true);
  go.EnableDeselectAllBeforePostSelect(true);
  if (go.GetObjects(1, 1) != CRhinoGet::object || go.ObjectCount() < 1) return;
  const CRhinoObject* picked = go.Object(0).Object();
  if (!picked || picked->IsDeleted()) return;
  if (ReselectGD1Curve(Manager(), TargetId(), doc, picked->ModelObjectId())) RefreshFromTrack();
}

void CGD1TrackInspectorDialog::OnReselectObject() {
  if (m_refreshing || !ResolveGD1Target(Manager(), TargetId())) return;
  const ON_UUID picked = PickTargetObject();
  // Only a real change reloads the page; any other result leaves the controls as they are.
  if (ReselectGD1Object(Manager(), TargetId(), ActiveDocument(), picked) == GD1ReselectResult::Changed)
    RefreshFromTrack();
}

void CGD1TrackInspectorDialog::OnAddObject() {
  if (m_refreshing || !ResolveGD1Target(Manager(), TargetId())) return;
  const ON_UUID picked = PickTargetObject();
  // The new row's offset is taken from the text now in the start offset field, whether or not that
  // text has been committed.
  if (AddGD1ExtraObject(Manager(), TargetId(), ActiveDocument(), picked, FieldText(kGD1StartOffsetEdit)))
    RefreshFromTrack();
}

void CGD1TrackInspectorDialog::OnSelectCurve() {
  if (m_refreshing) return;
  if (const GD1Target target = ResolveGD1Target(Manager(), TargetId()))
    SelectDocumentObject(ActiveDocument(), target.track->GetPathCurveId());
}

void CGD1TrackInspectorDialog::OnSelectObjectA() {
  if (m_refreshing) return;
  if (const GD1Target target = ResolveGD1Target(Manager(), TargetId())) {
    // The track's target object id wins when it is set; a nil one falls back to the track's object
    // id.
    const ON_UUID id = ON_UuidIsNil(target.track->GetTargetObjectId()) ? target.track->GetObjectId()
                                                                       : target.track->GetTargetObjectId();
    SelectDocumentObject(ActiveDocument(), id);
  }
}

void CGD1TrackInspectorDialog::OnObjectRowClicked(UINT id) {
  if (m_refreshing || !IsRowId(id, kGD1RowNameFirst)) return;
  const GD1Target target = ResolveGD1Target(Manager(), TargetId());
  const size_t row = id - kGD1RowNameFirst;
  // The row is checked against the track and not against the buttons, since the list may have
  // become shorter since the last refresh and the index would then lie outside it.
  if (target && row < target.track->GD1ExtraObjectCount())
    SelectDocumentObject(ActiveDocument(), target.track->GD1ExtraObjects()[row].objectId);
}

void CGD1TrackInspectorDialog::OnDeleteObjectRow(UINT id) {
  if (m_refreshing || !IsRowId(id, kGD1RowDeleteFirst)) return;
  if (DeleteGD1ExtraObject(Manager(), TargetId(), ActiveDocument(), (int)(id - kGD1RowDeleteFirst))) RefreshFromTrack();
}

void CGD1TrackInspectorDialog::OnObjectRowOffsetKillFocus(UINT id) {
  if (m_refreshing || !IsRowId(id, kGD1RowOffsetFirst)) return;
  const size_t row = id - kGD1RowOffsetFirst;
  if (row >= m_rowEdits.size()) return;
  const ON_wString text = WindowText(m_rowEdits[row]);
  // Merely tabbing through the field leaves the text equal to the remembered one, so no write
  // takes place.
  if (!m_written.Changed((int)id, text)) return;
  if (SetGD1RowOffset(Manager(), TargetId(), ActiveDocument(), (int)row, text)) RefreshFromTrack();
}

// ---- rows and layout ----

void CGD1TrackInspectorDialog::EnsureObjectRows(int count) {
  if (!m_hWnd) {
    m_visibleRowCount = 0;
    return;
  }
  m_visibleRowCount = std::clamp(count, 0, kGD1MaxRows);
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  const HINSTANCE instance = AfxGetInstanceHandle();
  auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    // Position and size are placeholders; LayoutControls moves the control to its real place.
    HWND h = ::CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 10, 10, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (h && font) ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (h) ::ShowWindow(h, SW_SHOW);
    return h;
  };
  while ((int)m_rowNames.size() < m_visibleRowCount) {
    // The present size is the index of the row being added, which ties control id and vector index
    // together: the row with index 2 gets kGD1RowNameFirst + 2.
    const int k = (int)m_rowNames.size();
    m_rowNames.push_back(make(L"BUTTON", L"", WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW, kGD1RowNameFirst + k));
    m_rowDeletes.push_back(make(L"BUTTON", Tr("ui.common.delete", L"Delete").Array(),
                                WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW, kGD1RowDeleteFirst + k));
    // Labels share the id -1 and so cannot be found by id. LayoutControls takes them from
    // m_rowLabels instead.
    m_rowLabels.push_back(make(L"STATIC", Tr("ui.gd1.start_offset_label", L"Start offset:").Array(), 0, -1));
    m_rowEdits.push_back(
        make(L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_RIGHT, kGD1RowOffsetFirst + k));
  }
  for (size_t i = 0; i < m_rowNames.size(); ++i) {
    const int show = (int)i < m_visibleRowCount ? SW_SHOW : SW_HIDE;
    for (HWND h : {m_rowNames[i], m_rowLabels[i], m_rowEdits[i], m_rowDeletes[i]}) ::ShowWindow(h, show);
  }
}

// Collects sizes and text widths for LayoutGD1Page, which computes the placements, and then
// applies them to the windows. The measuring callbacks keep window access here and out of the
// layout rules.
void CGD1TrackInspectorDialog::LayoutControls(int width, int height) {
  if (!m_hWnd) return;
  GD1LayoutInput in;
  in.width = width;
  in.height = height;
  in.scrollPosition = m_scrollPosition;
  in.visibleRowCount = m_visibleRowCount;
  in.existingRowCount = (int)m_rowNames.size();
  const HWND page = m_hWnd;
  in.controlSize = [page](int id, int& w, int& h) {
    const HWND child = ::GetDlgItem(page, id);
    if (!child) return false;
    RECT r;
    ::GetWindowRect(child, &r);
    w = r.right - r.left;
    h = r.bottom - r.top;
    return true;
  };
  in.labelTextWidth = [page](int id) { return inspectors::LabelTextWidth(page, id); };
  // The Add object caption is measured in the Reselect button's font. The old font goes back into
  // the device context before it is released, as GDI expects.
  if (HWND reselect = ::GetDlgItem(m_hWnd, kGD1ReselectCurveButton)) {
    const ON_wString text = Tr("ui.gd1.add_object", L"Add object");
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(reselect, WM_GETFONT, 0, 0)));
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(dc, text.Array(), text.Length(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    in.addObjectTextWidth = size.cx;
  }
  const GD1Layout layout = LayoutGD1Page(in);
  m_maximumScroll = layout.maximumScroll;
  // The layout returns the position it used, which replaces the requested one. It has to be stored
  // before the scroll bar is updated, so that bar and controls agree.
  m_scrollPosition = layout.scrollPosition;
  ShowVerticalScroll(m_maximumScroll, layout.contentHeight, height, m_scrollPosition);
  for (const GD1Placement& p : layout.placements) {
    HWND child = nullptr;
    // Ids in the label range stand only for a row index, as the label windows do not carry them.
    // For kGD1RowLabelFirst + 1 the window is m_rowLabels[1].
    if (p.id >= kGD1RowLabelFirst && p.id < kGD1RowLabelFirst + kGD1MaxRows) {
      const size_t row = p.id - kGD1RowLabelFirst;
      child = row < m_rowLabels.size() ? m_rowLabels[row] : nullptr;
    } else {
      child = ::GetDlgItem(m_hWnd, p.id);
    }
    // Sizing can trigger a layout before all controls exist, so placements without a window are
    // skipped.
    if (!child) continue;
    if (!p.shown) {
      ::ShowWindow(child, SW_HIDE);
      continue;
    }
    ::ShowWindow(child, SW_SHOW);
    ::MoveWindow(child, p.rect.left, p.rect.top, p.rect.right - p.rect.left, p.rect.bottom - p.rect.top, TRUE);
  }
}

// Stores the position and moves the scroll bar thumb, but not the controls; callers must lay the
// page out afterwards. Without a window the position is kept for the next layout.
void CGD1TrackInspectorDialog::ScrollTo(int position) {
  m_scrollPosition = position;
  if (!m_hWnd) return;
  ::SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
}

void CGD1TrackInspectorDialog::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  if (m_maximumScroll <= 0) {
    CRhinoUiDialog::OnVScroll(code, position, bar);
    return;
  }
  const SCROLLINFO info = VerticalScrollInfo();
  // Uses the tracking position from SCROLLINFO, because the position argument of the message
  // carries only 16 bits.
  const int next = ScrollRequestPosition((int)code, m_scrollPosition, (int)info.nPage, info.nTrackPos, m_maximumScroll);
  if (next == m_scrollPosition) return;
  ScrollTo(next);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  LayoutControls(client.right, client.bottom);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

BOOL CGD1TrackInspectorDialog::OnMouseWheel(UINT flags, short delta, CPoint point) {
  // A turn of less than one notch, such as a delta of 60 against WHEEL_DELTA of 120, divides to 0
  // and goes to the base class, as does a wheel turn at either end of the range.
  if (m_maximumScroll > 0 && delta / WHEEL_DELTA != 0) {
    const int next = WheelScrollPosition(delta, m_scrollPosition, m_maximumScroll);
    if (next != m_scrollPosition) {
      ScrollTo(next);
      RECT client;
      ::GetClientRect(m_hWnd, &client);
      LayoutControls(client.right, client.bottom);
      ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
      return TRUE;
    }
  }
  return CRhinoUiDialog::OnMouseWheel(flags, delta, point);
}

void CGD1TrackInspectorDialog::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDialog::OnSize(type, cx, cy);
  if (m_hWnd) LayoutControls(cx, cy);
}

// ---- life cycle ----

BOOL CGD1TrackInspectorDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  ModifyStyle(0, WS_VSCROLL);
  ::ShowScrollBar(m_hWnd, SB_VERT, FALSE);
  MakeChildWindow(*this);
  ::ShowWindow(::GetDlgItem(m_hWnd, kGD1RefreshButton), SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDCANCEL), SW_HIDE);

  HWND add = ::GetDlgItem(m_hWnd, kGD1AddObjectButton);
  CWnd::ModifyStyle(add, BS_TYPEMASK, BS_OWNERDRAW, 0);
  ::SetWindowTextW(add, Tr("ui.gd1.add_object", L"Add object").Array());
  LOGFONTW lf{};
  HFONT current = reinterpret_cast<HFONT>(::SendMessageW(add, WM_GETFONT, 0, 0));
  // Derives a bold, slightly larger font from the button's own. A negative lfHeight is a character
  // height, so growing means subtracting: -11 becomes -13, while -4 would give -6 and is held at
  // -8. A positive height is a cell height and gains 2.
  if (current && ::GetObjectW(current, sizeof lf, &lf)) {
    lf.lfWeight = FW_BOLD;
    if (lf.lfHeight < 0)
      lf.lfHeight = std::min<LONG>(lf.lfHeight - 2, -8);
    else if (lf.lfHeight > 0)
      lf.lfHeight += 2;
    // A CFont must be empty before a new font is attached to it. WM_SETFONT passes only the handle
    // and ownership stays with m_boldFont, so the member has to live as long as the button uses
    // it.
    m_boldFont.DeleteObject();
    if (m_boldFont.CreateFontIndirect(&lf))
      ::SendMessageW(add, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.m_hObject), TRUE);
  }
  for (int id : {kGD1CurveButton, kGD1ObjectButton, kGD1ReselectCurveButton, kGD1ReselectObjectButton})
    CWnd::ModifyStyle(::GetDlgItem(m_hWnd, id), BS_TYPEMASK, BS_OWNERDRAW, 0);
  // Plain check boxes with notification: the page toggles them itself.
  for (int id : {kGD1ReverseCheck, kGD1FollowCheck, kGD1LabelHintCheck}) {
    HWND box = ::GetDlgItem(m_hWnd, id);
    // The button type is a value in the low bits and not a set of flags, so the next call clears
    // the whole type mask before it sets BS_CHECKBOX. BS_NOTIFY lies outside that mask and stays
    // set.
    CWnd::ModifyStyle(box, 0, BS_OWNERDRAW | BS_NOTIFY, SWP_FRAMECHANGED);
    CWnd::ModifyStyle(box, BS_TYPEMASK, BS_CHECKBOX, SWP_FRAMECHANGED);
  }
  ApplyTheme(true);
  StartThemePoll();
  ApplyLanguage();
  RefreshFromTrack();
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  LayoutControls(client.right, client.bottom);
  return TRUE;
}

void CGD1TrackInspectorDialog::OnDestroy() {
  m_boldFont.DeleteObject();
  CInspectorPageStandIn::OnDestroy();
}

// ---- theme and drawing ----

COLORREF CGD1TrackInspectorDialog::ControlTextColour(CWnd* control) const {
  const ThemeControlPalette& palette = GetThemeControlPalette();
  // A null control or one without a window counts as disabled and gets the dimmed colour.
  const bool enabled = control && control->m_hWnd && ::IsWindowEnabled(control->m_hWnd);
  return enabled ? palette[kThemeRowText] : palette[kThemeRowTextDisabled];
}

void CGD1TrackInspectorDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  // The base class handles the item first; the buttons recognised below are then painted over its
  // result, and other controls keep what it drew.
  CRhinoUiDialog::OnDrawItem(id, item);
  if (!item || !item->hDC) return;
  const bool addObject = id == kGD1AddObjectButton;
  const bool name = id == kGD1CurveButton || id == kGD1ObjectButton || IsRowId((UINT)id, kGD1RowNameFirst);
  const bool action =
      id == kGD1ReselectCurveButton || id == kGD1ReselectObjectButton || IsRowId((UINT)id, kGD1RowDeleteFirst);
  if (!addObject && !name && !action) return;
  const ThemeControlPalette& palette = GetThemeControlPalette();
  const bool enabled = !(item->itemState & ODS_DISABLED);
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  const bool focused = (item->itemState & ODS_FOCUS) != 0;
  COLORREF face, text;
  if (addObject) {
    face = enabled ? GetThemeAccentPalette()[kThemeAccentGreen] : palette[kThemeRowOddDisabled];
    text = enabled ? RGB(255, 255, 255) : palette[kThemeDisabledText];
  } else {
    face = enabled ? palette[kThemeFieldBackground] : palette[kThemeRowEvenDisabled];
    text = enabled ? palette[kThemeRowText] : palette[kThemeRowTextDisabled];
    // Pressed feedback goes against the theme: lighter by 12 per channel in dark mode, darker by
    // 18 otherwise, so a channel of 240 becomes 222.
    if (pressed && enabled) face = ShiftColor(face, Theme().Mode() == kThemeModeDark ? 12 : -18);
  }
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  HBRUSH faceBrush = ::CreateSolidBrush(face);
  ::FillRect(dc, &r, faceBrush);
  ::DeleteObject(faceBrush);
  if (!addObject) {
    HBRUSH border = ::CreateSolidBrush(palette[kThemeBorder]);
    ::FrameRect(dc, &r, border);
    ::DeleteObject(border);
  }
  wchar_t buffer[513] = {};
  ::GetWindowTextW(item->hwndItem, buffer, 513);
  HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(item->hwndItem, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, text);
  RECT textRect{r.left + 6, r.top, r.right - 6, r.bottom};
  // Object names are left aligned and cut with an ellipsis when too long; action captions are
  // centred.
  const UINT format =
      name ? (DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS) : (DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::DrawTextW(dc, buffer, -1, &textRect, format);
  ::SelectObject(dc, oldFont);
  if (focused && enabled) {
    RECT f = r;
    ::InflateRect(&f, -3, -3);
    ::DrawFocusRect(dc, &f);
  }
}
