/*
 * Places duplicates of a track's source objects along its path and moves sources and duplicates
 * together during a pass. Synchronising stores a fixed rest pivot on each source, finds the
 * existing copies by their attribute strings, moves, deletes or adds copies to match the count,
 * and leaves their ids in the pass's list for the track. Placing reads that list, synchronises
 * again when its size is wrong, and moves each object by the difference between its last recorded
 * pose and the new one. Restoring applies the inverse of the recorded pose. A record must
 * therefore match where its object really stands.
 */
#include "evaluation/GD1Chains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/GD1ChainCopyRecord.h"
#include "animation/PlaybackScopes.h"
#include "common/Localization.h"
#include "common/MadeObjectMark.h"
#include "common/TransformMath.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/PoseHelpers.h"
#include "evaluation/StandingInference.h"
#include "xyz/BasePointInterop.h"
#include "rhinoSdk.h"

namespace {

// Lengths up to this count as zero, and a transform this close to the identity is not applied to
// the document.
constexpr double kTiny = 2.3283064365386963e-10;  // 2^-32
constexpr const wchar_t* kTrackKey = kGD1TrackIdKey;
constexpr wchar_t kSourceKey[] = L"Tamsorin.GD1.SourceId";
constexpr wchar_t kIndexKey[] = L"Tamsorin.GD1.Index";
constexpr wchar_t kPivotKey[] = L"Tamsorin.GD1.ReferencePivot";
// The id of the object whose rest pivot kPivotKey holds: a user's copy of a
// chain object inherits the pivot of the one it was copied from.
constexpr wchar_t kPivotOwnerKey[] = L"Tamsorin.GD1.ReferencePivotOwner";

// Gives null for a nil, missing or deleted object, so callers need one test. They call it again
// after a change to the document rather than keep the earlier pointer.
const CRhinoObject* LiveChainObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

bool Contains(const std::vector<ON_UUID>& ids, const ON_UUID& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const ON_UUID& o) { return ON_UuidCompare(o, id) == 0; });
}

// Compares without regard to case, so the way the id's hex digits were written does not matter. A
// missing key is no match.
bool UserStringIsId(const CRhinoObject& object, const wchar_t* key, const ON_UUID& id) {
  ON_wString value;
  return object.Attributes().GetUserString(key, value) && value.CompareNoCase(ON_UuidToString(id)) == 0;
}

// The copy index of a chain object; 0 when missing or not a positive integer.
int CopyIndex(const CRhinoObject& object) {
  ON_wString value;
  if (!object.Attributes().GetUserString(kIndexKey, value)) return 0;
  int index = 0;
  if (std::swscanf(value.Array(), L"%d", &index) != 1 || index < 1) return 0;
  return index;
}

// Whose the stored pivot is: the owner it names; without one (a pivot
// written before pivots named their owner) the object's, unless its mark
// tells it as a user's copy of a chain copy.
enum class PivotOwner { Own, Copied, Unnamed };

// A named owner decides before the mark is looked at. If object A is duplicated as B, B still
// carries A's id under the owner key, which differs from B's own id, so B's pivot is Copied.
PivotOwner StoredPivotOwner(const CRhinoObject& object) {
  ON_wString owner;
  if (object.Attributes().GetUserString(kPivotOwnerKey, owner) && !owner.IsEmpty())
    return owner.CompareNoCase(ON_UuidToString(object.Id())) == 0 ? PivotOwner::Own : PivotOwner::Copied;
  return ReadMadeMark(object.Attributes(), object.Id()) == MadeMark::UserCopy ? PivotOwner::Copied
                                                                              : PivotOwner::Unnamed;
}

// The object's own stored rest pivot: one copied with a user's copy of a
// chain object is not the copy's.
bool StoredPivot(const CRhinoObject& object, ON_3dPoint& point) {
  // The point is written only once parsing is reached: with no pivot string, or with a copied one,
  // it keeps the caller's value, while a failed parse leaves it unset.
  ON_wString value;
  return object.Attributes().GetUserString(kPivotKey, value) && StoredPivotOwner(object) != PivotOwner::Copied &&
         ParsePointString(value, point);
}

// Pivot and owner are written as a pair. A new pivot beside an old owner id would be read as one
// copied from another object.
void SetPivotStrings(ON_3dmObjectAttributes& attributes, const ON_UUID& id, const ON_3dPoint& point) {
  attributes.SetUserString(kPivotKey, FormatPointString(point).Array());
  attributes.SetUserString(kPivotOwnerKey, ON_UuidToString(id).Array());
}

bool WritePivot(CRhinoDoc& doc, const ON_UUID& id, const ON_3dPoint& point) {
  // The reader refuses a point that is not finite: none is stored.
  if (!point.IsValid()) return false;
  const CRhinoObject* object = LiveChainObject(doc, id);
  if (!object) return false;
  ON_3dmObjectAttributes attributes = object->Attributes();
  SetPivotStrings(attributes, id, point);
  return doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes, true);
}

