// The Constraints panel's editing flows: re-target, delete, the enabled and
// invert boxes and the number fields, the guide-line style, width and
// toggle, and the JX buttons.
#include <algorithm>

#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "animation/IdleQueues.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "constraints/ConstraintQueries.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "constraints_ui/ConstraintsPanelKinds.h"
#include "rhinoSdk.h"

using namespace cpanel;

namespace {

// Prints a complete translated line as it is, so a percent sign in a
// translation stays literal.
void PrintLine(const wchar_t* key, const wchar_t* english) { RhinoApp().Print(L"%ls", Tr(key, english).Array()); }

double CurrentTime() {
  const AnimationManager* manager = GetTrackAnimationManager();
  return manager ? manager->GetCurrentTime() : 0.0;
}

// The kept values of the record the panel re-targets.
KeptValues ReadKeptValues(CRhinoDoc& doc, const PanelKind& kind, const KinematicConstraintInfo& old) {
  KeptValues kept;
  if (ON_UuidIsNil(old.id)) return kept;
  if (kind.keep)
    kind.keep(doc, old.id, kept);
  else
    kept.enabled = old.enabled;
  return kept;
}

void WriteKeptValues(CRhinoDoc& doc, const PanelKind& kind, const ON_UUID& id, const KeptValues& kept) {
  KinematicConstraints::SetConstraintEnabled(doc, id, kept.enabled);
  if (kind.write) kind.write(doc, id, kept);
}

bool ListHasId(const std::vector<KinematicConstraintInfo>& list, const ON_UUID& id) {
  return std::any_of(list.begin(), list.end(), [&](const KinematicConstraintInfo& i) { return i.id == id; });
}

ON_wString FieldText(const CEdit& edit) {
  if (!edit.m_hWnd || !::IsWindow(edit.m_hWnd)) return ON_wString();
  wchar_t buffer[121] = {};
  ::GetWindowTextW(edit.m_hWnd, buffer, 121);
  return ON_wString(buffer);
}

}  // namespace

void CConstraintsPanelDialog::ApplyAndRedraw(CRhinoDoc& doc) {
  Constraints().Apply(doc, CurrentTime());
  doc.Redraw();
}

// ---- re-target and delete ----

void CConstraintsPanelDialog::OnPickTarget() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  ON_UUID owner = m_ownerId;
  if (ON_UuidIsNil(owner)) {
    std::vector<ON_UUID> selected;
    CollectSelectedObjectIds(selected);
    owner = OwnerFromSelection(selected, m_ownerId);
  }
  if (ON_UuidIsNil(owner)) {
    PrintLine(L"ui.constraints.err.select_owner_first",
              L"[TMNConstraints] Select a controller object (driver) first.\n");
    return;
  }
  if (m_typeIndex <= 0) {
    PrintLine(L"ui.constraints.err.select_type_first", L"[TMNConstraints] Select a constraint type first.\n");
    return;
  }
  const PanelKind& kind = PanelKindOfIndex(m_typeIndex);
  const KinematicConstraintType type = kind.entry.type;
  if (!kind.add) {
    PrintLine(kind.wizardLine.key, kind.wizardLine.english);
    return;
  }
  std::vector<ON_UUID> selected;
  CollectSelectedObjectIds(selected);
  ON_UUID target = TargetFromSelection(selected, owner);
  if (ON_UuidIsNil(target) &&
      !PickTargetObject(owner, Tr(L"ui.constraints.prompt.pick_new_target", L"Select new controlled object").Array(),
                        target))
    return;

  // The record the panel shows is the one re-targeted; without one, the
  // owner's first of this type.
  std::vector<KinematicConstraintInfo> list;
  KinematicConstraints::ListConstraints(*doc, list);
  KinematicConstraintInfo old;
  bool shown = false;
  if (owner == m_ownerId && m_hasConstraint && !ON_UuidIsNil(m_constraintId))
    for (const KinematicConstraintInfo& info : list)
      if (info.id == m_constraintId && info.type == type) {
        old = info;
        shown = true;
      }
  if (!shown) FindOwnerConstraint(list, owner, type, old);
  const KeptValues kept = ReadKeptValues(*doc, kind, old);

  // Added before the old record goes, so a refused add (while playing, an
  // unreadable pose) leaves the constraint as it was.
  ON_wString error;
  if (!kind.add(*doc, owner, target, kept, error)) {
    RhinoApp().Print(L"%ls", TrFormat(L"ui.constraints.err.update_target_failed_fmt",
                                      L"[TMNConstraints] Failed to update target: %ls\n", error.Array())
                                 .Array());
    return;
  }
  KinematicConstraints::ListConstraints(*doc, list);
  ON_UUID added = ON_nil_uuid;
  for (const KinematicConstraintInfo& info : list)
    if (info.type == type && info.driverId == owner && info.followerId == target) {
      added = info.id;
      break;
    }
  if (!ON_UuidIsNil(added)) WriteKeptValues(*doc, kind, added, kept);
  // The add may already have replaced the old record (same follower).
  if (!ON_UuidIsNil(old.id) && old.id != added && ListHasId(list, old.id))
    KinematicConstraints::RemoveConstraint(*doc, old.id);
  ApplyAndRedraw(*doc);
  RefreshFromSelection();
}

