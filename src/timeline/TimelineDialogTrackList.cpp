// The track list: the manager's clips without audio, in the stored display
// order, mirrored by the rows, the hidden list control and the hidden combo;
// the display names of the tracks; and the selection of a set of tracks'
// objects in the document.
#include <algorithm>
#include <set>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "common/Localization.h"
#include "common/ProxyLink.h"
#include "deform/CurlStorage.h"
#include "rhinoSdk.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineListMirror.h"
#include "timeline/TimelineRefreshCache.h"
#include "timeline/TimelineTrackLookup.h"
#include "timeline/TrackDisplayOrder.h"

namespace {

// The proxies the plug-in made stand in for their sources and are never
// selected as a group member; a user's copy of one is the user's object.
bool IsProxyObject(const CRhinoObject& object) { return IsLinkedProxy(object.Attributes(), object.Id()); }

// An object that is found but marked deleted, as one kept for undo, counts as absent. The pointer
// belongs to the document, so callers keep the id and look it up again rather than store the
// pointer.
const CRhinoObject* LiveObject(const CRhinoDoc* doc, const ON_UUID& id) {
  if (!doc || ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc->LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// Ungrouped objects report a top group of -1, which the range test turns into null. A deleted
// group can still have its slot in the table, so a valid index alone isn't enough.
const CRhinoGroup* LiveGroup(CRhinoDoc& doc, int index) {
  if (index < 0 || index >= doc.GroupTable().GroupCount()) return nullptr;
  const CRhinoGroup& group = doc.GroupTable()[index];
  return group.IsDeleted() ? nullptr : &group;
}

}  // namespace

// ---- listing and display order ----

std::vector<AnimationClip> CAnimationTimelineDialog::ListTimelineTracks() {
  // This test also covers RemoveClipsOfAbsentObjects, which uses the manager without checking it.
  if (!m_animationManager) return {};
  std::vector<AnimationClip> clips = m_animationManager->GetAllClips();
  RemoveAudioClips(clips);
  RemoveClipsOfAbsentObjects(clips);
  return SortTracksForDisplay(clips);
}

// Called for the side effect alone: listing ends in SortTracksForDisplay, which writes the order's
// state back to the panel's members. The returned list is dropped.
void CAnimationTimelineDialog::KeepTrackDisplayOrder() { ListTimelineTracks(); }

// A row stands for an object the document holds. The track of a deleted
// object stays in the manager, for the undo that brings the object back, and
// is saved and read back as it is, but shows no row: there is nothing it
// could animate. Deleted in this session or before a Save, it is the same
// track, so the rows before a Save are the rows after the Open, where the
// document no longer knows the object at all.
void CAnimationTimelineDialog::RemoveClipsOfAbsentObjects(std::vector<AnimationClip>& clips) {
  // Without an active document nothing can be judged absent, so every clip stays.
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return;
  clips.erase(std::remove_if(clips.begin(), clips.end(),
                             [&](const AnimationClip& clip) {
                               // A clip is dropped only if its owner track is found, that track
                               // names an object, and the object isn't live. Clips with no owner
                               // id, an unknown owner or an owner without an object keep their
                               // row.
                               if (ON_UuidIsNil(clip.ownerTrackId)) return false;
                               const AnimationTrack* owner = m_animationManager->GetTrackById(clip.ownerTrackId);
                               return owner && ON_UuidIsNotNil(owner->GetObjectId()) &&
                                      !LiveObject(doc, owner->GetObjectId());
                             }),
              clips.end());
}

// The result refers either to the caller's storage or to the refresh cache, so the storage must
// live as long as the reference is used. During a refresh the list is built once and shared;
// outside one, each call lists again.
const std::vector<AnimationClip>& CAnimationTimelineDialog::ListedTracks(std::vector<AnimationClip>& storage) {
  TimelineRefreshCache* cache = m_refreshCache;
  if (!cache) {
    storage = ListTimelineTracks();
    return storage;
  }
  if (!cache->listed) {
    cache->tracks = ListTimelineTracks();
    cache->ownerOf.clear();
    cache->ownerOf.reserve(cache->tracks.size());
    for (const AnimationClip& clip : cache->tracks) {
      AnimationTrack* owner = nullptr;
      if (m_animationManager && ON_UuidIsNotNil(clip.ownerTrackId))
        owner = m_animationManager->GetTrackById(clip.ownerTrackId);
      // Clips without an owner are entered with a null pointer, so OwnerTrackOfListed can answer
      // for them without asking the manager again.
      cache->ownerOf.emplace(clip.clipId, owner);
    }
    // Set last, since OwnerTrackOfListed relies on the owner map being filled once this flag is
    // true.
    cache->listed = true;
  }
  return cache->tracks;
}

AnimationTrack* CAnimationTimelineDialog::OwnerTrackOfListed(const ON_UUID& trackId) {
  // An id that isn't in the cached list, such as that of a filtered clip, falls through to the
  // manager.
  if (m_refreshCache && m_refreshCache->listed) {
    const auto it = m_refreshCache->ownerOf.find(trackId);
    if (it != m_refreshCache->ownerOf.end()) return it->second;
  }
  return GetTimelineTrackAnimation(m_animationManager, trackId);
}

namespace {

// The panel keeps the display order's state in its own members; the order
// object does the work on a copy of them.
timeline::TrackDisplayOrder RestoredDisplayOrder(const CAnimationTimelineDialog& dialog) {
  timeline::TrackDisplayOrder order;
  // Reads back the same four values that KeepDisplayOrder stores. A new piece of state has to be
  // added to both functions, or it is lost between two calls.
  order.Restore(dialog.m_displayOrder, dialog.m_displayOrderLoaded, dialog.m_displayOrderDocSerial,
                dialog.m_displayOrderStored);
  return order;
}

void KeepDisplayOrder(CAnimationTimelineDialog& dialog, const timeline::TrackDisplayOrder& order) {
  dialog.m_displayOrder = order.Keys();
  dialog.m_displayOrderLoaded = order.IsLoaded();
  dialog.m_displayOrderDocSerial = order.DocSerial();
  dialog.m_displayOrderStored = order.IsStored();
}

}  // namespace

std::vector<AnimationClip> CAnimationTimelineDialog::SortTracksForDisplay(const std::vector<AnimationClip>& clips) {
  timeline::TrackDisplayOrder order = RestoredDisplayOrder(*this);
  // Sort works on the temporary copy, so whatever it changes in the order lasts only because
  // KeepDisplayOrder runs before the return.
  std::vector<AnimationClip> sorted = order.Sort(RhinoApp().ActiveDoc(), m_animationManager, clips);
  KeepDisplayOrder(*this, order);
  return sorted;
}

void CAnimationTimelineDialog::LoadTrackDisplayOrder(const CRhinoDoc* document) {
  timeline::TrackDisplayOrder order = RestoredDisplayOrder(*this);
  order.Load(document);
  KeepDisplayOrder(*this, order);
}

void CAnimationTimelineDialog::SaveTrackDisplayOrder(CRhinoDoc* document) {
  timeline::TrackDisplayOrder order = RestoredDisplayOrder(*this);
  // The state is kept after saving as well, so the loaded and stored flags in the panel match what
  // the order object reports.
  order.Save(document);
  KeepDisplayOrder(*this, order);
}

// ---- names ----

void CAnimationTimelineDialog::BuildTrackDisplayNames(const std::vector<AnimationClip>& clips, CRhinoDoc* document) {
  // Names are chosen in a fixed sequence: the group's name for a track that drives a group, then
  // the object's own name or its type, then the clip's name, then "Unnamed". Each step runs only
  // while the name is still empty.
  m_displayNames.clear();
  for (const AnimationClip& clip : clips) {
    ON_wString name;
    const AnimationTrack* owner = OwnerTrackOfListed(clip.clipId);
    const CRhinoObject* object = LiveObject(document, GetFirstMemberObjectId(&clip));
    if (object && !document) object = nullptr;

    if (owner && owner->DrivesTopGroup() && object) {
      const int groupIndex = object->Attributes().TopGroup();
      if (groupIndex >= 0) {
        if (const CRhinoGroup* group = LiveGroup(*document, groupIndex)) name = group->Name();
        // Covers a group without a name and one that is deleted: index 4 gives "Group_4".
        if (name.IsEmpty()) name = ON_wString::FormatToString(L"Group_%d", groupIndex);
      }
    }
    if (name.IsEmpty() && object) {
      const ON_wString& own = object->Attributes().m_name;
      ON_wString trimmedOwn = own;
      trimmedOwn.TrimLeftAndRight();
      // A curl controller still carrying a default name gets the translated one. Case and outer
      // spaces don't matter, so " curl1 " is replaced, while "My Curl" is kept as the user's
      // choice.
      if (IsCurlController(object) &&
          (trimmedOwn.IsEmpty() || trimmedOwn.EqualOrdinal(L"Curl", true) || trimmedOwn.EqualOrdinal(L"Curl1", true)))
        name = Tr("obj.curl1.controller_name", L"Curl");
      if (name.IsEmpty()) name = own.IsEmpty() ? ON_wString(object->ShortDescription(false)) : own;
    }
    // The clip's stored name counts only when no live object is there to name the row; here too
    // the default curl names are translated.
    if (name.IsEmpty() && !object && !clip.name.IsEmpty()) {
      if (owner && owner->GetKind() == TrackType::Curl &&
          (clip.name.EqualOrdinal(L"Curl", true) || clip.name.EqualOrdinal(L"Curl Track", true)))
        name = Tr("clip.curl1.name", L"Curl");
      else
        name = clip.name;
    }
    if (name.IsEmpty()) name = Tr("ui.common.unnamed", L"Unnamed");
    name.TrimLeftAndRight();
    m_displayNames[clip.clipId] = name;
  }
}

ON_wString CAnimationTimelineDialog::TrackItemText(const AnimationClip& clip) {
  ON_wString text;
  // Expects BuildTrackDisplayNames to have run for the current list; a clip missing from the map
  // falls back to its own name, then to its object's.
  const auto it = m_displayNames.find(clip.clipId);
  if (it != m_displayNames.end()) text = it->second;
  if (text.IsEmpty()) text = clip.name;
  if (text.IsEmpty()) {
    const CRhinoObject* object = LiveObject(RhinoApp().ActiveDoc(), GetFirstMemberObjectId(&clip));
    if (!object)
      text = Tr("ui.common.unnamed", L"Unnamed");
    else
      text = object->Attributes().m_name.IsEmpty() ? ON_wString(object->ShortDescription(false))
                                                   : object->Attributes().m_name;
  }
  const ON_wString role = GetTrackRoleLabel(m_animationManager, clip.clipId);
  // A track named "Door" with the role label "X" reads "Door (X)".
  if (!role.IsEmpty()) text += ON_wString::FormatToString(L" (%ls)", role.Array());
  return text;
}

// ---- rebuild ----

void CAnimationTimelineDialog::RebuildTrackList() {
  if (!m_trackList.GetSafeHwnd() || !GetSafeHwnd()) return;
  // Stays set until the function returns, through the early returns too, so the list control's
  // changes below all happen under the flag.
  ScopedReentryFlag updating(m_listUpdating);

  timeline::ClearListItems(m_trackList);
  m_listItemIds.clear();
  m_displayNames.clear();
  TimelineRefreshCache* cache = m_refreshCache;
  // The cached texts belong to the previous build. Clearing the flag first keeps FillTrackCombo
  // from reusing them if this rebuild stops early.
  if (cache) {
    cache->namesBuilt = false;
    cache->itemTexts.clear();
  }

  if (!m_animationManager) {
    DestroyAllRows();
    ShowTrackControls(false);
    LayoutControls();
    return;
  }

  // Must outlive the loops below: outside a refresh, tracks refers to this vector.
  std::vector<AnimationClip> listed;
  const std::vector<AnimationClip>& tracks = ListedTracks(listed);
  ReconcileTrackRows(tracks);
  BuildTrackDisplayNames(tracks, RhinoApp().ActiveDoc());
  if (cache) cache->namesBuilt = true;
  ShowTrackControls(!tracks.empty());
  if (tracks.empty()) {
    LayoutControls();
    return;
  }

  if (cache) cache->itemTexts.reserve(tracks.size());
  for (const AnimationClip& clip : tracks) {
    // Ids and list items are appended in step, so position i in one is position i in the other;
    // the selection below depends on it.
    m_listItemIds.push_back(clip.clipId);
    const AnimationTrack* owner = OwnerTrackOfListed(clip.clipId);
    const ON_wString text = TrackItemText(clip);
    // A clip without an owner track has no enabled state of its own and is listed as enabled.
    timeline::AppendListItem(m_trackList, text.Array(), !owner || owner->IsEnabled());
    if (cache) cache->itemTexts.push_back(text);
  }

  // Comes before the search, so the item selected is the one for the active id this call leaves
  // behind.
  EnsureActiveTrack();
  if (m_hasActiveTrack) {
    for (std::size_t i = 0; i < m_listItemIds.size(); ++i) {
      if (m_listItemIds[i] == m_activeTrackId) {
        timeline::SetListItemSelected(m_trackList, static_cast<int>(i), true);
        break;
      }
    }
  }

  // When the running refresh reloads the strips itself, doing it here would be double work. Only
  // the manager's key times are taken then, and the cache notes that they have been read.
  if (!cache || !cache->stripsReloadedLater) {
    RefreshRowKeyframeStrips();
    RefreshRowClipBars();
    UpdateToolbarState();
  } else {
    m_managerKeyTimes = m_animationManager->CollectKeyTimes();
    cache->managerKeyTimesRead = true;
  }
  LayoutControls();
}

void CAnimationTimelineDialog::FillTrackCombo() {
  if (!m_trackCombo.GetSafeHwnd()) return;
  // RebuildTrackList fills the same vector. Both walk the list from ListedTracks in order, so the
  // ids fit the combo as well as the list control.
  m_listItemIds.clear();
  m_trackCombo.ResetContent();
  if (!m_animationManager) {
    m_trackCombo.EnableWindow(FALSE);
    return;
  }
  std::vector<AnimationClip> listed;
  const std::vector<AnimationClip>& tracks = ListedTracks(listed);
  m_trackCombo.EnableWindow(tracks.empty() ? FALSE : TRUE);
  // Within a refresh the rebuild has named the same list already.
  TimelineRefreshCache* cache = m_refreshCache;
  if (!cache || !cache->namesBuilt) BuildTrackDisplayNames(tracks, RhinoApp().ActiveDoc());
  // The size test guards the indexing below: cached texts are used only if there is exactly one
  // for each track.
  const bool textsKnown = cache && cache->namesBuilt && cache->itemTexts.size() == tracks.size();
  int n = 1;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const AnimationClip& clip = tracks[i];
    m_listItemIds.push_back(clip.clipId);
    const ON_wString text = textsKnown ? cache->itemTexts[i] : TrackItemText(clip);
    // The numbering starts at 1 and exists only in the combo, so the first track "Door" reads "1.
    // Door" here and plain "Door" in the list control.
    m_trackCombo.AddString(ON_wString::FormatToString(L"%d. %s", n++, text.Array()).Array());
  }
  EnsureActiveTrack();
  // Passing -1 to SetCurSel leaves the combo with nothing selected, which is right when no track
  // is active or the active one isn't listed.
  int selection = -1;
  if (m_hasActiveTrack) {
    for (std::size_t i = 0; i < m_listItemIds.size(); ++i) {
      if (m_listItemIds[i] == m_activeTrackId) {
        selection = static_cast<int>(i);
        break;
      }
    }
  }
  m_trackCombo.SetCurSel(selection);
}

void CAnimationTimelineDialog::ShowTrackControls(bool show) {
  if (m_btnAddKey.GetSafeHwnd()) m_btnAddKey.ShowWindow(SW_SHOW);
  if (m_btnBZ1.GetSafeHwnd()) m_btnBZ1.ShowWindow(SW_SHOW);
  // An unchanged state returns before the layout at the end, which is why RebuildTrackList calls
  // LayoutControls itself after using this method.
  if (show == m_trackWidgetsShown) return;
  m_trackWidgetsShown = show;
  // The casts give the list elements one common type; without them the braces hold different
  // pointer types and the loop doesn't compile.
  for (CWnd* control : {static_cast<CWnd*>(&m_trackList), static_cast<CWnd*>(&m_clipBar),
                        static_cast<CWnd*>(&m_keyStrip), static_cast<CWnd*>(&m_btnRemoveKey)}) {
    if (!control->GetSafeHwnd()) continue;
    control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    control->EnableWindow(show ? TRUE : FALSE);
  }
  // Emptied on hiding, so the widgets don't come back with the clips and keys of tracks that are
  // gone.
  if (!show) {
    m_clipBar.ClearClips();
    m_keyStrip.ClearKeys();
  }
  LayoutControls();
}

// ---- object selection ----

void CAnimationTimelineDialog::SelectTrackObjects(const std::vector<ON_UUID>& trackIds) {
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!m_animationManager || trackIds.empty() || !doc) return;