// A frame at the point with the track's frame orientation.
bool WriteTrackFrame(CRhinoDoc& doc, const ON_UUID& id, const AnimationTrack& track, const ON_3dPoint& point,
                     bool attributesOnly) {
  // The axes come from the track and the origin from the point. Changing the origin leaves the
  // plane equation behind, hence the update before the frame is written.
  XYZFrame frame;
  frame.hasPoint = true;
  frame.point = point;
  frame.hasFrame = true;
  frame.frame = track.GetEffectiveFrame();
  frame.frame.origin = point;
  frame.frame.UpdateEquation();
  return attributesOnly ? BasePointInterop::WriteFrameAttributes(doc, id, frame)
                        : BasePointInterop::WriteFrame(doc, id, frame);
}

// A frame without a finite base point counts as none, even if it holds a plane.
bool HasFrame(const CRhinoObject& object, XYZFrame& frame) {
  return BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid();
}

void ForgetObjectState(AnimationManager& manager, const ON_UUID& id) {
  manager.Pass().Standing().DropPose(id);
  manager.Pass().EraseObject(id, false);
}

// The track's chain copies in the document, told by what the chain recorded
// (GD1ChainCopyRecord.h): a user's copy of one is not among them. Hidden
// objects too (see the header), every category.
template <class Visit>
void ScanChainObjects(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& trackId, Visit visit) {
  // The recorded list is read during the scan alone; it is no longer used once the visits start,
  // so a visitor may not rely on it.
  const auto& lists = manager.Pass().GD1ChainCopies();
  const auto listed = lists.find(trackId);
  const std::vector<ON_UUID>* recorded = listed == lists.end() ? nullptr : &listed->second;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::undeleted_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  // Matches are gathered first and visited after the iteration ends. The gathered pointers are
  // raw, so a visitor must not change the document: the callers here collect ids and make their
  // changes after the scan returns.
  std::vector<std::pair<const CRhinoObject*, GD1CopyMark>> found;
  for (const CRhinoObject* object = it.First(); object; object = it.Next())
    if (!object->IsDeleted())
      if (const GD1CopyMark mark = GD1ChainCopyMark(*object, trackId, recorded); mark != GD1CopyMark::NotACopy)
        found.emplace_back(object, mark);
  for (const auto& [object, mark] : found) visit(*object, mark);
}

// Writes the copy's own id into it (its mark, and its rest pivot's owner),
// so that it is told from a user's copy of it after the document is read again.
void MarkOwnCopy(CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = LiveChainObject(doc, id);
  if (!object) return;
  ON_3dmObjectAttributes attributes = object->Attributes();
  WriteMadeMark(attributes, id);
  ON_wString pivot;  // its rest pivot is its own as well
  if (attributes.GetUserString(kPivotKey, pivot)) attributes.SetUserString(kPivotOwnerKey, ON_UuidToString(id).Array());
  doc.ModifyObjectAttributes(CRhinoObjRef(id), attributes, true);
}

bool DeleteChainObject(CRhinoDoc& doc, const ON_UUID& id) {
  // The system's own copies go whatever their mode: a hidden or locked copy
  // left behind would be orphaned.
  return doc.DeleteObject(CRhinoObjRef(id), true, true);
}

}  // namespace

// Seventeen significant digits bring a double back exactly: 0.1 is written as 0.10000000000000001
// and reads as the same value. Fewer digits would let a pivot drift with each write and read.
ON_wString FormatPointString(const ON_3dPoint& point) {
  return ON_wString::FormatToString(L"%.17g,%.17g,%.17g", point.x, point.y, point.z);
}

// All three numbers must be read and be finite, or the result is false and the point is unset.
// "1,2" yields two numbers and is refused.
bool ParsePointString(const ON_wString& text, ON_3dPoint& point) {
  point = ON_3dPoint::UnsetPoint;
  if (text.IsEmpty()) return false;
  double x = 0, y = 0, z = 0;
  if (std::swscanf(text.Array(), L"%lf,%lf,%lf", &x, &y, &z) != 3) return false;
  const ON_3dPoint p(x, y, z);
  if (!p.IsValid()) return false;
  point = p;
  return true;
}

// Maps a value into [0, 1): 2.25 gives 0.25 and -0.25 gives 0.75. The last test is needed because
// a tiny negative such as -1e-20 becomes exactly 1.0 when 1 is added, and that must wrap to 0. A
// value that is not finite gives 0.
double WrapUnit(double x) {
  if (!std::isfinite(x)) return 0.0;
  double r = std::fmod(x, 1.0);
  if (r < 0) r += 1.0;
  return r >= 1.0 ? 0.0 : r;
}

// Index 0 is the source, at fraction 0. With spacing 30 on a path of length 100, copy 4 lies at
// 120 / 100 = 1.2, wrapped to 0.2. Without spacing, a count of 4 puts the copies at 0.25, 0.5 and
// 0.75, so none reaches 1, which on a closed path is the source's own place.
double GD1ChainSpacing::Fraction(int index) const {
  if (index < 1) return 0.0;
  if (spacingMode) return WrapUnit(index * spacing / length);
  return static_cast<double>(index) / std::max(1, count);
}

