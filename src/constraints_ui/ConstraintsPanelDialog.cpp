/*
 * Builds the panel's window, places its controls and fills them from the active document.
 * OnInitDialog attaches the template controls, creates the rest at run time, and only then
 * registers the watcher whose events call RefreshFromSelection. That method reduces the selection
 * to one owner, picks the current type, looks up the matching constraint and leaves the outcome in
 * members, from which RefreshParameterFields fills the parameter area. Layout runs apart from
 * this: sizes are measured here, cpanel::LayoutControls computes the rectangles, and the results
 * are applied to the windows. m_updating is true while a refresh writes to the controls.
 */
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "constraints_ui/ConstraintsPanelKinds.h"

#include <algorithm>

#include "animation/IdleQueues.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "constraints/ConstraintQueries.h"
#include "rhinoSdk.h"

using namespace cpanel;

namespace {

// The template controls attached to members, and the ten of the parameter
// area that the panel shows while it has an owner and a current type.
// Pixels between the guide-line rows and the parameter area.
constexpr int kParameterAreaGap = 6;
// The order matters: LayoutParameterArea matches this array with m_parameterPlaces and with the
// computed rectangles by index.
constexpr int kParameterArea[] = {kEnabledCheck, kTargetLabel, kPickButton,    kDeleteButton, kInvertCheck,
                                  kFirstCaption, kFirstEdit,   kSecondCaption, kSecondEdit,   kDetailsText};

// Child, visible, tab stop, notify, owner-drawn.
constexpr DWORD kIconButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW;
// SS_CENTERIMAGE centres a single line of text vertically, so the captions line up with the taller
// controls in their row.
constexpr DWORD kRuntimeStaticStyle = WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE;
// TBS_FIXEDLENGTH keeps the thumb at the length OnInitDialog sets with TBM_SETTHUMBLENGTH.
constexpr DWORD kSliderStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_BOTH | TBS_NOTICKS | TBS_FIXEDLENGTH;

// Height at which the four constraint buttons (fixed, axis link, slider link, look) are asked for
// their ideal size; unbind and the lines toggle use the guide row's height below.
constexpr int kIconRowHeight = 34;
constexpr int kGuideRowHeight = 24;

// Measures a button for the layout. Without a live window exists is false and the size is not
// measured, so the layout can run before the buttons are created.
ButtonIdeal IdealOf(const CAddKeyButton& button, int height) {
  ButtonIdeal ideal;
  ideal.exists = button.m_hWnd && ::IsWindow(button.m_hWnd);
  if (ideal.exists) {
    const CSize size = button.GetIdealSize(height);
    ideal.size = Size{size.cx, size.cy};
  }
  return ideal;
}

// Does nothing for a control without a live window, so callers can apply a whole layout without
// checking each control.
void MoveTo(CWnd& window, const Rect& r) {
  if (window.m_hWnd && ::IsWindow(window.m_hWnd)) window.MoveWindow(r.x, r.y, r.w, r.h, TRUE);
}

// A non-null handle is not enough, as it may belong to a window already destroyed; IsWindow covers
// that case.
bool HasWindow(const CWnd& window) { return window.m_hWnd && ::IsWindow(window.m_hWnd); }

void SetTextOf(CWnd& window, const wchar_t* text) {
  if (HasWindow(window)) window.SetWindowText(text);
}

void EnableOf(CWnd& window, bool enable) {
  if (HasWindow(window)) window.EnableWindow(enable ? TRUE : FALSE);
}

}  // namespace

IMPLEMENT_DYNCREATE(CConstraintsPanelDialog, CRhinoUiDialog)

