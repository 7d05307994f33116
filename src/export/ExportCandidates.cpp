// The export's object collection: the adding rule, the two modes, the
// expansions and the classification.
#include "export/ExportCandidates.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/IdleQueues.h"
#include "animation/TrackKindTable.h"
#include "common/MadeObjectMark.h"
#include "common/Localization.h"
#include "constraints/ConstraintQueries.h"
#include "constraints/KinematicConstraints.h"
#include "deform/CurlStorage.h"
#include "evaluation/ControllerRoad.h"
#include "evaluation/GD1Chains.h"
#include "export/ExportPreparation.h"
#include "export/ExportSceneReads.h"
#include "mechanisms/JXConstraints.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"

namespace {

// Null gives false, so the result of an id lookup can be passed in unchecked, as
// IsRigidMorphController does with LiveExportObject.
bool CandIsMorphControl(const CRhinoObject* object) { return object && CRhinoMorphControl::Cast(object); }

// A Curl controller curls the object (a user's copy of a target is curled by none).
bool CandIsCurled(const CRhinoDoc& doc, const CRhinoObject& object) {
  return !BoundCurlControllers(doc, object).empty();
}

// `english` must hold exactly one integer conversion, since `value` is the only argument handed to
// the format. Nothing is translated or formatted unless the debug switch is on.
void CandDebugPrint(const ExportCollectionContext& context, const char* key, const wchar_t* english, int value) {
  if (context.debug) RhinoApp().Print(TrFormat(key, english, value));
}

// What one collection run keeps beside the list: the document walk and the
// group members, each gathered once.
class CollectionRun {
 public:
  // Keeps references to the context and the collection, so a run must not outlive either.
  // `context.doc` is dereferenced here; the caller has to rule out null first, as
  // CollectExportCandidates does.
  CollectionRun(const ExportCollectionContext& context, ExportCollection& out)
      : context(context), out(out), doc(*context.doc), groups(*context.doc) {}

  // Walks the document on the first call and hands out the same list afterwards, so the selection
  // scan, the Curl search and the chain-copy search all see one order. The returned reference
  // stays good for the life of the run.
  const std::vector<const CRhinoObject*>& Walk() {
    if (!walked) {
      walk = WalkExportObjects(doc);
      walked = true;
    }
    return walk;
  }

  void Add(const CRhinoObject* object, bool forced) { AddExportCandidate(context, out, object, forced); }
  void AddId(const ON_UUID& id, bool forced) { Add(LiveExportObject(doc, id), forced); }

  // A negative top group means the object is in no group; such objects are passed over, so the set
  // holds real group indices only.
  static void Remember(std::set<int>& groupSet, const CRhinoObject* object) {
    if (object && object->Attributes().TopGroup() >= 0) groupSet.insert(object->Attributes().TopGroup());
  }
  // Every member of every remembered group, forced.
  void AddGroupMembers(const std::set<int>& groupSet) {
    // The set yields group indices in ascending order, which makes the order of appended members,
    // and so the export order, independent of which object brought its group in first.
    for (int g : groupSet)
      for (const CRhinoObject* member : groups.Members(g)) Add(member, true);
  }
  // Each live id forced, its group remembered, then the members of those groups.
  void AddIdsWithGroups(const std::vector<ON_UUID>& ids) {
    // Groups are collected first and expanded after the loop, so the listed ids come ahead of the
    // other members of their groups in the export order.
    std::set<int> groupSet;
    for (const ON_UUID& id : ids) {
      const CRhinoObject* object = LiveExportObject(doc, id);
      if (!object) continue;
      Add(object, true);
      Remember(groupSet, object);
    }
    AddGroupMembers(groupSet);
  }
  // Every walked object that one of `controllers` curls, forced.
  void AddCurlTargets(const ExportIdSet& controllers) {
    // The search runs from object to controller: each walked object is asked which controllers
    // curl it. One match is enough, hence the break; an object curled by two of the controllers is
    // still added once.
    for (const CRhinoObject* object : Walk()) {
      for (const ON_UUID& id : BoundCurlControllers(doc, *object)) {
        if (controllers.count(id)) {
          Add(object, true);
          break;
        }
      }
    }
  }