bool CConstraintsPanelDialog::PickTargetObject(const ON_UUID& owner, const wchar_t* prompt, ON_UUID& target) {
  target = ON_nil_uuid;
  if (!RhinoApp().ActiveDoc()) return false;
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt);
  go.EnablePreSelect(false, true);
  go.EnablePostSelect(true);
  go.EnableSubObjectSelect(false);
  go.GetObjects(1, 1);
  if (go.CommandResult() != CRhinoCommand::success) {
    if (go.CommandResult() != CRhinoCommand::cancel)
      PrintLine(L"ui.constraints.err.pick_target_failed",
                L"[TMNConstraints] Target selection failed or was interrupted.\n");
    return false;
  }
  const CRhinoObject* object = go.ObjectCount() > 0 ? go.Object(0).Object() : nullptr;
  if (!object) return false;
  const ON_UUID id = ResolveProxySourceId(*object);
  if (ON_UuidIsNil(owner) || id != owner) {
    target = id;
    return !ON_UuidIsNil(id);
  }
  PrintLine(L"ui.constraints.err.target_cannot_be_same",
            L"[TMNConstraints] Target cannot be the same object. Please pick again.\n");
  return false;
}

void CConstraintsPanelDialog::OnDeleteConstraint() {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || ON_UuidIsNil(m_ownerId) || m_typeIndex <= 0) return;
  if (!PanelKindOfIndex(m_typeIndex).add) return;
  // Only the record the panel shows goes.
  if (!m_hasConstraint || ON_UuidIsNil(m_constraintId)) return;
  if (!KinematicConstraints::RemoveConstraint(*doc, m_constraintId)) return;
  ApplyAndRedraw(*doc);
  RefreshFromSelection();
}

// ---- parameter fields ----

void CConstraintsPanelDialog::OnParameterFieldChanged() { ApplyParameterFields(); }

void CConstraintsPanelDialog::ApplyParameterFields() {
  if (m_updating) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc || !m_hasConstraint || ON_UuidIsNil(m_constraintId)) return;
  KinematicConstraints::SetConstraintEnabled(*doc, m_constraintId, m_chkEnabled.GetCheck() == BST_CHECKED);
  if (m_typeIndex <= 0) return;
  const PanelKind& kind = PanelKindOfIndex(m_typeIndex);
  if (kind.write) {
    KeptValues values;
    values.invert = m_chkInvert.GetCheck() == BST_CHECKED;
    if (kind.first.parse) kind.first.parse(FieldText(m_angleEdit).Array(), values);
    if (kind.second.parse) kind.second.parse(FieldText(m_offsetEdit).Array(), values);
    kind.write(*doc, m_constraintId, values);
  }
  ApplyAndRedraw(*doc);
  RefreshFromSelection();
}

// ---- guide lines ----

void CConstraintsPanelDialog::RedrawAfterLineChange() {
  UpdateLinesToggle();
  RECT client;
  GetClientRect(&client);
  LayoutControls(client.right - client.left, client.bottom - client.top);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
}