BEGIN_MESSAGE_MAP(CConstraintsPanelDialog, CThemedPage)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_NOTIFY(NM_CUSTOMDRAW, kLineWidthSlider, &CConstraintsPanelDialog::OnSliderCustomDraw)
ON_BN_CLICKED(kAxisLinkButton, &CConstraintsPanelDialog::OnRunJXCX1)
ON_BN_CLICKED(kSliderLinkButton, &CConstraintsPanelDialog::OnRunJXHK1)
ON_BN_CLICKED(kFixedButton, &CConstraintsPanelDialog::OnRunJXGD1)
ON_BN_CLICKED(kLookButton, &CConstraintsPanelDialog::OnRunJXLook1)
ON_BN_CLICKED(kUnbindButton, &CConstraintsPanelDialog::OnRunJXJB1)
ON_BN_CLICKED(kLinesButton, &CConstraintsPanelDialog::OnToggleLines)
ON_BN_CLICKED(kDeleteButton, &CConstraintsPanelDialog::OnDeleteConstraint)
ON_BN_CLICKED(kPickButton, &CConstraintsPanelDialog::OnPickTarget)
ON_CBN_SELCHANGE(kLineStyleCombo, &CConstraintsPanelDialog::OnLineStyleSelChange)
ON_BN_CLICKED(kEnabledCheck, &CConstraintsPanelDialog::OnParameterFieldChanged)
ON_BN_CLICKED(kInvertCheck, &CConstraintsPanelDialog::OnParameterFieldChanged)
ON_EN_KILLFOCUS(kFirstEdit, &CConstraintsPanelDialog::OnParameterFieldChanged)
ON_EN_KILLFOCUS(kSecondEdit, &CConstraintsPanelDialog::OnParameterFieldChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Edits and lists opaque on the field colour, buttons and statics transparent
// on the background, in the theme's text colour.
// clang-format off
const ControlColourRules kConstraintsPanelColours = {{
    /* message box */ {ControlColourRule::kNone, ControlColourRule::kNone, 0, false},
    /* edit */        {ControlColourRule::kField, ControlColourRule::kField, OPAQUE, true},
    /* list box */    {ControlColourRule::kField, ControlColourRule::kField, OPAQUE, true},
    /* button */      {ControlColourRule::kBackground, ControlColourRule::kNone, TRANSPARENT, true},
    /* dialog */      {ControlColourRule::kBackground, ControlColourRule::kBackground, 0, false},
    /* scroll bar */  {ControlColourRule::kBackground, ControlColourRule::kBackground, 0, false},
    /* static */      {ControlColourRule::kBackground, ControlColourRule::kNone, TRANSPARENT, true},
}};
// clang-format on
const PageThemeStyle kConstraintsPanelStyle{
    false, &kConstraintsPanelColours, true, false, false, CConstraintsPanelDialog::kThemeTimerMs};

}  // namespace

// The defaulted parent lets DYNCREATE construct the panel without arguments.
CConstraintsPanelDialog::CConstraintsPanelDialog(CWnd* parent) : CThemedPage(IDD, parent, kConstraintsPanelStyle) {}

CConstraintsPanelDialog::~CConstraintsPanelDialog() = default;