// The count includes the source: 5 means four copies, and zero or a negative count becomes 1, the
// source alone.
int GD1ChainCount(const AnimationTrack& track) { return std::clamp(track.GetGD1Count(), 1, kMaxGD1ChainCount); }

// Spacing mode is switched on last, after a usable spacing and a measurable path curve have been
// found, and together with the length. Fraction divides by that length, so the mode must not be
// set without it.
GD1ChainSpacing ReadGD1ChainSpacing(CRhinoDoc& doc, const AnimationTrack& track) {
  GD1ChainSpacing s;
  s.count = GD1ChainCount(track);
  s.spacing = track.GetGD1Spacing();
  if (!std::isfinite(s.spacing) || s.spacing <= kTiny) return s;
  const CRhinoObject* path = LiveChainObject(doc, track.GetPathCurveId());
  const ON_Curve* curve = path ? ON_Curve::Cast(path->Geometry()) : nullptr;
  double length = 0.0;
  if (!curve || !curve->GetLength(&length, 1e-8) || !std::isfinite(length) || length <= kTiny) return s;
  s.length = length;
  s.spacingMode = true;
  return s;
}

// Tries the base point, then the centre of the bounding box, then the fallback. A caller that
// passes an unset point can tell from the result that neither was found.
ON_3dPoint ObjectAnchorPoint(const CRhinoObject& object, const ON_3dPoint& fallback) {
  XYZFrame frame;
  if (HasFrame(object, frame)) return frame.point;
  const ON_BoundingBox box = object.BoundingBox();
  return box.IsValid() ? box.Center() : fallback;
}

// The owner leads unless the member list already names it, in which case it keeps its place there.
// Nil ids and repeats are dropped: owner A with members B, A, B gives B, A, and with members B, C
// gives A, B, C.
std::vector<ON_UUID> GD1ChainSources(const AnimationTrack& track) {
  std::vector<ON_UUID> members = track.GetGD1ChainMemberIds();
  std::vector<ON_UUID> sources;
  const ON_UUID owner = track.GetObjectId();
  if (!ON_UuidIsNil(owner) && !Contains(members, owner)) sources.push_back(owner);
  for (const ON_UUID& id : members)
    if (!ON_UuidIsNil(id) && !Contains(sources, id)) sources.push_back(id);
  return sources;
}

// Handles breps, surfaces, curves, meshes and SubDs; an extrusion is an ON_Surface and takes that
// branch. Other geometry, such as a block instance or a point, returns null, and no copy is made
// of it.
const CRhinoObject* AddDuplicateObject(CRhinoDoc& doc, const CRhinoObject& source,
                                       const ON_3dmObjectAttributes& attributes) {
  const ON_Geometry* geometry = source.Geometry();
  if (!geometry) return nullptr;
  if (const ON_Brep* brep = ON_Brep::Cast(geometry)) return doc.AddBrepObject(*brep, &attributes);
  if (const ON_Surface* surface = ON_Surface::Cast(geometry)) return doc.AddSurfaceObject(*surface, &attributes);
  if (const ON_Curve* curve = ON_Curve::Cast(geometry)) return doc.AddCurveObject(*curve, &attributes);
  if (const ON_Mesh* mesh = ON_Mesh::Cast(geometry)) return doc.AddMeshObject(*mesh, &attributes);
  if (ON_SubD::Cast(geometry)) {
    CRhinoObject* object = CRhinoObject::CreateForGeometry(geometry->DuplicateGeometry(), attributes);
    if (!object) return nullptr;
    // A refused object still belongs to this function and is deleted here; an accepted one belongs
    // to the document.
    if (!doc.AddObject(object)) {
      delete object;
      return nullptr;
    }
    return object;
  }
  return nullptr;
}

// ---- synchronisation ----