void CConstraintsPanelDialog::OnLineStyleSelChange() {
  if (m_updating || !m_lineStyleCombo.m_hWnd || m_lineStyleCombo.GetCurSel() < 0) return;
  const int style = std::min(m_lineStyleCombo.GetCurSel(), kLineStyleCount - 1);
  PluginSettings& settings = PluginSettings::Instance();
  settings.SetLineStyle(style);
  settings.SetLastVisibleLineStyle(style);
  settings.Save();
  RedrawAfterLineChange();
}

void CConstraintsPanelDialog::OnToggleLines() {
  if (m_updating) return;
  PluginSettings& settings = PluginSettings::Instance();
  const LineStylePair next = ToggleLines(settings.GetLineStyle(), settings.GetLastVisibleLineStyle());
  settings.SetLastVisibleLineStyle(next.lastVisible);
  settings.SetLineStyle(next.style);
  settings.Save();
  if (m_lineStyleCombo.m_hWnd && ::IsWindow(m_lineStyleCombo.m_hWnd))
    m_lineStyleCombo.SetCurSel(std::clamp(settings.GetLastVisibleLineStyle(), 0, kLineStyleCount - 1));
  RedrawAfterLineChange();
}

void CConstraintsPanelDialog::UpdateLinesToggle() {
  const bool hidden = PluginSettings::Instance().GetLineStyle() == kLineStyleHidden;
  if (!m_btnLines.m_hWnd || !::IsWindow(m_btnLines.m_hWnd)) return;
  m_btnLines.SetCheck(hidden ? 1 : 0);
  m_btnLines.SetTooltipText(
      hidden ? Tr(L"ui.constraints.btn.toggle_lines.show.tooltip", L"Show constraint lines").Array()
             : Tr(L"ui.constraints.btn.toggle_lines.hide.tooltip", L"Hide constraint lines").Array());
}

void CConstraintsPanelDialog::OnHScroll(UINT code, UINT position, CScrollBar* scrollBar) {
  CRhinoUiDialog::OnHScroll(code, position, scrollBar);
  if (m_updating || !m_lineWidthSlider.m_hWnd) return;
  int id = 0;
  if (scrollBar && scrollBar->m_hWnd) {
    id = ::GetDlgCtrlID(scrollBar->m_hWnd);
  } else if (::GetCapture() == m_lineWidthSlider.m_hWnd || ::GetFocus() == m_lineWidthSlider.m_hWnd) {
    id = kLineWidthSlider;
  }
  if (id != kLineWidthSlider) return;
  PluginSettings& settings = PluginSettings::Instance();
  settings.SetLineWidthLevel(SliderPosToLineWidthLevel(m_lineWidthSlider.GetPos()));
  UpdateLineWidthLabel();
  m_lineWidthSlider.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Dragging shows the width at once; the file is written on release.
  if (code != TB_THUMBTRACK) settings.Save();
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
}

// ---- JX buttons ----

void CConstraintsPanelDialog::RunPanelCommand(const wchar_t* name) {
  if (!name || !*name) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  const unsigned int serial = doc->RuntimeSerialNumber();
  const bool known = CRhinoCommandTable::Instance().FindByEnglishName(name) != nullptr;
  const ON_wString forms[] = {ON_wString(name), ON_wString(L"_") + name, ON_wString(L"_-") + name};
  for (const ON_wString& script : forms) {
    if (RhinoApp().RunScript(serial, script.Array(), 0)) return;
    // A command the host knows ran and failed or was cancelled: it said why
    // itself, and the next form would only run it again.
    if (known) return;
  }
  RhinoApp().Print(L"%ls", TrFormat(L"ui.constraints.err.run_command_failed_fmt",
                                    L"[Constraints] Failed to start command: %ls\n", name)
                               .Array());
}

void CConstraintsPanelDialog::OnRunJXCX1() { RunPanelCommand(L"JXCX1"); }
void CConstraintsPanelDialog::OnRunJXHK1() { RunPanelCommand(L"JXHK1"); }
void CConstraintsPanelDialog::OnRunJXGD1() { RunPanelCommand(L"JXGD1"); }
void CConstraintsPanelDialog::OnRunJXLook1() { RunPanelCommand(L"JXLook1"); }
void CConstraintsPanelDialog::OnRunJXJB1() { RunPanelCommand(L"JXJB1"); }