// The order of steps counts: controls must exist before their texts, font and images are set, and
// the final layout needs all of these because it measures captions and buttons.
BOOL CConstraintsPanelDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  // Keeps the panel's own background painting from drawing over its children, which would flicker
  // on each repaint.
  ModifyStyle(0, WS_CLIPCHILDREN);

  // Pairs each member with its template control id. A new template control needs a row here before
  // its member can be used.
  struct Attach {
    CWnd* member;
    int id;
  } const attached[] = {
      {&m_ownerLabel, kOwnerLabel},   {&m_typeCombo, kTypeCombo},    {&m_lineStyleCombo, kLineStyleCombo},
      {&m_btnAdd, kAddButton},        {&m_btnDelete, kDeleteButton}, {&m_chkEnabled, kEnabledCheck},
      {&m_targetLabel, kTargetLabel}, {&m_btnPick, kPickButton},     {&m_chkInvert, kInvertCheck},
      {&m_angleLabel, kFirstCaption}, {&m_angleEdit, kFirstEdit},    {&m_offsetLabel, kSecondCaption},
      {&m_offsetEdit, kSecondEdit},   {&m_details, kDetailsText}};
  // A member that already has a window is skipped, since a CWnd must not be attached twice.
  for (const Attach& a : attached)
    if (!HasWindow(*a.member)) a.member->SubclassDlgItem(a.id, this);
  // First pass: fills the two template combos. The run-time captions and icon buttons do not exist
  // yet and are passed over by the HasWindow checks; the second call below reaches them.
  ApplyLocalizedTexts();

  // Everything of the template but the line style combo starts hidden.
  for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    // The range test relies on the numeric order of the ids from kOwnerLabel to kSecondCaption.
    // Statics without an id of their own report -1, or 65535 when the id is kept as 16 bits, so
    // both are tested.
    const int id = ::GetDlgCtrlID(child->m_hWnd);
    if ((id >= kOwnerLabel && id <= kSecondCaption) || id == -1 || id == 0xFFFF) child->ShowWindow(SW_HIDE);
  }

  // The controls are created with no size, as LayoutControls gives them their rectangles at the
  // end.
  const RECT empty{0, 0, 0, 0};
  if (!HasWindow(m_guideLineLabel)) m_guideLineLabel.Create(L"", kRuntimeStaticStyle, empty, this, kGuideLineCaption);
  if (!HasWindow(m_lineWidthLabel)) m_lineWidthLabel.Create(L"", kRuntimeStaticStyle, empty, this, kLineWidthCaption);
  if (!HasWindow(m_lineWidthValue)) m_lineWidthValue.Create(L"1", kRuntimeStaticStyle, empty, this, kLineWidthValue);
  if (!HasWindow(m_lineWidthSlider)) m_lineWidthSlider.Create(kSliderStyle, empty, this, kLineWidthSlider);
  if (HasWindow(m_lineWidthSlider)) {
    m_lineWidthSlider.SetRange(kSliderMin, kSliderMax, TRUE);
    // 96 dpi is the fallback when no device context can be had. The thumb length scales with it:
    // 20 pixels at 96 dpi, 30 at 144.
    int dpi = 96;
    if (CDC* dc = GetDC()) {
      dpi = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
      ReleaseDC(dc);
    }
    m_lineWidthSlider.SendMessage(TBM_SETTHUMBLENGTH, static_cast<WPARAM>(MulDiv(20, dpi, 96)));
    // Page and line steps are both 1, so a track click or an arrow key moves the slider by a
    // single position.
    m_lineWidthSlider.SetPageSize(1);
    m_lineWidthSlider.SetLineSize(1);
    ::SetWindowSubclass(m_lineWidthSlider.m_hWnd, &ConstraintsHotTrackProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // The saved level has to be turned into a slider position first, and the range must be set
    // before it, or the position would be clamped to the old range.
    m_lineWidthSlider.SetPos(LineWidthLevelToSliderPos(PluginSettings::Instance().GetLineWidthLevel()));
  }
  // Reads the slider's position, so it must come after SetPos.
  UpdateLineWidthLabel();
  // Controls created at run time start with the system font, not the dialog's, and would look
  // different and measure wrongly in TextWidthOf.
  if (CFont* font = GetFont()) {
    for (CWnd* w : {static_cast<CWnd*>(&m_lineStyleCombo), static_cast<CWnd*>(&m_guideLineLabel),
                    static_cast<CWnd*>(&m_lineWidthLabel), static_cast<CWnd*>(&m_lineWidthValue)})
      if (HasWindow(*w)) w->SetFont(font);
  }
  if (HasWindow(m_lineStyleCombo))
    ::SetWindowSubclass(m_lineStyleCombo.m_hWnd, &ConstraintsLineStyleComboProc, 1, reinterpret_cast<DWORD_PTR>(this));

  // A placeholder size; the layout replaces it once the buttons can report their ideal size.
  const RECT small{0, 0, 10, 10};
  struct Icon {
    CAddKeyButton* button;
    int id;
  } const icons[] = {{&m_btnAxisLink, kAxisLinkButton}, {&m_btnSliderLink, kSliderLinkButton},
                     {&m_btnFixed, kFixedButton},       {&m_btnLook, kLookButton},
                     {&m_btnUnbind, kUnbindButton},     {&m_btnLines, kLinesButton}};
  for (const Icon& icon : icons)
    if (!HasWindow(*icon.button)) icon.button->Create(L"", kIconButtonStyle, small, this, static_cast<UINT>(icon.id));

  // Second pass: now the guide-line captions and the icon buttons' tooltips can be set too.
  ApplyLocalizedTexts();
  // Comes before the final layout because the button images decide the sizes that IdealOf
  // measures.
  ApplyTheme(true);
  StartThemePoll();
  // Registered only after the controls are in place, since each of its selection events refills
  // them.
  m_selectionWatcher.Register();
  m_selectionWatcher.Enable(true);
  RECT client;
  GetClientRect(&client);
  LayoutControls(client.right - client.left, client.bottom - client.top);
  // TRUE lets the dialog manager set the initial focus itself.
  return TRUE;
}