void SyncGD1ChainObjects(AnimationManager& manager, CRhinoDoc& doc, AnimationTrack& track) {
  // For a track of another kind, a nil track id or a missing owner object, this returns before the
  // copy list is touched, so an earlier list stays as it was.
  if (track.GetKind() != TrackType::GD1Clip) return;
  const ON_UUID trackId = track.GetTrackId();
  if (ON_UuidIsNil(trackId) || !LiveChainObject(doc, track.GetObjectId())) return;
  const std::vector<ON_UUID> sources = GD1ChainSources(track);
  const GD1ChainSpacing spacing = ReadGD1ChainSpacing(doc, track);
  const int count = spacing.count;
  // Tests the track's raw count, since spacing.count is already clamped and could not show the
  // excess.
  if (track.GetGD1Count() > kMaxGD1ChainCount) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(TrFormat("warn.gd1.chain_count_fmt",
                              L"[GD1] Chain count %d is above %d; the chain keeps %d objects per source.\n",
                              track.GetGD1Count(), kMaxGD1ChainCount, kMaxGD1ChainCount)
                         .Array());
  }
  std::vector<ON_UUID> copyIds;
  bool modified = false;

  for (const ON_UUID& s : sources) {
    const CRhinoObject* source = LiveChainObject(doc, s);
    if (!source) continue;
    // Base point: mirrored into the strings, or made from the anchor.
    XYZFrame frame;
    if (HasFrame(*source, frame)) {
      BasePointInterop::WriteFrameAttributes(doc, s, frame);
    } else {
      // The base point is made before the rest pivot is stored, so that the pivot below can be
      // taken from it. A source with neither frame nor valid box gets the world origin.
      ON_3dPoint anchor = ObjectAnchorPoint(*source, ON_3dPoint::Origin);
      if (!anchor.IsValid()) anchor = ON_3dPoint::Origin;
      WriteTrackFrame(doc, s, track, anchor, false);
    }
    source = LiveChainObject(doc, s);
    if (!source) continue;
    // Rest pivot: stored once, then fixed. One stored before pivots named
    // their owner is taken over and named, so that a user's copy of the
    // source is told from it from now on.
    ON_3dPoint P;
    const bool stored = StoredPivot(*source, P);
    if (!stored) {
      P = ObjectAnchorPoint(*source, ON_3dPoint::Origin);
      if (!P.IsValid()) P = ON_3dPoint::Origin;
    }
    // A copied pivot was not accepted above, so P is the source's own anchor and replaces it. An
    // unnamed pivot keeps its value and is written again with the owner's id.
    if (!stored || StoredPivotOwner(*source) != PivotOwner::Own) {
      WritePivot(doc, s, P);
      source = LiveChainObject(doc, s);
      if (!source) continue;
    }
    const double startOffset = track.GetGD1MemberStartOffset(s);

    std::map<int, ON_UUID> copies;
    std::vector<ON_UUID> unmarked;
    ScanChainObjects(manager, doc, trackId, [&](const CRhinoObject& object, GD1CopyMark mark) {
      if (ON_UuidCompare(object.Id(), s) == 0 || !UserStringIsId(object, kSourceKey, s)) return;
      const int k = CopyIndex(object);
      if (k < 1) return;
      copies[k] = object.Id();  // the last one met claims a repeated index
      if (mark == GD1CopyMark::Unmarked) unmarked.push_back(object.Id());
    });
    // Marking changes the document, so it waits until the scan has let go of its pointers. Of the
    // unmarked objects, those that hold an index in the map are marked.
    for (const ON_UUID& id : unmarked)
      if (std::any_of(copies.begin(), copies.end(), [&](const auto& c) { return ON_UuidCompare(c.second, id) == 0; }))
        MarkOwnCopy(doc, id);

    // Existing copies move to their rest places.
    if (count > 1)
      for (auto& [k, id] : copies) {
        // With a count of 4, indices 1 to 3 belong to the chain. Higher ones are left alone here
        // because they are deleted below.
        if (k > count - 1 || ON_UuidIsNil(id)) continue;
        const CRhinoObject* copy = LiveChainObject(doc, id);
        ON_3dVector offset;
        if (!copy ||
            !track.EvaluatePathOffset(manager.EvaluationContext(&doc), startOffset, spacing.Fraction(k), offset))
          continue;
        const ON_3dPoint Q = P + offset;
        if (!Q.IsValid()) continue;
        ON_3dPoint R;
        // R is where the copy rests now and Q where it should rest. From R (10,0,0) to Q (15,0,0)
        // the copy moves by 5 in x. Without a pivot of its own R equals Q, the move is zero and
        // the copy stays.
        if (!StoredPivot(*copy, R)) R = Q;
        const ON_3dVector move = Q - R;
        if (!move.IsValid() || move.Length() <= kTiny) continue;
        if (!TransformDocumentObject(doc, id, ON_Xform::TranslationTransformation(move))) continue;
        const CRhinoObject* moved = LiveChainObject(doc, id);
        if (!moved) continue;
        // Written only after the move has succeeded. After a refused move the old pivot still
        // tells where the copy rests, and the next synchronisation computes the same move again.
        WritePivot(doc, id, Q);
        XYZFrame existing;
        const CRhinoObject* now = LiveChainObject(doc, id);
        // The move already carried an existing base point along, so a frame is made only for a
        // copy that has none.
        if (now && !HasFrame(*now, existing)) WriteTrackFrame(doc, id, track, Q, false);
        // The recorded pose was measured from the old rest place. Kept, it would make the next
        // placement undo a transform that no longer applies.
        manager.Pass().Standing().DropPose(id);
        modified = true;
      }

    // Surplus copies go, highest index first.
    while (!copies.empty() && copies.rbegin()->first > count - 1) {
      // The map is ordered by index, so its last entry is the highest. The entry is erased
      // whatever the deletion returns, which guarantees that the loop ends; a count of 1 empties
      // the map.
      const ON_UUID id = copies.rbegin()->second;
      if (!ON_UuidIsNil(id)) {
        DeleteChainObject(doc, id);
        manager.Pass().Standing().DropPose(id);
        modified = true;
      }
      copies.erase(std::prev(copies.end()));
    }

    // Missing copies are made.
    for (int i = 1; i <= count - 1; ++i) {
      // Only gaps are filled: when the count goes from 3 to 5, copies 1 and 2 stay and 3 and 4 are
      // made.
      if (copies.count(i)) continue;
      source = LiveChainObject(doc, s);
      if (!source) break;
      ON_3dmObjectAttributes attributes = source->Attributes();
      // The copy's id is chosen here so that the copy carries it from the start.
      attributes.m_uuid = ON_CreateUuid();
      WriteMadeMark(attributes, attributes.m_uuid);
      ON_wString base = attributes.m_name;
      // An unnamed source lends its short description, and failing that the text GD1. Copy 2 of
      // "Ball" is named "Ball_gd1_2".
      if (base.IsEmpty()) base = source->ShortDescription(false);
      if (base.IsEmpty()) base = L"GD1";
      attributes.m_name = ON_wString::FormatToString(L"%ls_gd1_%d", base.Array(), i);
      attributes.SetUserString(kTrackKey, ON_UuidToString(trackId).Array());
      attributes.SetUserString(kSourceKey, ON_UuidToString(s).Array());
      attributes.SetUserString(kIndexKey, ON_wString::FormatToString(L"%d", i).Array());
      ON_3dVector offset(0, 0, 0);
      // When the path gives no offset the copy is still made, resting on its source, so that the
      // chain keeps its number of objects.
      if (!track.EvaluatePathOffset(manager.EvaluationContext(&doc), startOffset, spacing.Fraction(i), offset))
        offset = ON_3dVector(0, 0, 0);
      const ON_3dPoint Q = P + offset;
      // Replaces the pivot and owner that came along with the source's attributes; left in place,
      // they would name the source and not count as the copy's own.
      if (Q.IsValid()) SetPivotStrings(attributes, attributes.m_uuid, Q);
      const CRhinoObject* added = AddDuplicateObject(doc, *source, attributes);
      if (!added) continue;
      const ON_UUID id = added->Id();
      // The mark and the pivot's owner were written for the requested id. Under another id they
      // would make this copy look like a user's duplicate, so both are written again.
      if (ON_UuidCompare(id, attributes.m_uuid) != 0) MarkOwnCopy(doc, id);  // the document chose another id
      // The duplicate is added where its source stands and is then shifted by the path offset to
      // the rest place that its pivot names.
      if (offset.IsValid() && offset.Length() > kTiny)
        TransformDocumentObject(doc, id, ON_Xform::TranslationTransformation(offset));
      XYZFrame taken;
      const CRhinoObject* copy = LiveChainObject(doc, id);
      if (copy && HasFrame(*copy, taken))
        BasePointInterop::WriteFrameAttributes(doc, id, taken);
      else
        WriteTrackFrame(doc, id, track, Q, false);
      copies[i] = id;
      modified = true;
    }
    // Ids are listed source by source with rising index: sources A and B with a count of 3 give
    // A1, A2, B1, B2. A copy that could not be made leaves no placeholder, so the list is then
    // shorter.
    for (int i = 1; i <= count - 1; ++i)
      if (const auto it = copies.find(i); it != copies.end() && !ON_UuidIsNil(it->second))
        copyIds.push_back(it->second);
  }
  // The whole list is replaced, even by an empty one, so ids of deleted copies do not linger.
  manager.Pass().GD1ChainCopies()[trackId] = copyIds;
  if (modified) doc.SetModifiedFlag(true);
}

