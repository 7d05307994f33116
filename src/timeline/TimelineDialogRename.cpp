// Renaming a track in place (its object, or the group it drives), selecting
// a track's objects, and keeping the inspector page in step with the active
// track.
#include <set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "simulation/SimulationParams.h"
#include "simulation/SimulationTracks.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineTrackLookup.h"
#include "common/PanelService.h"
#include "widgets/InspectorPageHost.h"
#include "widgets/InspectorPageStandIn.h"

namespace {

// The live group a group-driving track's object belongs to at the top, or -1.
int DrivenGroupIndex(const AnimationTrack* track, CRhinoDoc& doc) {
  if (!track || !track->DrivesTopGroup()) return -1;
  const CRhinoObject* object = doc.LookupObject(track->GetObjectId());
  if (!object) return -1;
  const int index = object->Attributes().TopGroup();
  if (index < 0 || index >= doc.m_group_table.GroupCount()) return -1;
  return index;
}

// "[Group]" (any letter case) and the blanks after it come off a group name.
ON_wString StripGroupPrefix(ON_wString text) {
  if (text.Length() >= 7 && ON_wString(text.Left(7)).CompareNoCase(L"[Group]") == 0) {
    text = text.Mid(7);
    text.TrimLeft();
  }
  return text;
}

}  // namespace

void CAnimationTimelineDialog::BeginRenameTrack(const ON_UUID& trackId) {
  if (!m_animationManager || ON_UuidIsNil(trackId)) return;
  SetUserPickedTrack(trackId);
  TimelineTrackRow* row = FindRowByTrackId(trackId);
  if (!row || !row->nameLabel || !HasWindow(*row->nameLabel)) return;

  ON_wString text;
  if (auto it = m_displayNames.find(trackId); it != m_displayNames.end()) text = it->second;
  text.TrimLeftAndRight();
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    const int group = DrivenGroupIndex(GetTimelineTrackAnimation(m_animationManager, trackId), *doc);
    if (group >= 0) {
      const CRhinoGroup& g = doc->m_group_table[group];
      if (!g.IsDeleted() && !g.Name().IsEmpty()) text = g.Name();
    }
  }

  CRect rect;
  row->nameLabel->GetWindowRect(&rect);
  ScreenToClient(&rect);
  rect.DeflateRect(1, 2);
  if (!HasWindow(m_renameEdit)) {
    m_renameEdit.Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, rect, this, kRenameEditId);
    if (CFont* font = GetFont()) m_renameEdit.SetFont(font);
  } else {
    m_renameEdit.MoveWindow(&rect);
  }
  m_renaming = true;
  m_renameTrackId = trackId;
  m_renameEdit.SetWindowText(text.Array());
  m_renameEdit.ShowWindow(SW_SHOW);
  m_renameEdit.SetFocus();
  m_renameEdit.SetSel(0, -1);
  row->nameLabel->ShowWindow(SW_HIDE);
  UpdateRowHighlights();
}

void CAnimationTimelineDialog::EndRenameTrack(bool commit) {
  if (!m_renaming) return;
  CString edited;
  if (HasWindow(m_renameEdit)) m_renameEdit.GetWindowText(edited);
  ON_wString text(static_cast<const wchar_t*>(edited));
  text.TrimLeftAndRight();
  const ON_UUID trackId = m_renameTrackId;
  bool changed = false;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (commit && m_animationManager && !ON_UuidIsNil(trackId) && doc && !text.IsEmpty()) {
    const AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, trackId);
    const CRhinoObject* object =
        track && !ON_UuidIsNil(track->GetObjectId()) ? doc->LookupObject(track->GetObjectId()) : nullptr;
    if (object) {
      const int group = DrivenGroupIndex(track, *doc);
      if (group >= 0) {
        const CRhinoGroup& current = doc->m_group_table[group];
        const ON_wString name = StripGroupPrefix(text);
        if (!current.IsDeleted() && !name.IsEmpty() && name != current.Name()) {
          CRhinoGroup copy = current;
          copy.m_name = name;
          changed = doc->m_group_table.ModifyGroup(copy, group, true);
        }
      } else if (object->Attributes().m_name != text) {
        ON_3dmObjectAttributes attributes = object->Attributes();
        attributes.m_name = text;
        changed = doc->ModifyObjectAttributes(CRhinoObjRef(object), attributes, false);
      }
    }
  }
  m_renaming = false;
  m_renameTrackId = ON_nil_uuid;
  if (HasWindow(m_renameEdit)) m_renameEdit.ShowWindow(SW_HIDE);
  if (TimelineTrackRow* row = FindRowByTrackId(trackId); row && row->nameLabel && HasWindow(*row->nameLabel))
    row->nameLabel->ShowWindow(SW_SHOW);
  if (changed) {
    RebuildTrackList();
    if (doc) doc->Redraw();
  }
  UpdateToolbarState();
  LayoutControls();
}