// Can be called again at any time, for instance after a language change: both combos are emptied
// and refilled with their selection restored, and the layout is redone because text widths may
// have changed.
void CConstraintsPanelDialog::ApplyLocalizedTexts() {
  if (HasWindow(m_typeCombo)) {
    // Read before ResetContent, which drops the selection. With nothing selected GetCurSel gives
    // -1, which the clamp turns into 0. The clamp needs at least one type entry.
    const int remembered = std::clamp(m_typeCombo.GetCurSel(), 0, TypeCount() - 1);
    m_typeCombo.ResetContent();
    for (int i = 0; i < TypeCount(); ++i) m_typeCombo.AddString(Tr(TypeEntryAt(i).key, TypeEntryAt(i).english).Array());
    m_typeCombo.SetCurSel(remembered);
  }
  if (HasWindow(m_lineStyleCombo)) {
    const PluginSettings& settings = PluginSettings::Instance();
    m_lineStyleCombo.ResetContent();
    for (int i = 0; i < kLineStyleCount; ++i)
      m_lineStyleCombo.AddString(Tr(LineStyleKey(i), LineStyleEnglish(i)).Array());
    // The selection comes from the settings rather than from the combo's former entry. The last
    // visible style is passed along with the current one to choose the index.
    m_lineStyleCombo.SetCurSel(LineStyleComboIndex(settings.GetLineStyle(), settings.GetLastVisibleLineStyle()));
    const int dropWidth = ComputeLineStyleDropWidth();
    // A width of 0 means it could not be measured, and the list then keeps the width it has.
    if (dropWidth > 0) m_lineStyleCombo.SendMessage(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(dropWidth));
  }
  SetTextOf(m_guideLineLabel, Tr(L"ui.constraints.linestyle_label", L"Guide Line").Array());
  SetTextOf(m_lineWidthLabel, Tr(L"ui.constraints.linewidth_label", L"Line Width").Array());
  struct Tip {
    CAddKeyButton* button;
    const wchar_t* key;
    const wchar_t* english;
  } const tips[] = {
      {&m_btnAxisLink, L"ui.constraints.btn.axis_link.tooltip", L"Axis Link"},
      {&m_btnSliderLink, L"ui.constraints.btn.slider_link.tooltip", L"Slider Link"},
      {&m_btnFixed, L"ui.constraints.btn.fixed_constraint.tooltip", L"Fixed Constraint"},
      {&m_btnLook, L"ui.constraints.btn.look.tooltip", L"Look (Aim)"},
      {&m_btnUnbind, L"ui.constraints.btn.unbind_selected.tooltip", L"Unbind selected object's constraints"},
  };
  for (const Tip& tip : tips)
    if (HasWindow(*tip.button)) tip.button->SetTooltipText(Tr(tip.key, tip.english).Array());
  UpdateLinesToggle();
  // Up to here the HasWindow checks allow a call without a window; the layout and repaint below
  // need one.
  if (!m_hWnd) return;
  // The styles' texts in this language decide the combo's width.
  RECT client;
  GetClientRect(&client);
  LayoutControls(client.right - client.left, client.bottom - client.top);
  Invalidate();
}