// Removes the copies of one source and leaves those of the track's other sources. The ids are
// collected before the first deletion because the scan's pointers must not outlive a change, and
// the pass's list is trimmed to match.
void DeleteGD1ChainObjects(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& trackId, const ON_UUID& sourceId) {
  if (ON_UuidIsNil(trackId) || ON_UuidIsNil(sourceId)) return;
  std::vector<ON_UUID> doomed;
  ScanChainObjects(manager, doc, trackId, [&](const CRhinoObject& object, GD1CopyMark) {
    if (UserStringIsId(object, kSourceKey, sourceId) && !ON_UuidIsNil(object.Id())) doomed.push_back(object.Id());
  });
  if (doomed.empty()) return;
  for (const ON_UUID& id : doomed) {
    DeleteChainObject(doc, id);
    ForgetObjectState(manager, id);
  }
  auto& list = manager.Pass().GD1ChainCopies()[trackId];
  list.erase(std::remove_if(list.begin(), list.end(), [&](const ON_UUID& id) { return Contains(doomed, id); }),
             list.end());
  doc.SetModifiedFlag(true);
}

// ---- rest pose ----

namespace {

// Undoes the pose that stands on one object: a recorded shift of (5,0,0) is answered by a move of
// (-5,0,0). With no record, the pose is worked out from the object's frame.
void RestoreChainObject(AnimationManager& manager, CRhinoDoc& doc, const AnimationTrack& track, const ON_UUID& id,
                        bool isOwner) {
  const CRhinoObject* object = LiveChainObject(doc, id);
  if (!object) {
    ForgetObjectState(manager, id);
    // A missing object has nothing to move, but its recorded state still goes.
    return;
  }
  ON_Xform X = ON_Xform::IdentityTransformation;
  ON_3dPoint P = ON_3dPoint::UnsetPoint;
  if (const auto it = manager.Pass().AppliedPoses().find(id); it != manager.Pass().AppliedPoses().end()) {
    if (it->second.transform.IsValid()) X = it->second.transform;
    if (it->second.pivot.IsValid()) P = it->second.pivot;
  }
  // The pivot is looked for in the record, then in the object's strings. The track's own pivot
  // stands in for the owner alone, since it would be the wrong point for a member or a copy.
  if (!P.IsValid() && !StoredPivot(*object, P) && isOwner) P = track.GetEffectivePivot();
  XYZFrame frame;
  // With no pose recorded, or an identity, the base frame may still show a displacement. The
  // transform that takes the track's frame at the rest pivot to the object's current frame is then
  // used as the pose.
  if ((!X.IsValid() || X.IsIdentity(1e-6)) && P.IsValid() && HasFrame(*object, frame)) {
    ON_Xform align;
    if (ComputeFrameAlignTransform(object, track.GetOrthonormalFrame(), P, align) && align.IsValid()) X = align;
  }
  // X is a value copy, so the record can be dropped before the move. It is dropped even if nothing
  // needs moving, and the object then counts as being at rest.
  ForgetObjectState(manager, id);
  if (!X.IsValid() || X.IsIdentity(1e-6)) return;
  ON_Xform inverse = X;
  if (inverse.Invert()) TransformDocumentObject(doc, id, inverse);
}

}  // namespace

