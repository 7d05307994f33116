#include "evaluation/GroupDriveMembers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/DebugSwitches.h"
#include "animation/TrackKindTable.h"
#include "common/TransformMath.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation/StandingInference.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"

namespace {

bool IsLiveMember(const CRhinoObject* o) { return o && !o->IsDeleted(); }

ON_3dPoint BoxCentre(const CRhinoObject* o) {
  if (!o) return ON_3dPoint::UnsetPoint;
  const ON_BoundingBox box = o->BoundingBox();
  return box.IsValid() ? box.Center() : ON_3dPoint::UnsetPoint;
}

bool Far(const ON_3dPoint& a, const ON_3dPoint& b, double tol) {
  if (!a.IsValid() || !b.IsValid()) return false;
  const double d = a.DistanceTo(b);
  return std::isfinite(d) && d > tol;
}

ON_wString Id(const ON_UUID& id) { return FormatGuidForLog(id); }
ON_wString Pt(const ON_3dPoint& p) { return FormatPointForLog(p); }

// The flags of one call's diagnostics.
struct Diagnostics {
  bool shared = false;
  bool dbg = false;
  bool verbose = false;
  bool printOn = false;
  explicit Diagnostics(int kind) {
    shared = TrackKindIs(kind, &TrackKindRow::controller);
    dbg = shared && (DiagOn(Diag::ResetDebug) || IsDebugLogFileEnabled() || DiagOn(Diag::KStream));
    verbose = dbg && (DiagOn(Diag::ResetDebugVerbose) || DiagOn(Diag::KStream));
    printOn = DiagOn(Diag::DebugPrint) || DiagOn(Diag::KStream);
  }
  void Line(GroupDriveLogHeader& header, const ON_wString& text) const {
    if (!dbg) return;
    header.Print();
    RouteGroupDriveLine(true, verbose && printOn, text);
  }
};

// Where a member's base point is now: its frame (the user-data copy when the
// two copies disagree and it lies nearer the box centre or the group pivot),
// else the centre of its box.
struct MemberFrame {
  XYZFrame frame;
  int source = kFrameNone;
  bool read = false;
  bool attrsOk = false, geomOk = false;
  XYZFrame attrs, geom;
  ON_3dPoint actual = ON_3dPoint::UnsetPoint;
  bool preferredGeom = false;
};

MemberFrame ReadMemberFrame(const StandingRecord& standing, const ON_UUID& id, const CRhinoObject* object,
                            const ON_3dPoint& Z, bool shared, double tol) {
  MemberFrame m;
  if (!object) return m;
  if (BasePointInterop::IsBatchCacheActive()) {
    m.source = ReadObjectXYZFrameOrFallback(object, m.frame);
    m.attrsOk =
        BasePointInterop::GetFrameFromAttributes(object, m.attrs) && m.attrs.hasPoint && m.attrs.point.IsValid();
    m.geomOk = BasePointInterop::GetFrameFromUserData(object, m.geom) && m.geom.hasPoint && m.geom.point.IsValid();
  } else {
    // Each copy read once, the fallback frame made from them: a user-data
    // read of geometry without the data copies the geometry to look, so it
    // is made only when the strings leave part of the frame open or the
    // data is attached.
    const bool attrsRead = BasePointInterop::GetFrameFromAttributes(object, m.attrs);
    const bool attrsWhole =
        attrsRead && m.attrs.hasFrame && m.attrs.frame.IsValid() && m.attrs.hasExtents && m.attrs.extents.IsValid();
    const bool geomRead = (!attrsWhole || CXYZBasePointUserData::Get(object->Geometry()) != nullptr) &&
                          BasePointInterop::GetFrameFromUserData(object, m.geom);
    m.attrsOk = attrsRead && m.attrs.hasPoint && m.attrs.point.IsValid();
    m.geomOk = geomRead && m.geom.hasPoint && m.geom.point.IsValid();
    if (attrsRead) {
      m.frame = m.attrs;
      if (geomRead) CompleteXYZFrame(m.frame, m.geom);
      m.source = kFrameAttributes;
    } else if (geomRead) {
      m.frame = m.geom;
      m.source = kFrameUserData;
    }
  }
  m.read = m.source != kFrameNone;
  if (shared && m.attrsOk && m.geomOk && Z.IsValid() && Far(m.attrs.point, m.geom.point, tol)) {
    const bool chooseGeom =
        MemberUserDataFrameIsCurrent(standing, id, m.attrs.point, m.geom.point, BoxCentre(object), Z, tol);
    if (chooseGeom) {
      m.frame = m.geom;
      CompleteXYZFrame(m.frame, m.attrs);
      m.source = kFrameUserData;
      m.read = true;
      m.preferredGeom = true;
    }
  }
  m.actual = (m.read && m.frame.hasPoint && m.frame.point.IsValid()) ? m.frame.point : BoxCentre(object);
  return m;
}

// A member's record is the controller's to carry on: written by it, or by the
// member's own track, which measures from rest as the group does (the track
// is gone now: an Undo took back the change that gave the member the group's
// motion as its own, or the member held the group's motion and handed it on).
bool DrivenBy(const AppliedPose& p, const ON_UUID& memberId, const ON_UUID& controllerId) {
  return ON_UuidIsNil(p.driverId) || ON_UuidCompare(p.driverId, controllerId) == 0 ||
         ON_UuidCompare(p.driverId, memberId) == 0;
}

// The member's record, when it is this controller's and says how far the
// member was moved from rest.
bool RecordedTransform(const AppliedPoseMap& poses, const ON_UUID& memberId, const ON_UUID& controllerId,
                       ON_Xform& out) {
  const auto it = poses.find(memberId);
  if (it == poses.end()) return false;
  const AppliedPose& p = it->second;
  if (!p.transform.IsValid() || !std::isfinite(p.time) || p.time < 0) return false;
  if (!DrivenBy(p, memberId, controllerId)) return false;
  out = p.transform;
  return true;
}

bool OwnedByAnotherDriver(const AppliedPoseMap& poses, const ON_UUID& memberId, const ON_UUID& controllerId) {
  const auto it = poses.find(memberId);
  if (it == poses.end() || it->second.time < 0 || !it->second.transform.IsValid()) return false;
  return !DrivenBy(it->second, memberId, controllerId);
}

void WriteMemberPose(const GroupDriveCall& call, const ON_UUID& memberId, const ON_UUID& effectiveId,
                     const ON_Xform& transform, const ON_3dPoint& restBase) {
  StandingRecord& standing = call.manager.Pass().Standing();
  const AppliedPose* had = standing.AppliedTo(memberId);
  AppliedPose pose = had ? *had : AppliedPose();
  pose.driverId = call.controllerId;
  pose.objectId = effectiveId;
  pose.transform = transform;
  // The member's own base point at rest is its pivot: the group's pivot for
  // members that share it, its own for the others.
  if (pose.time < 0 || !pose.pivot.IsValid()) pose.pivot = restBase.IsValid() ? restBase : call.restPivot;
  pose.position = (pose.pivot.IsValid() && transform.IsValid()) ? transform * pose.pivot : call.pose.position;
  ON_3dPoint tr;
  ON_Quaternion q;
  ON_3dVector s;
  if (DecomposeXform(transform, tr, q, s) && q.Unitize()) {
    pose.rotation = q;
    pose.scale = s;
  } else {
    pose.rotation = ON_Quaternion::Identity;
    pose.scale = ON_3dVector(1, 1, 1);
  }
  pose.time = call.t;
  pose.passId = call.manager.Pass().PassCounter();
  standing.PassPose(memberId, pose);
}

GroupDriveMemberCounts DriveMembers(const GroupDriveCall& call, bool moving) {
  GroupDriveMemberCounts n;
  AnimationManager& manager = call.manager;
  CRhinoDoc& doc = call.doc;
  const int kind = call.track.GetKind();
  const Diagnostics diag(kind);
  const int group = ResolveDriveGroupIndex(doc, call.controller, call.track);
  if (group < 0) return n;
  const double tol = StandingTolerance(doc);
  const ON_3dPoint Z = call.pose.position;
  const ON_3dPoint U = call.restPivot;

  std::vector<const CRhinoObject*> list;
  doc.m_group_table.GroupMembers(group, list);
  std::vector<ON_UUID> ids;
  ids.reserve(list.size());
  for (const CRhinoObject* m : list) ids.push_back(m ? m->Id() : ON_nil_uuid);
  GroupDriveLogHeader header(diag.dbg, diag.verbose, diag.printOn, call.controllerId, call.controller, kind, call.t,
                             group, U, Z, static_cast<int>(ids.size()));

  // The frame members that share the group pivot are snapped onto when their base point did not follow.
  XYZFrame ctrlFrame;
  const bool ctrlFrameOk = moving && diag.shared && call.controller &&
                           ReadObjectXYZFrameOrFallback(call.controller, ctrlFrame) != kFrameNone &&
                           ctrlFrame.hasPoint && ctrlFrame.point.IsValid() && Z.IsValid();
  if (ctrlFrameOk) {
    ctrlFrame.point = Z;
    if (ctrlFrame.hasFrame && ctrlFrame.frame.IsValid()) {
      ctrlFrame.frame.origin = Z;
      ctrlFrame.frame.UpdateEquation();
    }
  }

  for (const ON_UUID& memberId : ids) {
    // Looked up again: a watcher reached from an earlier member's move may have deleted it.
    const CRhinoObject* member = doc.LookupObject(memberId);
    if (!IsLiveMember(member)) {
      ++n.skippedDeleted;
      continue;
    }
    if (IsProxyObject(doc, *member)) {
      ++n.skippedProxy;
      continue;
    }
    if (member->Attributes().TopGroup() != group) {
      ++n.skippedTopGroup;
      continue;
    }
    if (ON_UuidIsNil(memberId) || ON_UuidCompare(memberId, call.controllerId) == 0) continue;
    if (HasActiveOwnTrack(manager, memberId)) {
      ++n.skippedOwnTrack;
      if (diag.dbg) {
        const AnimationTrack* own = manager.Registry().Primary(memberId);
        diag.Line(header, ON_wString::FormatToString(L"[GroupDrive] skipped own-track: member=%ls role=%ls\n",
                                                     Id(memberId).Array(),
                                                     TrackKindLogName(own ? own->GetKind() : TrackType::Keyframe)));
      }
      continue;
    }
    if (OwnedByAnotherDriver(manager.Pass().AppliedPoses(), memberId, call.controllerId)) {
      ++n.skippedOtherDriver;
      continue;
    }
    const ON_UUID effectiveId = EffectiveMemberId(manager, doc, memberId);
    const CRhinoObject* effective = doc.LookupObject(effectiveId);
    if (!IsLiveMember(effective)) effective = member;
    ++n.processed;

    // Where the member is now, and how far the drive moved it from rest.
    ON_Xform prevM = ON_Xform::IdentityTransformation;
    bool hasRecord = RecordedTransform(manager.Pass().AppliedPoses(), memberId, call.controllerId, prevM);
    const MemberFrame mf = ReadMemberFrame(manager.Pass().Standing(), memberId, effective, Z, diag.shared, tol);
    // When the pass kept no pose of the controller either (after an Open),
    // a member without a record stands where its group last put it: at the
    // controller's pose before this pass, W with the controller's move
    // undone. Taken from rest, it would take that pose a second time. A
    // member without a record beside a kept controller pose joined the group
    // at rest. A member whose base point is the group's shows by it which of
    // these it stands in, as the controller's base point shows its pose.
    // A hand change of the member while the group's motion posed it (the
    // record holds it with no pose under it: a document just opened) carried
    // the member and its base point: the base point taken back by it tells
    // where the group had put the member, and the member stands at the change
    // over that, which the group's pose at the time then drops. A change made
    // before anything animated the member moved its rest and is not read.
    const bool hadRecord = hasRecord;
    const UserChange* unposedChange = hadRecord ? nullptr : manager.Pass().Standing().UserChangeOf(memberId);
    if (unposedChange && !unposedChange->overAnimation) unposedChange = nullptr;
    ON_3dPoint baseBefore = mf.read ? mf.actual : ON_3dPoint::UnsetPoint;
    if (ON_Xform back = unposedChange ? unposedChange->xform : ON_Xform::IdentityTransformation;
        unposedChange && baseBefore.IsValid() && back.Invert() && back.IsValid())
      baseBefore = back * baseBefore;
    if (!hasRecord && call.controllerPoseRead) {
      ON_Xform undo = call.A;
      if (undo.Invert()) {
        const ON_Xform before = undo * call.W;
        if (before.IsValid()) {
          prevM = UnrecordedMemberStanding(before, call.W, U, baseBefore, diag.shared, tol);
          hasRecord = true;
        }
      }
    }
    if (unposedChange && unposedChange->xform.IsValid()) {
      prevM = unposedChange->xform * prevM;
      hasRecord = true;
    }
    // A member the user moved, turned or scaled since the last pass stands
    // at U × P (the standing record): measured from there, the group's pose
    // at the time takes the change back for every member alike, as it does
    // for a lone animated object, and the members go on as one body. A base
    // point moved apart from the member is no change of the member.
    if (hadRecord) prevM = RecordedStanding(manager.Pass().Standing(), memberId, prevM);
    ON_3dPoint restBase = mf.actual;
    if (hasRecord) {
      ON_Xform inverse = prevM;
      restBase = (inverse.Invert() && mf.actual.IsValid()) ? inverse * mf.actual : ON_3dPoint::UnsetPoint;
    }
    if (diag.dbg) {
      if (mf.preferredGeom)
        diag.Line(
            header,
            ON_wString::FormatToString(
                L"[GroupDrive] prefer geom XYZ: member=%ls effective=%ls attr=%ls geom=%ls bbox=%ls expected=%ls\n",
                Id(memberId).Array(), Id(effectiveId).Array(), Pt(mf.attrs.point).Array(), Pt(mf.geom.point).Array(),
                Pt(BoxCentre(effective)).Array(), Pt(Z).Array()));
      if (mf.attrsOk && mf.geomOk && Far(mf.attrs.point, mf.geom.point, tol))
        diag.Line(header, ON_wString::FormatToString(
                              L"[GroupDrive] XYZ diverge: member=%ls effective=%ls attr=%ls geom=%ls dist=%.6f\n",
                              Id(memberId).Array(), Id(effectiveId).Array(), Pt(mf.attrs.point).Array(),
                              Pt(mf.geom.point).Array(), mf.attrs.point.DistanceTo(mf.geom.point)));
      if (!mf.read || !mf.actual.IsValid()) {
        ++n.noBasePoint;
        diag.Line(header,
                  ON_wString::FormatToString(
                      L"[GroupDrive] missing/invalid XYZ base point: member=%ls effective=%ls src=%ls pivot=%ls\n",
                      Id(memberId).Array(), Id(effectiveId).Array(), XYZSourceName(mf.source), Pt(mf.actual).Array()));
      }
      if (!hadRecord) {
        ++n.noPrevPose;
        diag.Line(header,
                  ON_wString::FormatToString(L"[GroupDrive] no prev pose: member=%ls (%ls)\n", Id(memberId).Array(),
                                             hasRecord ? L"will fall back to controller delta" : L"moves from rest"));
      }
    }
    // A record whose base point is not where the member's base point is: the
    // member or its base point was moved outside the drive. It is reported
    // only; the drive keeps carrying the member by its record, which is what
    // brings it back to rest.
    if (hadRecord && diag.dbg) {
      const auto it = manager.Pass().AppliedPoses().find(memberId);
      const ON_3dPoint predicted = it->second.pivot.IsValid() ? prevM * it->second.pivot : ON_3dPoint::UnsetPoint;
      if (Far(predicted, mf.actual, tol)) {
        ++n.cachedPivotMismatch;
        diag.Line(
            header,
            ON_wString::FormatToString(
                L"[GroupDrive] pivot mismatch (cached): member=%ls effective=%ls src=%ls expectedPivot=%ls actualPivot=%ls dist=%.6f\n",
                Id(memberId).Array(), Id(effectiveId).Array(), XYZSourceName(mf.source), Pt(predicted).Array(),
                Pt(mf.actual).Array(), predicted.DistanceTo(mf.actual)));
      }
    }

    ON_Xform md = call.W;
    if (hasRecord) {
      ON_Xform inverse = prevM;
      if (!inverse.Invert()) continue;
      md = call.W * inverse;
    }
    if (!md.IsValid()) continue;
    // A member sharing the group pivot whose base point is at the old pivot
    // must land on the new one; a move that would carry it farther away means
    // its base point no longer tells the truth, and the member stays put.
    const ON_3dPoint oldPivot = hasRecord ? prevM * U : U;
    const bool sharesPivot = diag.shared && mf.actual.IsValid() && U.IsValid() && !Far(mf.actual, oldPivot, tol);
    if (moving && sharesPivot && Z.IsValid() && !md.IsIdentity(kIdentityXformTolerance)) {
      const double before = mf.actual.DistanceTo(Z);
      const ON_3dPoint predicted = md * mf.actual;
      const double after = predicted.IsValid() ? predicted.DistanceTo(Z) : before;
      if (std::isfinite(before) && std::isfinite(after) && after > before + tol) {
        ++n.skippedWorsen;
        header.Print();
        RouteGroupDriveLine(
            true, diag.verbose && diag.printOn,
            ON_wString::FormatToString(
                L"[GroupDrive] skip-worsen: member=%ls effective=%ls src=%ls before=%ls expected=%ls predAfter=%ls "
                L"distBefore=%.6f distAfter=%.6f\n",
                Id(memberId).Array(), Id(effectiveId).Array(), XYZSourceName(mf.source), Pt(mf.actual).Array(),
                Pt(Z).Array(), Pt(predicted).Array(), before, after));
        continue;
      }
    }
    if (diag.dbg && Far(mf.actual, Z, tol) && sharesPivot)
      diag.Line(
          header,
          ON_wString::FormatToString(
              L"[GroupDrive] before: member=%ls effective=%ls src=%ls pivot=%ls expectedWorldPivot=%ls dist=%.6f\n",
              Id(memberId).Array(), Id(effectiveId).Array(), XYZSourceName(mf.source), Pt(mf.actual).Array(),
              Pt(Z).Array(), mf.actual.DistanceTo(Z)));

    if (md.IsIdentity(kIdentityXformTolerance)) {
      // Already where W puts it: the record keeps the transform that brought it there.
      WriteMemberPose(call, memberId, effectiveId, hasRecord ? prevM : ON_Xform::IdentityTransformation, restBase);
      ++n.touched;
      continue;
    }
    if (!TransformDocumentObject(doc, effectiveId, md)) {
      ++n.transformFail;
      diag.Line(header, ON_wString::FormatToString(L"[GroupDrive] TransformObject failed: member=%ls effective=%ls\n",
                                                   Id(memberId).Array(), Id(effectiveId).Array()));
      continue;
    }
    ++n.applied;
    ++n.touched;
    const ON_Xform total = md * prevM;
    WriteMemberPose(call, memberId, effectiveId, total.IsValid() ? total : call.W, restBase);
    if (moving && sharesPivot && Z.IsValid()) {
      const CRhinoObject* moved = doc.LookupObject(effectiveId);
      XYZFrame after;
      const ON_3dPoint a =
          (moved && BasePointInterop::GetFrame(moved, after) && after.hasPoint && after.point.IsValid())
              ? after.point
              : BoxCentre(moved);
      if (Far(a, Z, tol)) {
        // The base point did not follow the member: it is put back on the group pivot.
        if (ctrlFrameOk) BasePointInterop::WriteFrame(doc, effectiveId, ctrlFrame);
        ++n.afterPivotMismatch;
        diag.Line(
            header,
            ON_wString::FormatToString(
                L"[GroupDrive] AFTER mismatch: member=%ls effective=%ls src=%ls pivot=%ls expectedWorldPivot=%ls dist=%.6f\n",
                Id(memberId).Array(), Id(effectiveId).Array(), XYZSourceName(mf.source), Pt(a).Array(), Pt(Z).Array(),
                a.DistanceTo(Z)));
      }
    }
  }

  if (diag.dbg) {
    if (moving) {
      const ON_wString line = ON_wString::FormatToString(
          L"[GroupDrive] summary controller=%ls role=%ls time=%.3f topGroup=%d processed=%zu applied=%zu touched=%zu skippedOwnTrack=%zu "
          L"skippedProxy=%zu skippedTopGroup=%zu noBasePoint=%zu noPrevPose=%zu cachedPivotMismatch=%zu afterPivotMismatch=%zu transformFail=%zu\n",
          Id(call.controllerId).Array(), TrackKindLogName(kind), call.t, group, n.processed, n.applied, n.touched,
          n.skippedOwnTrack, n.skippedProxy, n.skippedTopGroup, n.noBasePoint, n.noPrevPose, n.cachedPivotMismatch,
          n.afterPivotMismatch, n.transformFail);
      const bool trouble =
          n.noBasePoint || n.noPrevPose || n.cachedPivotMismatch || n.afterPivotMismatch || n.transformFail;
      RouteGroupDriveLine(true, diag.printOn && (diag.verbose || trouble), line);
    } else if (diag.printOn && (diag.verbose || n.skippedOwnTrack > 0 || n.skippedTopGroup > 0)) {
      RouteGroupDriveLine(
          false, true,
          ON_wString::FormatToString(
              L"[KSTREAM] group-touch controller=%ls role=%ls time=%.3f topGroup=%d pivot=%ls worldPivot=%ls "
              L"members=%d touched=%zu skippedOwn=%zu skippedProxy=%zu skippedTop=%zu skippedDeleted=%zu\n",
              Id(call.controllerId).Array(), TrackKindLogName(kind), call.t, group, Pt(U).Array(), Pt(Z).Array(),
              static_cast<int>(ids.size()), n.touched, n.skippedOwnTrack, n.skippedProxy, n.skippedTopGroup,
              n.skippedDeleted));
    }
  }
  return n;
}

}  // namespace

