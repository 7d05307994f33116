// The track context menu: a right click (or the menu key) on a row opens
// rename, animation parameters, unlink, show, hide, show only and delete for
// the selected rows.
#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "evaluation/AsFoundGiveBack.h"
#include "evaluation/UserChangesGiveBack.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "common/PanelService.h"
#include "common/TimelinePanelService.h"
#include "timeline/TimelineTrackLookup.h"
#include "timeline/TimelineMenuRules.h"
#include "timeline/TrackGeneratedObjects.h"

namespace {

using timeline::TrackMenuOrigin;

// OnContextMenu compares these with the control id of the clicked window. The row widgets are
// matched by their own ids, which start at 60000, so neither number can be taken for a row's.
constexpr int kTrackListId = 3090;
constexpr int kMainClipBarId = 3071;

using UuidSet = std::set<ON_UUID, ON_UuidByteLess>;

// Document changes made while it lives join no undo record, also inside an
// open one: what a track deletion removes is removed for good, as the track is.
class UndoRecordingOff {
 public:
  // A null document makes both ends of the scope do nothing. Otherwise the value
  // EnableUndoRecording returns here is what the destructor hands back, so the document must
  // outlive this object.
  explicit UndoRecordingOff(CRhinoDoc* doc) : m_doc(doc) {
    if (m_doc) m_before = m_doc->EnableUndoRecording(false);
  }
  ~UndoRecordingOff() {
    if (m_doc) m_doc->EnableUndoRecording(m_before);
  }
  // A copy would hand the stored state back a second time, at the end of its own life.
  UndoRecordingOff(const UndoRecordingOff&) = delete;
  UndoRecordingOff& operator=(const UndoRecordingOff&) = delete;

 private:
  CRhinoDoc* m_doc;
  bool m_before = true;
};

}  // namespace

// Takes the vertical band spanned by the row's visible widgets and ignores x, so a click in a gap
// between widgets still finds the row. A label at 100..120 and a strip at 98..124 give the band
// 98..124. Both edges count, so where two rows touch, the first one in m_rows wins in the caller's
// loop. A row with no visible widget keeps top at INT_MAX and never matches.
bool CAnimationTimelineDialog::RowContainsScreenY(const TimelineTrackRow& row, int y) {
  int top = INT_MAX;
  int bottom = INT_MIN;
  const CWnd* controls[] = {row.nameLabel.get(), row.checkBox.get(), row.strip.get(), row.clipBar.get()};
  for (const CWnd* control : controls) {
    if (!HasWindow(control) || !control->IsWindowVisible()) continue;
    CRect rect;
    control->GetWindowRect(&rect);
    top = std::min<int>(top, rect.top);
    bottom = std::max<int>(bottom, rect.bottom);
  }
  if (top == INT_MAX || top >= bottom) return false;
  return top <= y && y <= bottom;
}