void RestoreGD1ChainRestPose(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& trackId) {
  // Does nothing while transforms are being applied, so a restore cannot undo half of a running
  // pass.
  if (ON_UuidIsNil(trackId) || manager.IsApplyingTransforms()) return;
  const auto* where = manager.Registry().Locate(trackId);
  if (!where || where->kind != TrackType::GD1Clip) return;
  const AnimationTrack* track = manager.GetTrackById(trackId);
  if (!track || track->GetKind() != TrackType::GD1Clip) return;
  const ON_UUID owner = where->objectId;
  if (ON_UuidIsNil(owner)) return;
  const std::vector<ON_UUID> sources = GD1ChainSources(*track);
  InternalTransformScope internal(&manager);

  // Gathers sources, listed copies, scanned copies and driven group members, each once. A repeat
  // matters: the first restore drops the record, and a second would have to infer the pose from
  // the frame. The scan adds copies that the pass's list does not name.
  std::vector<ON_UUID> restore;
  const auto add = [&](const ON_UUID& id) {
    if (!ON_UuidIsNil(id) && !Contains(restore, id)) restore.push_back(id);
  };
  for (const ON_UUID& s : sources) add(s);
  if (const auto it = manager.Pass().GD1ChainCopies().find(trackId); it != manager.Pass().GD1ChainCopies().end())
    for (const ON_UUID& id : it->second) add(id);
  ScanChainObjects(manager, doc, trackId, [&](const CRhinoObject& object, GD1CopyMark) {
    for (const ON_UUID& s : sources)
      if (UserStringIsId(object, kSourceKey, s)) {
        add(object.Id());
        break;
      }
  });
  std::vector<ON_UUID> groupMembers;
  for (const ON_UUID& c : sources) {
    const CRhinoObject* source = LiveChainObject(doc, c);
    if (!source || !track->GetGD1MemberDrivesGroup(c)) continue;
    const int group = source->Attributes().TopGroup();
    if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) continue;
    std::vector<const CRhinoObject*> members;
    doc.m_group_table.GroupMembers(group, members);
    // These conditions mirror the ones by which PlaceChainObject picks the group members it moves.
    // The two must stay in step, or a member moved by the chain would not be brought back.
    for (const CRhinoObject* m : members)
      if (m && !m->IsDeleted() && !IsProxyObject(doc, *m) && m->Attributes().TopGroup() == group &&
          !ON_UuidIsNil(m->Id()) && ON_UuidCompare(m->Id(), c) != 0 && !HasActiveOwnTrack(manager, m->Id())) {
        add(m->Id());
        if (!Contains(groupMembers, m->Id())) groupMembers.push_back(m->Id());
      }
  }
  for (const ON_UUID& d : restore) {
    const bool member = Contains(groupMembers, d);
    const bool isOwner = ON_UuidCompare(d, owner) == 0;
    if (!member && !isOwner && manager.Registry().Tracks().count(d)) continue;  // restored by its own tracks
    RestoreChainObject(manager, doc, *track, d, isOwner);
  }
}

// ---- placement during a pass ----