int ResolveDriveGroupIndex(CRhinoDoc& doc, const CRhinoObject* controller, const AnimationTrack& track) {
  int group =
      track.HasTopGroupIndex() ? track.GetDriveGroupIndex() : (controller ? controller->Attributes().TopGroup() : -1);
  if (group < 0 || group >= doc.m_group_table.GroupCount() || doc.m_group_table[group].IsDeleted()) return -1;
  return group;
}

ON_UUID ProxyStandingInFor(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId) {
  const ON_UUID target = EffectiveProxyTarget(manager, doc, sourceId);
  return ON_UuidCompare(target, sourceId) == 0 ? ON_nil_uuid : target;
}

ON_UUID EffectiveMemberId(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& memberId) {
  const ON_UUID proxy = ProxyStandingInFor(manager, doc, memberId);
  if (!ON_UuidIsNil(proxy)) {
    const CRhinoObject* p = doc.LookupObject(proxy);
    if (p && !p->IsDeleted() && !p->IsHidden()) return proxy;
  }
  return memberId;
}

GroupDriveMemberCounts SyncGroupMembersStatic(const GroupDriveCall& call) { return DriveMembers(call, false); }

GroupDriveMemberCounts PropagateGroupMembers(const GroupDriveCall& call) { return DriveMembers(call, true); }