  void TrackExport();
  void SelectionExport(const std::vector<const CRhinoObject*>& selection);
  void Expand();

  const ExportCollectionContext& context;
  ExportCollection& out;
  CRhinoDoc& doc;
  ExportGroupIndex groups;

 private:
  bool walked = false;
  std::vector<const CRhinoObject*> walk;
};

// Gathers in a fixed order: tracked objects, clip-only tracks, members of driven groups, kinematic
// followers, JX bodies, then objects marked as forced. An object reached twice keeps its first
// place, and a later forced add can only raise its animated flag. Needs a non-null manager.
void CollectionRun::TrackExport() {
  if (context.debug)
    RhinoApp().Print(L"%ls", Tr("msg.export.no_selection_export_tracks",
                                L"[ABC Export] No objects selected; exporting current animation tracks.\n")
                                 .Array());
  AnimationManager& manager = *context.manager;
  {
    std::set<int> groupSet;
    for (const auto& entry : manager.GetTrackList()) {
      if (!HasExportMotion(entry.track)) continue;
      const CRhinoObject* object = LiveExportObject(doc, entry.objectId);
      if (!object) continue;
      // Added unforced because the adding rule looks up the object's track itself and derives the
      // animated flag from it. Group members that merely ride along have no such track, which is
      // why AddGroupMembers forces them.
      Add(object, false);
      if (entry.track->DrivesTopGroup()) Remember(groupSet, object);
    }
    // The track list leaves out tracks that have clips alone; a path
    // deformation has nothing else and still animates its object.
    for (const auto& [objectId, kinds] : manager.Registry().Tracks())
      for (const auto& [kind, track] : kinds)
        if (track && track->UsesRotationClipsOnly() && HasExportMotion(track.get()))
          if (const CRhinoObject* object = LiveExportObject(doc, objectId)) Add(object, false);
    AddGroupMembers(groupSet);
  }
  if (KinematicConstraints::HasAnyConstraint(doc)) {
    std::vector<ON_UUID> followers;
    KinematicConstraints::CollectFollowerIds(doc, followers);
    AddIdsWithGroups(followers);
  }
  if (JXConstraints::HasAnyConstraint(doc)) {
    const std::vector<ON_UUID> constrained = CollectJXConstrainedIds(doc);
    CandDebugPrint(context, "msg.export.jx_track_export_add_constrained",
                   L"[ABC Export][JX] Track export: added constrained objects=%d\n",
                   static_cast<int>(constrained.size()));
    AddIdsWithGroups(constrained);
  }
  // Catches forced objects that neither a track nor a constraint brought in. Those already listed
  // only have their flag confirmed.
  for (const CRhinoObject* object : Walk())
    if (IsForcedAnimated(*object)) Add(object, true);
}

// Controllers in the selection are set aside and replaced by what they deform; everything else is
// added directly. Groups and constraint networks touched by the selection follow. hasSelection
// must already be set, since the adding rule reads it when it decides the animated flag.
void CollectionRun::SelectionExport(const std::vector<const CRhinoObject*>& selection) {
  CandDebugPrint(context, "msg.export.exporting_selected_objects", L"[ABC Export] Exporting %d selected object(s).\n",
                 static_cast<int>(selection.size()));
  std::set<int> selectionGroups;
  std::vector<ON_UUID> morphControls;
  ExportIdSet curlControllers;
  for (const CRhinoObject* object : selection) {
    Remember(selectionGroups, object);
    if (CandIsMorphControl(object)) {
      morphControls.push_back(object->Id());
      // Remembered separately because the control itself may never become a candidate, while
      // ClassifyExportCandidates still has to test it for baking.
      out.selectedMorphControls.insert(object->Id());
    } else if (IsCurlController(object)) {
      curlControllers.insert(object->Id());
    } else {
      Add(object, false);
    }
  }
  if (!morphControls.empty()) {
    // The difference in list size counts newly listed objects only. With 2 candidates already
    // listed and 5 captives, one of them among those 2, the list grows to 6 and the message says
    // 4.
    const size_t before = out.candidates.size();
    for (const ON_UUID& control : morphControls)
      for (const ON_UUID& captive : context.manager->GetMorphCaptives(control)) AddId(captive, true);
    CandDebugPrint(context, "msg.export.selected_morph_controller_targets",
                   L"[ABC Export] Morph controller selected: exporting %d bound target object(s).\n",
                   static_cast<int>(out.candidates.size() - before));
    // Falls back to the selection itself, controls included, when the controls have no live
    // captives and nothing else was selected. Without it, selecting a lone control would leave
    // nothing to start from.
    if (out.candidates.empty())
      for (const CRhinoObject* object : selection) Add(object, false);
  }
  if (!curlControllers.empty()) {
    const size_t before = out.candidates.size();
    AddCurlTargets(curlControllers);
    CandDebugPrint(context, "msg.export.selected_curl1_controller_targets",
                   L"[ABC Export] Curl1 controller selected: exporting %d bound target object(s).\n",
                   static_cast<int>(out.candidates.size() - before));
    // The same fallback for Curl controllers. It stays idle if the morph fallback above has
    // already listed the selection.
    if (out.candidates.empty())
      for (const CRhinoObject* object : selection) Add(object, false);
  }
  // A driven group moves as a whole, so its members are forced even when they have no track of
  // their own. Expand later adds the members of candidates' groups unforced, which cannot lower a
  // flag raised here.
  for (int g : selectionGroups)
    if (GroupHasDrivingTrack(context, groups, g))
      for (const CRhinoObject* member : groups.Members(g)) Add(member, true);

  ExportIdSet selectedIds;
  for (const CRhinoObject* object : selection) selectedIds.insert(ResolveProxySourceId(*object));
  const auto intersects = [&](const std::vector<ON_UUID>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const ON_UUID& id) { return selectedIds.count(id) != 0; });
  };
  if (KinematicConstraints::HasAnyConstraint(doc)) {
    std::vector<ON_UUID> involved;
    KinematicConstraints::CollectInvolvedIds(doc, involved);
    // One selected member is enough to bring in all the involved ids with their groups, because
    // the bodies of a constraint affect each other's motion.
    if (intersects(involved)) AddIdsWithGroups(involved);
  }
  if (JXConstraints::HasAnyConstraint(doc)) {
    const std::vector<ON_UUID> network = CollectJXNetworkIds(doc);
    CandDebugPrint(context, "msg.export.jx_selection_involved_objects",
                   L"[ABC Export][JX] Selection export: involved objects in constraint network=%d\n",
                   static_cast<int>(network.size()));
    const bool hit = intersects(network);
    CandDebugPrint(context, "msg.export.jx_selection_intersects",
                   L"[ABC Export][JX] Selection export: intersects selection set=%d\n", hit ? 1 : 0);
    if (hit) AddIdsWithGroups(network);
  }
}