namespace {

// The stored pivot comes first because it stays at rest, while the base point and the box travel
// with the object during a pass. If none of the three is found the result is false, and the object
// is not placed from it.
bool ChainReferencePivot(const CRhinoObject& object, ON_3dPoint& pivot) {
  if (StoredPivot(object, pivot)) return true;
  XYZFrame frame;
  if (HasFrame(object, frame)) {
    pivot = frame.point;
    return true;
  }
  const ON_BoundingBox box = object.BoundingBox();
  if (!box.IsValid()) return false;
  pivot = box.Center();
  return true;
}

// Evaluates the pose P from the rest place, then moves the object by what separates P from the
// pose it already has. With 10 along x applied before and 12 wanted now, the object moves by 2.
// The new pose is recorded for the next pass and for the restore.
void PlaceChainObject(AnimationManager& manager, CRhinoDoc& doc, const AnimationTrack& track, const ON_UUID& id,
                      const ON_3dPoint& pivot, double fraction, double startOffset, bool useStoredRotation,
                      bool drivesGroup, double t, bool geometryReplaced) {
  const CRhinoObject* object = LiveChainObject(doc, id);
  if (!object) return;
  const auto& poses = manager.Pass().AppliedPoses();
  StandingRecord& standing = manager.Pass().Standing();
  ON_Xform prev;
  bool hasPrev = false;
  // A recorded pose wins; otherwise the pose is inferred from the object's frame. With neither,
  // the object is taken to stand at rest and receives P whole.
  const auto pose = poses.find(id);
  if (pose != poses.end() && pose->second.transform.IsValid()) {
    prev = pose->second.transform;
    hasPrev = true;
  } else if (ComputeFrameAlignTransform(object, track.GetEffectiveFrame(), pivot, prev)) {
    hasPrev = true;
  }
  ON_Quaternion prevRotation = ON_Quaternion::Identity;
  bool hasPrevRotation = false;
  // The recorded quaternion is used if it can be made a unit one, else the rotation is taken out
  // of the recorded transform. Without either, the evaluation gets no previous rotation.
  if (useStoredRotation && pose != poses.end()) {
    ON_Quaternion q = pose->second.rotation;
    if (q.IsValid() && q.Unitize()) {
      prevRotation = q;
      hasPrevRotation = true;
    } else if (pose->second.transform.IsValid()) {
      ON_3dPoint tr;
      ON_3dVector sc;
      if (DecomposeXform(pose->second.transform, tr, q, sc) && q.Unitize()) {
        prevRotation = q;
        hasPrevRotation = true;
      }
    }
  }
  ON_Xform P;
  ON_3dVector translation;
  ON_Quaternion rotation;
  // If the path gives no valid transform, P becomes the identity, which sends the object back to
  // its rest place instead of leaving it at the last pose.
  if (!track.EvaluatePathAtTime(manager.EvaluationContext(&doc), t, fraction, startOffset, P, pivot, &translation,
                                &rotation, hasPrevRotation ? &prevRotation : nullptr) ||
      !P.IsValid())
    P = ON_Xform::IdentityTransformation;
  ON_Xform rel = P;
  if (hasPrev) {
    ON_Xform inverse = prev;
    if (inverse.Invert()) rel = P * inverse;
  }
  // With replaced geometry the object is taken to stand at rest, so the earlier pose must not be
  // removed again and P applies whole. The group members below still move by rel.
  const ON_Xform D = geometryReplaced ? P : rel;
  // A refused move returns before anything is recorded, so the old record goes on describing where
  // the object stands.
  if (D.IsValid() && !D.IsIdentity(kTiny) && !TransformDocumentObject(doc, id, D)) return;
  AppliedPose record;
  record.transform = P;
  record.driverId = id;
  record.objectId = id;
  record.pivot = pivot;
  // The pivot remains the rest point; the position is that same point after the pose.
  record.position = P * pivot;
  record.rotation = RotateQuaternionIntoFrame(track.GetOrthonormalFrame(), rotation);
  if (!record.rotation.Unitize()) record.rotation = ON_Quaternion::Identity;
  record.time = t;
  record.passId = manager.Pass().PassCounter();
  standing.PassPose(id, record);
  if (!drivesGroup) return;
  object = LiveChainObject(doc, id);
  const int group = object ? object->Attributes().TopGroup() : -1;
  if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) return;
  std::vector<const CRhinoObject*> members;
  doc.m_group_table.GroupMembers(group, members);
  // Ids are collected instead of pointers because each member is transformed in turn, which
  // changes the document.
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* m : members)
    if (m && !m->IsDeleted() && !IsProxyObject(doc, *m) && m->Attributes().TopGroup() == group &&
        !ON_UuidIsNil(m->Id()) && ON_UuidCompare(m->Id(), id) != 0 && !HasActiveOwnTrack(manager, m->Id()))
      ids.push_back(m->Id());
  for (const ON_UUID& memberId : ids) {
    const AppliedPose* had = standing.AppliedTo(memberId);
    AppliedPose mp = had ? *had : AppliedPose();
    // While the time is negative, the pivot is taken from the member's anchor. This has to come
    // before the move below, which would shift the anchor.
    if (mp.time < 0) {
      if (const CRhinoObject* m = LiveChainObject(doc, memberId)) {
        const ON_3dPoint anchor = ObjectAnchorPoint(*m, ON_3dPoint::UnsetPoint);
        if (anchor.IsValid()) mp.pivot = anchor;
      }
    }
    if (rel.IsValid() && !rel.IsIdentity(kTiny) && !TransformDocumentObject(doc, memberId, rel)) {
      // Not moved: the member keeps the pivot found for it, posed by nothing yet.
      standing.PassPose(memberId, mp);
      continue;
    }
    mp.driverId = id;
    mp.objectId = memberId;
    // The member records the driver's whole pose, not the step rel, since the steps add up to P.
    // The restore can then invert it just as it does for the driver.
    mp.transform = P;
    mp.time = t;
    mp.passId = manager.Pass().PassCounter();
    mp.position = P * mp.pivot;
    mp.rotation = record.rotation;
    mp.scale = ON_3dVector(1, 1, 1);
    standing.PassPose(memberId, mp);
  }
}

}  // namespace