// Finds the row in four steps: list item, widget id of a row, main clip bar, then the row band
// under the pointer. Without a row the message goes to the base class. With one, the selection is
// settled first, then the facts for the menu are gathered, and the command picked is run from the
// switch at the end.
void CAnimationTimelineDialog::OnContextMenu(CWnd* window, CPoint point) {
  if (!m_animationManager || !window || !window->m_hWnd) {
    CRhinoUiDialog::OnContextMenu(window, point);
    return;
  }
  // Windows sends (-1, -1) when the menu is opened from the keyboard. No pointer position exists
  // then, so the centre of the window concerned stands in for it, both for finding the row and for
  // placing the menu.
  const bool keyboard = point.x == -1 && point.y == -1;
  const int windowId = window->GetDlgCtrlID();

  // ---- the row that was clicked ----
  TimelineTrackRow* row = nullptr;
  TrackMenuOrigin origin = TrackMenuOrigin::NameOrCheckBox;
  if (windowId == kTrackListId && HasWindow(&m_trackList)) {
    CPoint p = point;
    if (keyboard) {
      CRect rect;
      m_trackList.GetWindowRect(&rect);
      p = rect.CenterPoint();
    }
    m_trackList.ScreenToClient(&p);
    const int item = m_trackList.HitTest(p);
    // The list index is only usable through m_listItemIds, so it is checked against that size. A
    // click below the last item falls back to the active track.
    if (item >= 0 && static_cast<size_t>(item) < m_listItemIds.size())
      row = FindRowByTrackId(m_listItemIds[static_cast<size_t>(item)]);
    else if (!ON_UuidIsNil(m_activeTrackId))
      row = FindRowByTrackId(m_activeTrackId);
    origin = TrackMenuOrigin::TrackList;
  }
  // Id 0 must stay out of this loop: a row holds 0 for each widget it does not have, such as
  // stripId on a rotation row, and a window without an id would match that row.
  if (windowId != 0) {
    for (const auto& candidate : m_rows) {
      if (windowId == candidate->nameId || windowId == candidate->checkId) {
        row = candidate.get();
        origin = TrackMenuOrigin::NameOrCheckBox;
        break;
      }
      if (windowId == candidate->stripId) {
        row = candidate.get();
        origin = TrackMenuOrigin::KeyframeStrip;
        break;
      }
      if (windowId == candidate->clipBarId) {
        row = candidate.get();
        origin = TrackMenuOrigin::ClipBar;
        break;
      }
    }
  }
  // The main clip bar belongs to no row and stands for the active track.
  if (!row && windowId == kMainClipBarId && !ON_UuidIsNil(m_activeTrackId)) {
    row = FindRowByTrackId(m_activeTrackId);
    origin = TrackMenuOrigin::MainClipBar;
  }
  // Reached for the dialog's own surface and for children without an id. The handle is compared as
  // well, because a dialog hosted as a child window can have a control id other than 0.
  if (!row && (windowId == 0 || window->m_hWnd == m_hWnd)) {
    CPoint p = point;
    if (keyboard) {
      CRect rect;
      GetWindowRect(&rect);
      p = rect.CenterPoint();
    }
    for (const auto& candidate : m_rows)
      if (!ON_UuidIsNil(candidate->trackId) && RowContainsScreenY(*candidate, p.y)) {
        row = candidate.get();
        break;
      }
    origin = TrackMenuOrigin::RowBand;
  }
  if (!row || ON_UuidIsNil(row->trackId)) {
    CRhinoUiDialog::OnContextMenu(window, point);
    return;
  }
  // From here on only these two copied ids are used, not the row pointer, so the calls below may
  // change the rows without leaving this method on a dead one.
  const ON_UUID clickedId = row->trackId;
  const int clickedNameId = row->nameId;

  // ---- preparing the menu ----
  if (m_renaming) EndRenameTrack(true);
  CPoint menuPoint = point;
  if (keyboard) {
    CRect rect;
    window->GetWindowRect(&rect);
    menuPoint = rect.CenterPoint();
  }
  // A click inside the selection keeps it, so the menu acts on all selected rows. A click outside
  // it selects the clicked row first.
  if (!m_selectedTracks.count(clickedId)) SelectTrackRow(clickedNameId, false);

  // The targets follow the order of the rows, not the order of selection, and a selected track
  // without a row is left out.
  std::vector<ON_UUID> targets;
  for (const auto& r : m_rows)
    if (!ON_UuidIsNil(r->trackId) && m_selectedTracks.count(r->trackId)) targets.push_back(r->trackId);
  if (targets.empty()) targets.push_back(clickedId);
  const bool single = targets.size() == 1;

  // A set, because several clips can share one owner: three targets of which two belong to the
  // same track give two owners.
  UuidSet owners;
  for (const ON_UUID& target : targets) {
    const ON_UUID owner = GetTimelineTrackOwnerId(m_animationManager, target);
    // Only owners that still exist: a menu on a deleted track greys what would act on nothing.
    if (!ON_UuidIsNil(owner) && m_animationManager->GetTrackById(owner)) owners.insert(owner);
  }

  timeline::TrackMenuFacts facts;
  facts.targetCount = static_cast<int>(targets.size());
  facts.origin = origin;
  facts.anyOwnerTrack = !owners.empty();
  // Stays nil unless exactly one target with an owner track is chosen, and UnlinkTrackFromMenu
  // returns at once on nil.
  ON_UUID linkTrackId = ON_nil_uuid;
  if (single) {
    if (const AnimationTrack* track = GetTimelineTrackAnimation(m_animationManager, targets.front())) {
      facts.singleOwnerKind = track->GetKind();
      linkTrackId = track->GetTrackId();
      const bool linked = track->IsLinked();
      // Only a track that is not linked itself is asked how many tracks are linked to it; a linked
      // one reports 0.
      const int count = linked ? 0 : m_animationManager->CountLinkedTracks(linkTrackId);
      facts.link = timeline::LinkEntryFor(true, true, track->IsKeyframeDriven(), linked, count);
    }
  }

  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  for (const timeline::MenuEntry& entry : timeline::TrackMenuEntries(facts)) {
    if (entry.id == 0) {
      menu.AppendMenu(MF_SEPARATOR);
      continue;
    }
    menu.AppendMenu(MF_STRING | (entry.greyed ? MF_GRAYED : 0u), entry.id, Tr(entry.key, entry.text).Array());
  }
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message, so the
  // switch below is where the choice is run. A dismissed menu returns 0 and ends in the default
  // case.
  const unsigned command = static_cast<unsigned>(
      menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, menuPoint.x, menuPoint.y, this));
  menu.DestroyMenu();

  // ---- running the choice ----
  switch (command) {
    case timeline::kTrackMenuRename:
      if (single) BeginRenameTrack(targets.front());
      break;
    case timeline::kTrackMenuRotationParameters:
      if (timeline::OffersRotationParameters(facts))
        Panels().ShowInspectorInFront(InspectorPages::XZ1, targets.front());
      break;
    case timeline::kTrackMenuPathFollowParameters:
      if (timeline::OffersPathFollowParameters(facts))
        Panels().ShowInspectorInFront(InspectorPages::GD1, targets.front());
      break;
    case timeline::kTrackMenuUnlink:
    case timeline::kTrackMenuUnlinkAll:
      UnlinkTrackFromMenu(linkTrackId, command == timeline::kTrackMenuUnlinkAll);
      break;
    case timeline::kTrackMenuShow:
    case timeline::kTrackMenuHide:
    case timeline::kTrackMenuShowOnly:
      if (!owners.empty()) SetTracksShownFromMenu(owners, command);
      break;
    case timeline::kTrackMenuDelete: DeleteTracksFromMenu(targets, doc); break;
    default: break;
  }
}