// Widens the list from what is already in it, and the order of the steps matters: the group step
// also sees captives and Curl targets added just before, and the chain step sees all of them. Each
// step gathers ids or groups first and adds afterwards, because Add appends to out.candidates and
// could invalidate a running loop over it.
void CollectionRun::Expand() {
  AnimationManager& manager = *context.manager;
  const bool selected = out.hasSelection;
  // Morph captives of exported controls.
  {
    std::vector<ON_UUID> controls;
    // With a selection any listed control counts; in a track export only an animated one does, as
    // a still control gives its captives no motion.
    for (const ExportCandidate& c : out.candidates)
      if (CandIsMorphControl(c.object) && !c.object->IsDeleted() && (c.animated || selected))
        controls.push_back(c.object->Id());
    for (const ON_UUID& control : controls)
      for (const ON_UUID& captive : manager.GetMorphCaptives(control)) AddId(captive, true);
  }
  // Curl1 targets of exported controllers.
  {
    ExportIdSet controllers;
    for (const ExportCandidate& c : out.candidates)
      if (c.object && !c.object->IsDeleted() && IsCurlController(c.object) && (c.animated || selected))
        controllers.insert(c.object->Id());
    if (!controllers.empty()) AddCurlTargets(controllers);
  }
  // Members of the candidates' groups.
  {
    std::set<int> groupSet;
    for (const ExportCandidate& c : out.candidates) {
      if (!c.object || c.object->IsDeleted()) continue;
      const int g = c.object->Attributes().TopGroup();
      if (g < 0) continue;
      // With a selection the whole group of each candidate comes along. In a track export only
      // groups that the candidate's own track drives do, so a single animated part does not pull
      // in its still neighbours.
      if (selected || (c.track && c.track->DrivesTopGroup())) groupSet.insert(g);
    }
    // Unforced: a member without motion is listed as still unless the adding rule finds its own
    // reason to raise the flag. Morph controls are left out here.
    for (int g : groupSet)
      for (const CRhinoObject* member : groups.Members(g))
        if (!CandIsMorphControl(member)) Add(member, false);
  }
  // GD1 orbit chains: each member belongs to the first track (in list order) that claims it.
  ExportIdMap<ON_UUID> claims;
  for (const auto& entry : manager.GetTrackList()) {
    const AnimationTrack* track = entry.track;
    if (!track || track->GetKind() != TrackType::GD1Clip || !IsUsableExportTrack(track)) continue;
    // Chain copies are matched by track id, and ReadGD1ChainCopyInfo rejects a nil one, so a track
    // without an id could never claim a copy.
    if (!manager.PrimaryTrackKindIs(entry.objectId, TrackType::GD1Clip) || ON_UuidIsNil(entry.trackId)) continue;
    std::vector<ON_UUID> members = track->GetGD1ChainMemberIds();
    // The track's owner belongs to its chain even when the member list omits it, and is then put
    // first.
    if (!ON_UuidIsNil(entry.objectId) && std::find(members.begin(), members.end(), entry.objectId) == members.end())
      members.insert(members.begin(), entry.objectId);
    for (const ON_UUID& member : members)
      if (!ON_UuidIsNil(member)) claims.emplace(member, entry.trackId);
  }
  if (claims.empty()) return;
  ExportIdSet chainIds;
  // With a selection, chain members not yet listed stay out, and those listed become animated. In
  // a track export every claimed member is added.
  if (selected) {
    for (ExportCandidate& c : out.candidates) {
      if (!c.object || c.object->IsDeleted() || !claims.count(c.object->Id())) continue;
      chainIds.insert(c.object->Id());
      c.animated = true;
    }
  } else {
    for (const auto& [id, trackId] : claims) {
      chainIds.insert(id);
      AddId(id, true);
    }
  }
  for (const CRhinoObject* object : Walk()) {
    GD1ChainCopyInfo info;
    if (!ReadGD1ChainCopyInfo(*object, info) || !chainIds.count(info.sourceId)) continue;
    const auto claim = claims.find(info.sourceId);
    // The copy must name the track that won its source. In the example above, a copy of B tagged
    // with T2 is skipped, which keeps two chains from both repeating B.
    if (claim != claims.end() && claim->second == info.trackId) Add(object, true);
  }
}

}  // namespace