// Sources go first, at fraction 0, then the copies. The owner is left out of the source loop, and
// an object with any registered track of its own is skipped in both.
void PlaceGD1ChainObjects(AnimationManager& manager, CRhinoDoc& doc, AnimationTrack& track, double t,
                          bool geometryReplaced) {
  const int n = GD1ChainCount(track);
  const ON_UUID trackId = track.GetTrackId();
  if (ON_UuidIsNil(trackId)) return;
  const ON_UUID owner = track.GetObjectId();
  const std::vector<ON_UUID> sources = GD1ChainSources(track);
  // Counts the sources that exist, because synchronising makes copies for those alone.
  int live = 0;
  for (const ON_UUID& id : sources)
    if (LiveChainObject(doc, id)) ++live;
  for (const ON_UUID& id : sources) {
    if (ON_UuidCompare(id, owner) == 0 || manager.Registry().Tracks().count(id)) continue;
    const CRhinoObject* object = LiveChainObject(doc, id);
    ON_3dPoint pivot;
    if (!object || !ChainReferencePivot(*object, pivot)) continue;
    PlaceChainObject(manager, doc, track, id, pivot, 0.0, track.GetGD1MemberStartOffset(id), true,
                     track.GetGD1MemberDrivesGroup(id), t, geometryReplaced);
  }
  if (n <= 1 || live == 0) return;
  auto& chains = manager.Pass().GD1ChainCopies();
  auto entry = chains.find(trackId);
  // Two live sources with a count of 5 should have (5 - 1) * 2 = 8 listed copies. Any other size,
  // or no list yet, synchronises first, and the entry has to be looked up again afterwards.
  if (entry == chains.end() || entry->second.size() != static_cast<size_t>((n - 1) * live)) {
    SyncGD1ChainObjects(manager, doc, track);
    entry = chains.find(trackId);
  }
  if (entry == chains.end()) return;
  const GD1ChainSpacing spacing = ReadGD1ChainSpacing(doc, track);
  // The loop runs over its own copy of the list, so changes to the pass's lists while objects are
  // placed cannot disturb it.
  const std::vector<ON_UUID> copies = entry->second;
  for (const ON_UUID& id : copies) {
    if (ON_UuidIsNil(id) || manager.Registry().Tracks().count(id)) continue;
    const CRhinoObject* copy = LiveChainObject(doc, id);
    if (!copy) continue;
    // The index is read from the copy's own strings, not from its position in the list, which runs
    // through several sources and may have gaps.
    const int i = CopyIndex(*copy);
    ON_wString sourceText;
    if (i < 1 || !copy->Attributes().GetUserString(kSourceKey, sourceText)) continue;
    const ON_UUID sourceId = ON_UuidFromString(sourceText.Array());
    const double offset0 = track.GetGD1MemberStartOffset(sourceId);
    ON_3dPoint pivot;
    // Without a pivot of its own, the rest place is rebuilt as synchronising would set it: the
    // source's rest pivot plus the path offset. A source at (0,0,0) and an offset of (25,0,0) give
    // (25,0,0). If the source is gone, the track's pivot is the base.
    if (!StoredPivot(*copy, pivot)) {
      ON_3dVector v;
      if (!track.EvaluatePathOffset(manager.EvaluationContext(&doc), offset0, spacing.Fraction(i), v))
        v = ON_3dVector(0, 0, 0);
      ON_3dPoint base;
      const CRhinoObject* source = LiveChainObject(doc, sourceId);
      if (!source || !ChainReferencePivot(*source, base)) base = track.GetEffectivePivot();
      if (!base.IsValid()) base = copy->BoundingBox().Center();
      pivot = base + v;
    }
    // The previous rotation is asked for only when a pose is on record. Copies are placed with
    // group driving off, so group members follow sources alone.
    const bool hasPose = manager.Pass().AppliedPoses().count(id) != 0;
    PlaceChainObject(manager, doc, track, id, pivot, spacing.Fraction(i), offset0, hasPose, false, t, geometryReplaced);
  }
}