// With wholeMaster the id is taken as the master whose linked tracks are all released, otherwise
// as the one track to release. When the manager reports no change, the document is not marked
// modified and nothing is refreshed.
void CAnimationTimelineDialog::UnlinkTrackFromMenu(const ON_UUID& trackId, bool wholeMaster) {
  if (!m_animationManager || ON_UuidIsNil(trackId)) return;
  const bool changed = wholeMaster ? m_animationManager->UnlinkTracksOfMaster(trackId)
                                   : m_animationManager->UnlinkTracks(std::vector<ON_UUID>{trackId});
  if (!changed) return;
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (doc) doc->SetModifiedFlag(true);
  ApplyTransformsKeepingOthersChanges(*m_animationManager, doc);
  // The shell refreshes the timeline it hosts; without one this panel refreshes itself.
  if (ServiceSlot<TimelinePanelService>::Registered())
    TimelinePanel().RefreshTimeline();
  else
    RefreshTrackList();
}

void CAnimationTimelineDialog::SetTracksShownFromMenu(const std::set<ON_UUID, ON_UuidByteLess>& owners,
                                                      unsigned command) {
  if (!m_animationManager || owners.empty()) return;
  bool changed = false;
  // Reads the state before the call, so changed is set only by a track that really flips. Show on
  // three owners of which two are already shown marks the document modified through the third;
  // repeating it marks nothing.
  auto setEnabled = [&](const ON_UUID& id, bool enabled) {
    const AnimationTrack* track = m_animationManager->GetTrackById(id);
    if (!track) return;
    const bool before = track->IsEnabled();
    if (m_animationManager->SetTrackEnabled(id, enabled) && before != enabled) changed = true;
  };
  if (command == timeline::kTrackMenuShowOnly) {
    // Every track of the manager, rows or not: "show only" leaves nothing
    // else moving, also tracks that rotation clips alone drive.
    std::vector<ON_UUID> all;
    // The ids are copied out first, so SetTrackEnabled never runs while the manager's index is
    // being walked.
    for (const auto& [id, where] : m_animationManager->Registry().Index()) all.push_back(id);
    for (const ON_UUID& id : all) setEnabled(id, owners.count(id) != 0);
  } else {
    for (const ON_UUID& id : owners) setEnabled(id, command == timeline::kTrackMenuShow);
  }
  if (changed)
    if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->SetModifiedFlag(true);
  ShowTrackEnabledChange();
}