// ---- the adding rule and its reads ----

AnimationTrack* FindExportTrack(const AnimationManager& manager, const ON_UUID& objectId, int& kind) {
  static const std::vector<int> kOrder = TrackKindsByRank(&TrackKindRow::exportRank);
  for (int k : kOrder) {
    if (!manager.PrimaryTrackKindIs(objectId, k)) continue;
    AnimationTrack* track = manager.GetTrack(objectId, k);
    if (HasExportMotion(track)) {
      kind = k;
      return track;
    }
  }
  // Some kinds (GravitySim) speak for an object only as its primary kind.
  for (int k : kOrder) {
    if (TrackKindIs(k, &TrackKindRow::exportPrimaryOnly)) continue;
    AnimationTrack* track = manager.GetTrack(objectId, k);
    if (HasExportMotion(track)) {
      kind = k;
      return track;
    }
  }
  kind = TrackType::Keyframe;
  return nullptr;
}

bool ReadGD1ChainCopyInfo(const CRhinoObject& object, GD1ChainCopyInfo& info) {
  // Cleared first, and filled only after all checks pass, so a false return leaves defaults rather
  // than a half-read copy.
  info = GD1ChainCopyInfo();
  const ON_3dmObjectAttributes& attributes = object.Attributes();
  ON_wString trackText, sourceText, indexText;
  if (!attributes.GetUserString(L"Tamsorin.GD1.TrackId", trackText) || trackText.IsEmpty()) return false;
  // A user's copy of a chain copy inherits its strings: it is the user's still object.
  if (ReadMadeMark(attributes, object.Id()) == MadeMark::UserCopy) return false;
  if (!attributes.GetUserString(L"Tamsorin.GD1.SourceId", sourceText) || sourceText.IsEmpty()) return false;
  if (!attributes.GetUserString(L"Tamsorin.GD1.Index", indexText) || indexText.IsEmpty()) return false;
  const ON_UUID trackId = ON_UuidFromString(trackText.Array());
  const ON_UUID sourceId = ON_UuidFromString(sourceText.Array());
  if (ON_UuidIsNil(trackId) || ON_UuidIsNil(sourceId)) return false;
  // Reading stops at the first character that is not a digit: "3" gives 3 and "12x" gives 12,
  // while "0", "-2" and "abc" are refused by the range test below.
  const long index = std::wcstol(indexText.Array(), nullptr, 10);
  if (index <= 0 || index > 0x7fffffffL) return false;
  info.trackId = trackId;
  info.sourceId = sourceId;
  info.index = static_cast<int>(index);
  ON_wString pivotText;
  double x = 0, y = 0, z = 0;
  // The pivot is optional. "1,2,3" sets it to (1, 2, 3); "1,2" yields two numbers instead of
  // three, so the point stays unset and the copy still counts as valid.
  if (attributes.GetUserString(L"Tamsorin.GD1.ReferencePivot", pivotText) &&
      std::swscanf(pivotText.Array(), L"%lf,%lf,%lf", &x, &y, &z) == 3)
    info.referencePivot = ON_3dPoint(x, y, z);
  return true;
}