// The width a static's text takes in its own font, with a pixel to spare on
// each side; 0 without a window.
static int TextWidthOf(CWnd& label) {
  // Also returns 0 for an empty text, so a blank caption does not claim the two spare pixels; a
  // text 60 pixels wide gives 62.
  if (!label.m_hWnd || !::IsWindow(label.m_hWnd)) return 0;
  CString text;
  label.GetWindowText(text);
  CClientDC dc(&label);
  // A new device context has the system font selected, so the label's own font must be chosen
  // before measuring, and the old one put back before the context is released.
  CFont* old = dc.SelectObject(label.GetFont());
  const int width = static_cast<int>(dc.GetTextExtent(text).cx);
  dc.SelectObject(old);
  return text.IsEmpty() ? 0 : width + 2;
}

// Collects measurements, has the free function compute every rectangle, then moves the windows.
// Positions are decided there, not here.
void CConstraintsPanelDialog::LayoutControls(int width, int height) {
  LayoutInput in;
  in.width = width;
  in.height = height;
  in.fixed = IdealOf(m_btnFixed, kIconRowHeight);
  in.axisLink = IdealOf(m_btnAxisLink, kIconRowHeight);
  in.sliderLink = IdealOf(m_btnSliderLink, kIconRowHeight);
  in.look = IdealOf(m_btnLook, kIconRowHeight);
  in.unbind = IdealOf(m_btnUnbind, kGuideRowHeight);
  in.lines = IdealOf(m_btnLines, kGuideRowHeight);
  in.guideCaptionTextWidth = TextWidthOf(m_guideLineLabel);
  in.widthCaptionTextWidth = TextWidthOf(m_lineWidthLabel);
  in.lineStyleComboWidth = LineStyleComboWidth();
  // The qualifier is needed: inside this method the plain name finds the member function itself.
  const LayoutResult out = cpanel::LayoutControls(in);
  // When nothing could be placed, all controls stay where they are, the parameter area included.
  if (!out.placed) return;
  if (in.fixed.exists) MoveTo(m_btnFixed, out.fixed);
  if (in.axisLink.exists) MoveTo(m_btnAxisLink, out.axisLink);
  if (in.sliderLink.exists) MoveTo(m_btnSliderLink, out.sliderLink);
  if (in.look.exists) MoveTo(m_btnLook, out.look);
  MoveTo(m_guideLineLabel, out.guideCaption);
  MoveTo(m_lineStyleCombo, out.lineStyleCombo);
  MoveTo(m_btnUnbind, out.unbind);
  MoveTo(m_btnLines, out.lines);
  MoveTo(m_lineWidthLabel, out.widthCaption);
  MoveTo(m_lineWidthSlider, out.slider);
  MoveTo(m_lineWidthValue, out.widthValue);
  // Runs last because the parameter area starts below the bottom edge just computed for the
  // guide-line rows.
  LayoutParameterArea(width, out.guideBottom);
}