  std::vector<ON_UUID> ids;
  std::set<ON_UUID, ON_UuidByteLess> seen;
  // Keeps the first occurrence and the order of arrival: two tracks driving the same group add
  // each member once.
  auto add = [&](const ON_UUID& id) {
    if (ON_UuidIsNotNil(id) && seen.insert(id).second) ids.push_back(id);
  };
  for (const ON_UUID& trackId : trackIds) {
    if (ON_UuidIsNil(trackId)) continue;
    const AnimationTrack* owner = GetTimelineTrackAnimation(m_animationManager, trackId);
    ON_UUID objectId = owner ? owner->GetObjectId() : ON_nil_uuid;
    // A track without an object id of its own is resolved through the first member of its clip.
    if (ON_UuidIsNil(objectId)) objectId = GetFirstMemberObjectId(FindTimelineTrack(m_animationManager, trackId));
    const CRhinoObject* object = LiveObject(doc, objectId);
    if (!object) continue;
    if (owner && owner->DrivesTopGroup()) {
      const CRhinoGroup* group = LiveGroup(*doc, object->Attributes().TopGroup());
      // A track set to drive a group whose object is ungrouped, or whose group is deleted, selects
      // just that object.
      if (!group) {
        add(objectId);
        continue;
      }
      std::vector<const CRhinoObject*> members;
      doc->GroupTable().GroupMembers(group->Index(), members);
      for (const CRhinoObject* member : members) {
        if (member && !member->IsDeleted() && !IsProxyObject(*member)) add(member->ModelObjectId());
      }
    } else {
      add(objectId);
    }
  }
  // Leaves before UnselectAll, so the user's selection survives when none of the tracks has a live
  // object.
  if (ids.empty()) return;

  // Has to stay in scope for the whole selection change, which is thereby kept out of the undo
  // record.
  UndoRecordingSuspender suspend(doc);
  doc->UnselectAll(false);
  for (const ON_UUID& id : ids) {
    // Looked up afresh by id, so no object pointer is carried over from the collecting pass. The
    // single redraw follows after the last object.
    if (const CRhinoObject* object = LiveObject(doc, id)) object->Select(true, true);
  }
  doc->Redraw();
}