// Resolves the object to the one that will be exported, then either raises the flag of its
// existing entry or appends a new one. Callers may offer the same object repeatedly, and nulls are
// ignored, but the first offer fixes its place in the export order.
void AddExportCandidate(const ExportCollectionContext& context, ExportCollection& collection,
                        const CRhinoObject* object, bool forced) {
  if (!object || !context.manager || !context.doc) return;
  CRhinoDoc& doc = *context.doc;
  AnimationManager& manager = *context.manager;
  GD1ChainCopyInfo chain;
  const bool isChainCopy = ReadGD1ChainCopyInfo(*object, chain);
  // A proxy stands for its source, unless it is a Curl1 controller or target
  // itself (those deform as they are).
  if (!isChainCopy && !IsCurlController(object) && !CandIsCurled(doc, *object)) {
    ON_UUID sourceId;
    // If the source is no longer live, the proxy itself is exported rather than nothing.
    if (ReadProxySourceId(*object, sourceId))
      if (const CRhinoObject* source = LiveExportObject(doc, sourceId)) object = source;
  }
  const ON_UUID id = object->Id();
  if (IsForcedAnimated(*object)) forced = true;
  // Runs on the resolved object, so a proxy whose source is held by a constraint counts as
  // animated. The queries are skipped when the flag is already forced.
  if (!forced) forced = KinematicConstraints::IsObjectOccupied(doc, id) || JXConstraints::IsObjectConstrained(doc, id);
  if (ON_UuidIsNil(id)) return;

  if (const size_t* at = collection.position.Find(id)) {
    ExportCandidate& listed = collection.candidates[*at];
    // Only the flag can change on a repeat; the track, kind and chain data stay as first read.
    if (forced && !listed.animated) listed.animated = true;
    return;
  }
  ExportCandidate entry;
  entry.object = object;
  entry.track = FindExportTrack(manager, id, entry.kind);
  // The pass bends the proxy standing in for a keyed source (the export
  // keeps proxies from standing in while it samples, so the registry tells).
  if (entry.track && LiveExportObject(doc, manager.GetProxyForSource(id)))
    entry.bendUnderKeys = PathDeformationUnderKeys(manager, id, *entry.track);
  entry.animated = forced || entry.track != nullptr;
  if (isChainCopy) {
    entry.isGD1ChainCopy = true;
    entry.gd1TrackId = chain.trackId;
    entry.gd1SourceId = chain.sourceId;
    entry.gd1Index = chain.index;
    entry.gd1ReferencePivot = chain.referencePivot;
    // A copy usually has no track of its own, as the chain's track places it, so it is always
    // marked animated.
    entry.animated = true;
  }
  if (!entry.animated) {
    ON_UUID controlId = ON_nil_uuid;
    if (manager.GetMorphControlOfCaptive(id, controlId) && !ON_UuidIsNil(controlId)) {
      int controlKind = 0;
      // A captive moves only through its control. In a track export that control needs a track
      // with motion; with a selection the captive counts as animated regardless.
      entry.animated = collection.hasSelection || FindExportTrack(manager, controlId, controlKind) != nullptr;
    }
  }
  if (!entry.animated && collection.hasSelection && CandIsCurled(doc, *object)) entry.animated = true;
  entry.historyDriven =
      TrackKindIs(entry.kind, &TrackKindRow::historyDriven) || (entry.track && entry.track->IsHistoryDriven());
  // The size before the push is the index the new entry gets: with 3 entries listed, the next is
  // recorded at 3. Swapping the two lines would make every lookup point one past its entry.
  collection.position[id] = collection.candidates.size();
  collection.candidates.push_back(entry);
}