// The parameter area keeps its template places where they fit; a narrower
// panel flows it into rows, so Pick, Delete and the fields stay in view.
void CConstraintsPanelDialog::LayoutParameterArea(int width, int guideBottom) {
  // The template places are read just once. The controls are moved further down, so reading them
  // again would build each layout on the previous one instead of on the template.
  if (m_parameterPlaces.empty()) {
    for (const int id : kParameterArea) {
      CWnd* child = GetDlgItem(id);
      if (!child) return;
      RECT r;
      child->GetWindowRect(&r);
      ScreenToClient(&r);
      m_parameterPlaces.push_back(Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
  }
  // Below the guide-line rows, however many they take.
  int top = m_parameterPlaces.front().y;
  for (const Rect& place : m_parameterPlaces) top = std::min(top, place.y);
  // Moves the area down only as far as needed, never up. With the topmost control at 100 and
  // guideBottom 120 the shift is 120 + 6 - 100 = 26; with guideBottom 80 it would be -14 and
  // becomes 0.
  const int shift = std::max(0, guideBottom + kParameterAreaGap - top);
  std::vector<FlowItem> items;
  for (std::size_t i = 0; i < m_parameterPlaces.size(); ++i) {
    const int id = kParameterArea[i];
    // A copy is shifted, so the stored template places stay unchanged for the next layout.
    Rect place = m_parameterPlaces[i];
    place.y += shift;
    items.push_back({place, id == kInvertCheck || id == kDetailsText});
  }
  // The rectangles come back in the order of the items, so index i still names the control
  // kParameterArea[i].
  const std::vector<Rect> placed = FitParameterArea(items, width);
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (CWnd* child = GetDlgItem(kParameterArea[i])) MoveTo(*child, placed[i]);
}

// WM_SIZE can arrive while the dialog is being created, before OnInitDialog has attached anything;
// the window checks in the layout helpers make that harmless.
void CConstraintsPanelDialog::OnSize(UINT type, int cx, int cy) {
  CRhinoUiDialog::OnSize(type, cx, cy);
  LayoutControls(cx, cy);
}

// Shows the slider's position converted to a level and then to the displayed number. Without a
// slider the lowest position stands in.
void CConstraintsPanelDialog::UpdateLineWidthLabel() {
  const int pos = HasWindow(m_lineWidthSlider) ? m_lineWidthSlider.GetPos() : kSliderMin;
  ON_wString text;
  text.Format(L"%d", LineWidthLevelToDisplay(SliderPosToLineWidthLevel(pos)));
  if (!HasWindow(m_lineWidthValue)) return;
  m_lineWidthValue.SetWindowText(text.Array());
  // RDW_UPDATENOW paints the number before this returns instead of leaving it to a later WM_PAINT.
  m_lineWidthValue.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---- reading the document ----

bool CConstraintsPanelDialog::CollectSelectedObjectIds(std::vector<ON_UUID>& ids) const {
  // Cleared first, so a false return also leaves the caller with an empty list.
  ids.clear();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return false;
  // The document's selection list, in document order, rather than a walk
  // over every object: the refresh runs on every selection change.
  for (const CRhinoObject* object : doc->SelectedObjects()) {
    if (!object || object->IsDeleted() || object->IsHidden() || !object->IsSelected()) continue;
    // A selected proxy counts as its source object. Two proxies of one source therefore give a
    // single id, and the selection still counts as one object.
    const ON_UUID id = ResolveProxySourceId(*object);
    if (!ON_UuidIsNil(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return !ids.empty();
}

// A nil id is not looked up, and a deleted object is treated as not found; in both cases the label
// is built from the id alone, without a name.
ON_wString CConstraintsPanelDialog::FormatPanelObjectLabel(CRhinoDoc& doc, const ON_UUID& id) const {
  const CRhinoObject* object = ON_UuidIsNil(id) ? nullptr : doc.LookupObject(id);
  const bool found = object && !object->IsDeleted();
  return PanelObjectLabel(id, found, found ? static_cast<const wchar_t*>(object->Attributes().m_name) : nullptr);
}

void CConstraintsPanelDialog::SetCheck(CButton& box, bool checked) {
  if (HasWindow(box)) box.SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
}

void CConstraintsPanelDialog::ShowParameterArea(bool show) {
  for (int id : kParameterArea)
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Settles owner, then type, then constraint, each step depending on the one before. Without a
// document or a window the panel is left as it is.
void CConstraintsPanelDialog::RefreshFromSelection() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || !m_hWnd) return;
  // Each way out must lower this flag again: ShowNoOwner does so for the early return, the end of
  // the method for the normal path.
  m_updating = true;
  std::vector<ON_UUID> selected;
  CollectSelectedObjectIds(selected);
  const ON_UUID owner = OwnerFromSelection(selected, m_ownerId);
  // Compared before m_ownerId is overwritten; CurrentTypeForOwner needs to know whether
  // m_typeIndex was chosen for this owner or a previous one.
  const bool ownerChanged = owner != m_ownerId;
  m_ownerId = owner;
  const bool hasOwner = !ON_UuidIsNil(owner);
  SetTextOf(m_ownerLabel, hasOwner ? FormatPanelObjectLabel(*doc, owner).Array()
                                   : Tr(L"ui.constraints.owner_placeholder", L"(Select 1 object)").Array());
  EnableOf(m_typeCombo, hasOwner);
  if (!hasOwner) {
    ShowNoOwner();
    return;
  }
  std::vector<KinematicConstraintInfo> list;
  KinematicConstraints::ListConstraints(*doc, list);
  // The combo goes back to entry 0. The current type is held in m_typeIndex, so the combo's
  // selection must not be read as the type shown.
  if (HasWindow(m_typeCombo) && m_typeCombo.GetCurSel() != 0) m_typeCombo.SetCurSel(0);
  m_typeIndex = CurrentTypeForOwner(list, owner, m_typeIndex, ownerChanged);
  KinematicConstraintInfo found;
  // Index 0 means no type, so no lookup is made for it. The ids below become nil when nothing is
  // found, which keeps an earlier owner's constraint from being edited.
  m_hasConstraint =
      m_typeIndex > 0 && FindOwnerConstraint(list, owner, PanelTypeIndexToConstraintType(m_typeIndex), found);
  m_constraintId = m_hasConstraint ? found.id : ON_nil_uuid;
  m_targetId = m_hasConstraint ? found.followerId : ON_nil_uuid;
  // Lowered before the call because RefreshParameterFields raises and lowers the flag itself; it
  // is a plain bool and does not count nested uses.
  m_updating = false;
  RefreshParameterFields();
}

// Leaves m_typeIndex alone, so the next owner's refresh still receives the last type as its
// starting point.
void CConstraintsPanelDialog::ShowNoOwner() {
  m_updating = true;
  m_ownerId = m_constraintId = m_targetId = ON_nil_uuid;
  m_hasConstraint = false;
  SetTextOf(m_ownerLabel, Tr(L"ui.constraints.owner_placeholder", L"(Select 1 object)").Array());
  EnableOf(m_typeCombo, false);
  EnableOf(m_btnAdd, false);
  ClearParameterFields();
  m_updating = false;
}

// Touches only controls. The ids, m_hasConstraint and the Add button are left to the caller.
void CConstraintsPanelDialog::ClearParameterFields() {
  for (CWnd* w :
       {static_cast<CWnd*>(&m_btnPick), static_cast<CWnd*>(&m_btnDelete), static_cast<CWnd*>(&m_chkEnabled),
        static_cast<CWnd*>(&m_chkInvert), static_cast<CWnd*>(&m_angleEdit), static_cast<CWnd*>(&m_offsetEdit)})
    EnableOf(*w, false);
  SetCheck(m_chkEnabled, false);
  SetCheck(m_chkInvert, false);
  SetTextOf(m_angleEdit, L"0");
  SetTextOf(m_offsetEdit, L"0");
  SetTextOf(m_targetLabel, L"-");
  SetTextOf(m_details, L"");
}

// Handles four cases in turn: no owner or type, a kind the panel cannot add itself, a kind with no
// constraint yet, and an existing constraint whose values are shown. Expects
// RefreshFromSelection's members to be up to date.
void CConstraintsPanelDialog::RefreshParameterFields() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  m_updating = true;
  const bool active = !ON_UuidIsNil(m_ownerId) && m_typeIndex > 0;
  ShowParameterArea(active);
  if (!active) {
    ClearParameterFields();
    m_updating = false;
    return;
  }
  const PanelKind& kind = PanelKindOfIndex(m_typeIndex);
  const bool has = m_hasConstraint && !ON_UuidIsNil(m_constraintId);
  // The fields start disabled and are enabled further down only if the kind uses them, so nothing
  // stays editable from the kind shown before.
  EnableOf(m_chkInvert, false);
  EnableOf(m_angleEdit, false);
  EnableOf(m_offsetEdit, false);
  // Default captions are written every time; otherwise a kind without a caption of its own would
  // keep the one of the previous kind.
  SetTextOf(m_angleLabel, Tr(L"ui.constraints.param.angle_deg", L"Angle (\u00B0)").Array());
  SetTextOf(m_offsetLabel, Tr(L"ui.constraints.param.offset", L"Offset").Array());
  // A kind without an add function gets only the Add button and a text explaining its wizard;
  // whether a constraint exists plays no part here.
  if (!kind.add) {
    EnableOf(m_btnAdd, true);
    EnableOf(m_btnPick, false);
    EnableOf(m_btnDelete, false);
    EnableOf(m_chkEnabled, false);
    SetTextOf(m_targetLabel, L"-");
    SetTextOf(m_details, Tr(kind.wizardDetails.key, kind.wizardDetails.english).Array());
    m_updating = false;
    return;
  }
  // Add and Delete exclude each other: an owner with a constraint of this type can lose it but not
  // add a second one here. Pick is available in both states.
  EnableOf(m_btnAdd, !has);
  EnableOf(m_btnPick, true);
  EnableOf(m_btnDelete, has);
  EnableOf(m_chkEnabled, has);
  if (!has) {
    SetCheck(m_chkEnabled, false);
    SetCheck(m_chkInvert, false);
    SetTextOf(m_angleEdit, L"0");
    SetTextOf(m_offsetEdit, L"0");
    SetTextOf(m_targetLabel, L"-");
    SetTextOf(m_details, Tr(L"ui.constraints.no_constraint_details",
                            L"No constraint added yet. Select the controller object, then select a target object, and "
                            L"click \"Select controlled object\" to bind quickly.")
                             .Array());
    m_updating = false;
    return;
  }
  KeptValues values;
  ON_UUID follower = ON_nil_uuid;
  // A kind with its own show function supplies its values and the follower. For the others the
  // general list gives only the enabled flag and the follower, and the remaining values keep their
  // defaults.
  if (kind.show) {
    kind.show(*doc, m_constraintId, values, follower);
  } else {
    std::vector<KinematicConstraintInfo> list;
    KinematicConstraints::ListConstraints(*doc, list);
    // If the id is no longer listed, the follower stays nil and the target label is built for a
    // nil id.
    for (const KinematicConstraintInfo& info : list)
      if (info.id == m_constraintId) {
        values.enabled = info.enabled;
        follower = info.followerId;
        break;
      }
  }
  SetCheck(m_chkEnabled, values.enabled);
  // Replaces the target RefreshFromSelection stored with the one just read, so the member and the
  // label agree.
  m_targetId = follower;
  SetTextOf(m_targetLabel, FormatPanelObjectLabel(*doc, follower).Array());
  if (kind.first.caption.key) SetTextOf(m_angleLabel, Tr(kind.first.caption.key, kind.first.caption.english).Array());
  if (kind.invert) {
    EnableOf(m_chkInvert, true);
    SetCheck(m_chkInvert, values.invert);
  }
  // A kind without a formatter for a number has no such field, and its edit stays disabled from
  // above.
  if (kind.first.format) {
    EnableOf(m_angleEdit, true);
    SetTextOf(m_angleEdit, kind.first.format(values).Array());
  }
  if (kind.second.format) {
    EnableOf(m_offsetEdit, true);
    SetTextOf(m_offsetEdit, kind.second.format(values).Array());
  }
  // Removes the hint or wizard text an earlier refresh may have left.
  SetTextOf(m_details, L"");
  m_updating = false;
}