void CAnimationTimelineDialog::SelectObjectsOfTrack(const ON_UUID& trackId) {
  if (ON_UuidIsNil(trackId)) return;
  SelectTrackObjects({trackId});
}

// Which page fits the active track, and whether the sync may open it: only
// for the track the user picked, and never during a ruler scrub. Pages that
// are open are re-bound in every case.
void CAnimationTimelineDialog::SyncInspectorToActiveTrack() {
  const ON_UUID a = m_activeTrackId;
  const AnimationTrack* track = nullptr;
  if (m_animationManager && !ON_UuidIsNil(a)) {
    track = GetTimelineTrackAnimation(m_animationManager, a);
    if (!track) track = m_animationManager->GetTrackById(a);
  }
  const bool picked = !ON_UuidIsNil(m_userPickedTrackId) && m_userPickedTrackId == a;
  const bool mayOpen = picked && !m_rulerScrubActive;
  auto page = [](InspectorPages::Id p) { return PageHost().Page(p); };
  auto isOpen = [](const CInspectorPageStandIn* p) { return p && HasWindow(*p) && p->IsWindowVisible(); };
  auto show = [](InspectorPages::Id p, const ON_UUID& id) { Panels().ShowInspectorInFront(p, id); };

  // The page's traits say how it follows the active clip.
  const ParameterPage fitting = ChooseParameterPage(track);
  const InspectorPageTraits* traits = InspectorPageTraitsOf(fitting);
  switch (traits ? traits->timelineSync : TimelineInspectorSync::None) {
    case TimelineInspectorSync::FollowWhileOpen: {
      ON_UUID& bound = m_inspectorBound[fitting];
      ON_UUID& requested = m_inspectorRequested[fitting];
      CInspectorPageStandIn* target = page(fitting);
      if (isOpen(target)) {
        // The page's own binding too: after a document change it may show
        // nothing, or the same id of the document that was closed.
        if (bound != a || target->TargetId() != a) {
          target->SetTarget(m_animationManager, a);
          bound = a;
        }
      } else {
        bound = ON_nil_uuid;
        if (mayOpen && a != requested) {
          show(fitting, a);
          requested = a;
          bound = a;
        }
      }
      return;
    }
    case TimelineInspectorSync::OpenOrRebind: {
      // Opened for the picked track, else re-bound when open; otherwise the
      // later rules decide.
      ON_UUID& requested = m_inspectorRequested[fitting];
      CInspectorPageStandIn* target = page(fitting);
      if (mayOpen && (!isOpen(target) || a != requested)) {
        show(fitting, a);
        requested = a;
        return;
      }
      if (isOpen(target)) {
        target->SetTarget(m_animationManager, a);
        target->ShowWindow(SW_SHOW);
        return;
      }
      break;
    }
    case TimelineInspectorSync::AlwaysOpen: show(fitting, a); return;
    case TimelineInspectorSync::None: break;
  }
  if (track && track->IsKeyframeDriven()) {
    CInspectorPageStandIn* curves = page(InspectorPages::SpeedCurve);
    if (isOpen(curves)) {
      curves->SetTarget(m_animationManager, a);
      curves->ShowWindow(SW_SHOW);
      return;
    }
  }
  for (ON_UUID& bound : m_inspectorBound) bound = ON_nil_uuid;
  PageHost().CloseInspector();
}