// Gathers the group members afresh on each call. Code that tests several groups should keep one
// ExportGroupIndex and use the other overload, as CollectionRun does.
bool GroupHasDrivingTrack(const ExportCollectionContext& context, int groupIndex) {
  if (!context.doc) return false;
  ExportGroupIndex groups(*context.doc);
  return GroupHasDrivingTrack(context, groups, groupIndex);
}

bool GroupHasDrivingTrack(const ExportCollectionContext& context, ExportGroupIndex& groups, int groupIndex) {
  if (!context.manager) return false;
  static const int kDrivingKinds[] = {2, 1, 3, 4, 0, 5, 7};
  for (const CRhinoObject* member : groups.Members(groupIndex)) {
    const ON_UUID id = ResolveProxySourceId(*member);
    if (ON_UuidIsNil(id)) continue;
    for (int k : kDrivingKinds) {
      const AnimationTrack* track = context.manager->GetTrack(id, k);
      // All four conditions must hold for the same track: it drives the top group, is usable for
      // the export, and is of the object's primary kind. A driving track that is not primary does
      // not make the group move.
      if (track && track->DrivesTopGroup() && IsUsableExportTrack(track) && context.manager->PrimaryTrackKindIs(id, k))
        return true;
    }
  }
  return false;
}

// What a record adds depends on its type. A Pin with bodies A and B and marker M gives A, B and M;
// a Fixed record gives only A; other types give `a` and `b`. Disabled records add nothing.
std::vector<ON_UUID> CollectJXConstrainedIds(const CRhinoDoc& doc) {
  std::vector<JXConstraintInfo> records;
  JXConstraints::ListConstraints(doc, records);
  ExportIdSet ids;
  for (const JXConstraintInfo& r : records) {
    if (!r.enabled) continue;
    ids.insert(r.a);
    if (r.type == JXConstraintType::Pin) ids.insert(r.b);
    if (r.type != JXConstraintType::Fixed) ids.insert(r.type == JXConstraintType::Pin ? r.marker : r.b);
  }
  // Records may leave an id nil; it is inserted like the rest and removed once here.
  ids.erase(ON_nil_uuid);
  return std::vector<ON_UUID>(ids.begin(), ids.end());
}

