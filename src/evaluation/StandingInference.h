#pragma once
// Where an object stands, for the drives: the standing record first (P, the
// pose the animation last applied, and U, the user's change since, in
// `animation/StandingRecord.h`), and geometry only where the record cannot
// know: a document just opened, an object the passes have not posed yet, an
// object moved where no watcher saw it (the solvers and the constraint
// passes move objects inside an internal-transform scope). This is the one
// place where the evaluation infers a pose from an object's base point,
// frame, box or snapshots; the drives, the reset and the rotation-clip sync
// call it and infer nothing of their own.
//
// Both drives ask it the same two questions:
//   - what the record says (`RecordedStanding`: P, with U over it when one is
//     held: the object stands at U × P, and nothing is inferred);
//   - whether a pose explains where an object stands: the pose carries the
//     rest pivot onto the base point read now, within `StandingTolerance`,
//     max(0.001, the document's absolute tolerance); the one test both
//     inferences below make.
// Where they differ:
//   - the controller infers its previous transform from its own base-point
//     copies, its box centre and the track's rest snapshots
//     (`InferPreviousTransform`), since its base point is the track's pivot;
//   - a member has no track of its own: its base point may be the group's
//     pivot (then it shows which pose of the group it stands in, the same
//     question the controller asks of its own) or its own, apart from the
//     pivot, which tells nothing of the group's pose
//     (`UnrecordedMemberStanding`).
#include "common/XYZFrame.h"
#include "on_plane.h"
#include "on_point.h"
#include "on_xform.h"
#include "on_uuid.h"

class AnimationManager;
class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;
class ON_Geometry;
class StandingRecord;
struct AppliedPose;
struct UserChange;

// ---- the record ----

// How far a base point may lie from where a pose puts the pivot and still be
// explained by it: max(0.001, the document's absolute tolerance).
double StandingTolerance(const CRhinoDoc& doc);
// The object's pose from rest as the record holds it: `recorded` (its P, or
// the pose a caller took as its P) with the object's U over it when one is
// held since that P. `change` is the U read (null when none).
ON_Xform RecordedStanding(const StandingRecord& standing, const ON_UUID& id, const ON_Xform& recorded,
                          const UserChange** change = nullptr);

// Which of an object's two stored copies of its frame (`attributes`, the
// strings; `userData`, the geometry's) is current when they disagree. The
// record first: after a frame edit of the XYZ tools since the last pass, the
// strings (the tools write them); after a hand change the record holds, the
// user-data copy (the host's transform carried it, not the strings). Where
// the record knows of neither (a copy replaced outside the watcher and the
// tools), the copy that changed against the frames the last pass wrote or
// read (`lastAttributes`, `lastUserData`; null when none), the strings when
// both or neither did.
bool UserDataFrameIsCurrent(const StandingRecord& standing, const ON_UUID& id, const XYZFrame& attributes,
                            const XYZFrame& userData, const XYZFrame* lastAttributes, const XYZFrame* lastUserData,
                            double tolerance);
// The same question for a group member whose base point is the group's,
// when its two copies (`attributes`, `userData`: their points) disagree: the
// record first, as above; where it knows of neither, the copy nearer the
// member's box centre, else the one nearer the group's pivot, is current.
bool MemberUserDataFrameIsCurrent(const StandingRecord& standing, const ON_UUID& id, const ON_3dPoint& attributes,
                                  const ON_3dPoint& userData, const ON_3dPoint& boxCentre, const ON_3dPoint& groupPivot,
                                  double tolerance);

// ---- geometry: snapshots and frames ----

// The transform carrying the track's rest pose onto the object's current
// pose, anchored on the first matching snapshot point of its geometry (mesh,
// Brep, curve, surface, SubD), else on its base point; false without either.
bool ComputeSnapshotPivotTransform(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                   const ON_3dPoint& pivot, int sourceSelector, ON_Xform& out);
// The same transform with the frame given, anchored on a snapshot point only:
// false when no snapshot point anchors it.
bool ComputeSnapshotPoseForFrame(const CRhinoObject& object, const AnimationTrack& track, const ON_Plane& restPlane,
                                 const ON_3dPoint& pivot, const XYZFrame& frame, ON_Xform& out);
// The frame stands where the object carries the track's pivot: it moved
// with the object (the passes or a hand move turned and moved them
// together), so it names no new pivot; a frame the user moved or turned
// apart from the object does not. Read from the standing record where it
// knows where the object stands (U × P from rest carries the pivot); else
// inferred: where the object, posed by the frame's turn and anchored on its
// snapshot, carries the pivot.
bool FrameCarriedWithObject(const AnimationManager& manager, const ON_UUID& objectId, const CRhinoObject& object,
                            const AnimationTrack& track, const XYZFrame& frame, double tolerance);
// T(frame point) * R(frame vs rest plane) * S(extent ratios) * T(-pivot); false without a point or pivot.
bool ComputeFramePoseTransform(const XYZFrame& frame, const ON_Plane& restPlane, const ON_3dPoint& pivot,
                               const AnimationTrack& track, ON_Xform& out);