// After the confirmation the order is fixed: remember time and active owner, reset the poses, sort
// the targets, delete, drop stale selections, seek back, give the objects back, refresh.
void CAnimationTimelineDialog::DeleteTracksFromMenu(const std::vector<ON_UUID>& targets, CRhinoDoc* doc) {
  ON_wString question;
  question.Format(TrFormatString("msg.timeline.confirm_delete_tracks",
                                 L"Delete the selected %d animation tracks? This action cannot be undone.")
                      .Array(),
                  static_cast<int>(targets.size()));
  // Messages are still handled while the box is open, so the manager is tested after it closes and
  // not before.
  if (MessageBox(question.Array(), nullptr, MB_YESNO | MB_ICONWARNING) != IDYES) return;
  if (!m_animationManager) return;

  // Looked up now, because the owner of a deleted clip can no longer be found.
  const ON_UUID activeOwner =
      m_hasActiveTrack ? GetTimelineTrackOwnerId(m_animationManager, m_activeTrackId) : ON_nil_uuid;
  const double time = m_animationManager->GetCurrentTime();
  // The reset and the seek back would give the objects back only to the
  // rounding of the poses they invert, and take the user's unkeyed changes
  // with the poses; the deletion changes only the objects whose animation it
  // changes. The others stand as they stood, with their poses and changes;
  // an object whose animation goes with its tracks stays where the user saw
  // it, as an unanimated object stays where the user put it.
  std::optional<EditGiveBackScope> asFound(std::in_place, m_animationManager, doc);
  m_animationManager->ResetObjectsToRest();

  UuidSet ownerIds;
  // Holds the targets without a living owner, which are deleted as clips. Targets A and B of track
  // T and an ownerless C give the owner T, removed once, and the clip C.
  std::vector<ON_UUID> clipIds;
  for (const ON_UUID& target : targets) {
    const ON_UUID owner = GetTimelineTrackOwnerId(m_animationManager, target);
    if (!ON_UuidIsNil(owner) && m_animationManager->GetTrackById(owner))
      ownerIds.insert(owner);
    else
      clipIds.push_back(target);
  }

  bool changed = false;
  {
    // The enclosing block ends before the seek, so undo recording is back in its former state by
    // then.
    UndoRecordingOff noUndo(doc);
    // RemoveTrackById comes last: the object id is read from the track, and the generated objects
    // are looked up by its id, while the manager still holds it.
    for (const ON_UUID& owner : ownerIds) {
      if (const AnimationTrack* track = m_animationManager->GetTrackById(owner))
        asFound->AnimationGoes(track->GetObjectId());
      if (doc) DeleteObjectsGeneratedForTrack(*doc, *m_animationManager, owner);
      if (m_animationManager->RemoveTrackById(owner)) changed = true;
    }
    for (const ON_UUID& clip : clipIds)
      if (!ON_UuidIsNil(clip) && m_animationManager->DeleteClip(clip)) changed = true;
  }

  // The poses were reset above: the objects go back to the time the user saw,
  // whether or not anything could be removed.
  if (changed) {
    // Compared by owner and not by clip, since the active clip is also affected when another clip
    // of its track was the target.
    if (!ON_UuidIsNil(activeOwner) && ownerIds.count(activeOwner)) {
      m_hasActiveTrack = false;
      m_activeTrackId = ON_nil_uuid;
    }
    m_selectedTracks.clear();
    ClearAllKeySelections();
  }
  // The seek has to precede the end of asFound. In the other order it would pose the objects again
  // over what was just given back.
  m_animationManager->Seek(time);
  asFound.reset();
  if (!changed)
    RhinoApp().Print(L"%ls", Tr("warn.timeline.tracks_already_deleted",
                                L"[Timeline] The selected tracks no longer exist; nothing was deleted.\n")
                                 .Array());
  // Also needed when nothing was deleted, as the rows then still show tracks the manager no longer
  // has.
  RefreshTrackList();
  UpdateToolbarState();
  LayoutControls();
  if (changed && doc) doc->SetModifiedFlag(true);
}