std::vector<ON_UUID> CollectJXNetworkIds(const CRhinoDoc& doc) {
  std::vector<JXConstraintInfo> records;
  JXConstraints::ListConstraints(doc, records);
  ExportIdSet ids;
  // Unlike CollectJXConstrainedIds, takes all three ids whatever the type, so selecting a marker
  // or the second body of any enabled record is enough to reach the network.
  for (const JXConstraintInfo& r : records) {
    if (!r.enabled) continue;
    ids.insert(r.a);
    ids.insert(r.b);
    ids.insert(r.marker);
  }
  ids.erase(ON_nil_uuid);
  return std::vector<ON_UUID>(ids.begin(), ids.end());
}

// A control is rigid when it has a usable track that neither relies on history nor carries keys or
// animation that could change its shape. Only positive answers are stored; a negative one is
// worked out again on each call.
bool IsRigidMorphController(const ExportCollectionContext& context, ExportCollection& collection,
                            const ON_UUID& controllerId) {
  if (ON_UuidIsNil(controllerId) || !context.manager || !context.doc) return false;
  if (collection.rigidControllers.count(controllerId)) return true;
  const CRhinoObject* object = LiveExportObject(*context.doc, controllerId);
  if (!CandIsMorphControl(object)) return false;
  int kind = TrackType::Keyframe;
  AnimationTrack* track = FindExportTrack(*context.manager, controllerId, kind);
  if (!IsUsableExportTrack(track) || track->IsHistoryDriven()) return false;
  if (track->HasCustomPayloadKeys() || track->HasChannelKeys() || track->HasDeformation() ||
      track->HasCurveAnimation() || track->UsesControlPointAnimation())
    return false;
  RigidMorphController rigid;
  rigid.controllerId = controllerId;
  rigid.track = track;
  rigid.kind = kind;
  // The object's own base point wins if it has one, then the track's initial position, then its
  // effective pivot.
  rigid.pivot = track->HasInitialPosition() ? track->InitialPosition() : track->GetEffectivePivot();
  XYZFrame frame;
  if (BasePointInterop::GetFrame(object, frame) && frame.hasPoint) rigid.pivot = frame.point;
  collection.rigidControllers.emplace(controllerId, rigid);
  return true;
}

// ---- collection and classification ----

bool CollectExportCandidates(const ExportCollectionContext& context, ExportCollection& out) {
  out = ExportCollection();
  if (!context.manager || !context.doc) return false;
  // Built only after the null checks, since its constructor dereferences the document.
  CollectionRun run(context, out);
  std::vector<const CRhinoObject*> selection;
  for (const CRhinoObject* object : run.Walk())
    if (object->IsSelected() || context.pickedAtClick.count(object->Id())) selection.push_back(object);
  // Must be set before anything is added: AddExportCandidate, Expand and the classification all
  // branch on it.
  out.hasSelection = !selection.empty();
  out.candidates.reserve(selection.empty() ? 16 : selection.size());
  if (selection.empty())
    run.TrackExport();
  else
    run.SelectionExport(selection);
  run.Expand();
  if (out.candidates.empty()) {
    RhinoApp().Print(L"%ls", Tr("err.export.nothing_to_export", L"[ABC Export] Nothing to export.\n").Array());
    return false;
  }
  return true;
}