// The bounding-box centre of the track's snapshot of the object's own type; unset when none.
ON_3dPoint ComputeSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object);
// The tight bounding-box centre of that snapshot carried by pose; unset when none.
ON_3dPoint ComputePosedSnapshotCenter(const AnimationTrack& track, const CRhinoObject& object, const ON_Xform& pose);
// The transform carrying a track's rest frame and pivot onto the object's
// current base point (or bounding-box centre), rotation and extents. With
// `knownScale` the scale is that one instead of the ratio of the base
// point's extents to the track's reference size.
bool ComputeTrackPivotTransform(const CRhinoObject& object, const ON_Plane& trackFrame, const ON_3dPoint& pivot,
                                const AnimationTrack& track, ON_Xform& out, const ON_3dVector* knownScale = nullptr);
// The transform carrying the reference plane at the reference point onto
// the object's base-point frame (or its bounding-box centre).
bool ComputeFrameAlignTransform(const CRhinoObject* object, const ON_Plane& referencePlane,
                                const ON_3dPoint& referencePoint, ON_Xform& xform);

// ---- the controller ----

struct PreviousTransformInference {
  bool inferred = false;    // the cache did not explain the object: prev was inferred
  bool kblk = false;        // TMN_K_BLOCK_DEBUG on a quaternion-key block instance
  bool groupDebug = false;  // TMN_RESET_DEBUG on a quaternion-key group controller
  // The object's base-point frame as BasePointInterop::GetFrame reads it,
  // when the inference read it (each read of a frame costs).
  bool frameRead = false;
  bool frameFound = false;
  XYZFrame frame;
};

// Checks the cached previous transform against the object and infers it
// when missing or wrong: path follows from the frame alignment, rotation
// clips from the rest snapshot (always, when it succeeds), quaternion-key
// and motion-bake controllers (gravity, chain, push) from their base point
// (the copy nearer the box centre; the cached pose where it carries the
// snapshot's centre onto the box centre, else a pure translation read from
// the snapshot centre; the posed snapshot's box centre where a turned or
// scaled object's base point left the cached pose). Nothing with forceAbsolute.
// Called only where the record holds no U for the object: with one, the
// object stands at U × P (`RecordedStanding`). On entry prev, when hasPrev,
// is valid (the caller checked it).
PreviousTransformInference InferPreviousTransform(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                                  const AnimationTrack& track, const CRhinoObject& object, double t,
                                                  bool forceAbsolute, const ON_3dPoint& U, ON_Xform& prev,
                                                  bool& hasPrev);

// ---- a group member ----

// The pose of a member without a record when the pass kept no pose of its
// controller either (after an Open or an Undo): where the group last put it
// (`before`, the controller's pose read from the document), unless the
// member's base point `memberBase` lies on the group's pivot `pivot` at rest
// or where the drive puts that pivot now (`W`) and not where `before` puts
// it: the same question the controller asks of its own base point
// (the pose test above). An Undo clears the poses and leaves the objects at
// rest by the tracks it takes away, so a body whose rest the undone step
// moved (one baked where it stood) stands posed beside others at rest. A
// member's own base point, apart from the group's pivot, tells nothing of
// the group's pose. `controllerKind`: the track's kind is a group
// controller's, whose members may share its pivot; for any other (and
// without a base point read) the member stands at `before`.
ON_Xform UnrecordedMemberStanding(const ON_Xform& before, const ON_Xform& W, const ON_3dPoint& pivot,
                                  const ON_3dPoint& memberBase, bool controllerKind, double tolerance);

// ---- a change found between two shapes ----

// How far (relative to a shape's size and place, at least 1) a shape may lie
// from the one transform of another that explains it: the rounding a
// session's passes and products leave on a stored object.
constexpr double kShapeFitRounding = 1e-6;

// The one transform that takes each point of `from` onto the same point of
// `to` (a B-rep's or a mesh's vertices, a SubD's, a curve's or a surface's
// control points, in their order), within `tolerance` times the size of the
// shape and of its place (at least 1). False when the shapes differ in any
// other way (a deformation, another count of points) or their points span no
// volume, so that no one transform is told.
bool ChangeBetweenShapes(const ON_Geometry& from, const ON_Geometry& to, double tolerance, ON_Xform& change);

// The change an Open finds on an object its file holds elsewhere (`stored`)
// than the pass at the saved time poses it, with no change stored to say how
// it got there: X with X × `pose` × rest = the object as stored, where `pose`
// is the P that pass gave it from the rest of its own track, the track's
// rest snapshot. False without a snapshot of the object's type, or when no
// one transform of the rest explains the stored shape.
bool ChangeFoundOverPose(const AnimationTrack& track, const CRhinoObject& object, const ON_Geometry& stored,
                         const ON_Xform& pose, ON_Xform& change);