// Call it after the collection is complete, while the candidates' object pointers are still good.
// Results are reset first, but rigidControllers is kept and extended by each isRigid test.
void ClassifyExportCandidates(const ExportCollectionContext& context, ExportCollection& collection) {
  if (!context.manager || !context.doc) return;
  AnimationManager& manager = *context.manager;
  const CRhinoDoc& doc = *context.doc;
  const auto liveId = [](const ExportCandidate& c) {
    return c.object && !c.object->IsDeleted() ? c.object->Id() : ON_nil_uuid;
  };
  const auto captiveControl = [&](const ON_UUID& id) {
    ON_UUID controlId = ON_nil_uuid;
    if (!manager.GetMorphControlOfCaptive(id, controlId)) controlId = ON_nil_uuid;
    return controlId;
  };
  const auto isRigid = [&](const ON_UUID& id) { return IsRigidMorphController(context, collection, id); };

  collection.historyFlag = false;
  if (collection.hasSelection)
    for (const ExportCandidate& c : collection.candidates)
      if (!c.animated && c.object && c.object->HistoryRecord()) collection.historyFlag = true;

  collection.deformationFlag = false;
  // One deforming candidate settles the flag, so the loop stops there: a curled object, a
  // non-rigid control that has captives, or a captive of a non-rigid control.
  for (const ExportCandidate& c : collection.candidates) {
    const ON_UUID id = liveId(c);
    if (ON_UuidIsNil(id)) continue;
    if (CandIsCurled(doc, *c.object)) {
      collection.deformationFlag = true;
    } else if (CandIsMorphControl(c.object)) {
      if (!manager.GetMorphCaptives(id).empty() && !isRigid(id)) collection.deformationFlag = true;
    } else {
      const ON_UUID control = captiveControl(id);
      if (!ON_UuidIsNil(control) && !isRigid(control)) collection.deformationFlag = true;
    }
    if (collection.deformationFlag) break;
  }
  // Selected controls may be missing from the candidates, their captives listed instead. A
  // non-rigid one sets the flag here even without captives.
  for (const ON_UUID& control : collection.selectedMorphControls)
    if (!ON_UuidIsNil(control) && !isRigid(control)) collection.deformationFlag = true;

  collection.deformationControllers.clear();
  if (collection.deformationFlag) {
    // Several captives can share one control; the set leaves it once and in id order. The list can
    // be empty with the flag set, for example when only Curl deforms something.
    ExportIdSet controllers;
    for (const ON_UUID& control : collection.selectedMorphControls)
      if (!ON_UuidIsNil(control) && !isRigid(control)) controllers.insert(control);
    for (const ExportCandidate& c : collection.candidates) {
      const ON_UUID id = liveId(c);
      if (ON_UuidIsNil(id)) continue;
      const ON_UUID control = captiveControl(id);
      if (!ON_UuidIsNil(control) && !isRigid(control)) controllers.insert(control);
      if (CandIsMorphControl(c.object) && !isRigid(id)) controllers.insert(id);
    }
    collection.deformationControllers.assign(controllers.begin(), controllers.end());
    CandDebugPrint(context, "msg.export.morph_controllers_to_bake",
                   L"[ABC Export] Deformation controllers to bake: %d\n",
                   static_cast<int>(collection.deformationControllers.size()));
  }

  collection.captiveToRigidController.clear();
  for (const ExportCandidate& c : collection.candidates) {
    const ON_UUID id = liveId(c);
    if (ON_UuidIsNil(id)) continue;
    const ON_UUID control = captiveControl(id);
    // The counterpart of the bake list: a captive of a rigid control is mapped to it here, while a
    // non-rigid control is itself listed for baking above.
    if (!ON_UuidIsNil(control) && isRigid(control)) collection.captiveToRigidController[id] = control;
  }
}

// ---- layer paths and chain phases ----

ON_wString BuildLayerPath(const CRhinoLayerTable& layers, int layerIndex) {
  std::vector<ON_wString> names;
  std::vector<int> visited;
  int index = layerIndex;
  while (index >= 0 && index < layers.LayerCount()) {
    // Ends the climb if the parents form a loop, which would otherwise never finish. If A and B
    // name each other as parent, starting at A gives "B::A".
    if (std::find(visited.begin(), visited.end(), index) != visited.end()) break;
    visited.push_back(index);
    const CRhinoLayer& layer = layers[index];
    names.push_back(layer.Name().IsEmpty() ? ON_wString(L"Layer") : layer.Name());
    const ON_UUID parentId = layer.ParentLayerId();
    if (ON_UuidIsNil(parentId)) break;
    const int parent = layers.FindLayerFromId(parentId, -1);
    if (parent < 0) break;
    index = parent;
  }
  ON_wString path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.IsEmpty()) path += L"::";
    path += *it;
  }
  return path;
}

// Reads the spacing from the document and the track on every call and keeps nothing here between
// calls.
double GD1ChainPhase(CRhinoDoc& doc, const AnimationTrack& gd1Track, int chainIndex) {
  // The chain's own rule, as playback places the copies.
  return ReadGD1ChainSpacing(doc, gd1Track).Fraction(chainIndex);
}
