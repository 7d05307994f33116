#pragma once
// Steps of applying one object's track that come before and after its
// group drive: the stream line of an object another drive placed, the hand
// of a path deformation to its proxy mesh, the rotation-clip frame sync at
// the start of the clips, the shape stage and the orbit-chain placement.
#include "animation/AnimationManager.h"

class AnimationTrack;
class CRhinoDoc;
class CRhinoObject;

// "[KSTREAM] skip ApplyTrackToObject ..." for an object another group drive placed in this pass.
void LogSkippedDrivenObject(AnimationManager& manager, const ON_UUID& objectId, const AnimationManager::KindMap& tracks,
                            const AppliedPose& pose, double t);
// A path deformation of a source that has a mesh proxy bends the proxy
// while it stands in, never the source; true when it was handed off (the
// caller drops the pose).
bool HandOffPathDeformationToProxy(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                   AnimationTrack& track, const CRhinoObject* object, double t);
// The object's own step takes it to the controller road: its primary track
// (history tracks passed over) is enabled and of a kind the road drives with
// no hand-off of its own.
bool PlacedByOwnController(const AnimationManager& manager, const ON_UUID& objectId);
// The path deformation its source hands to a GD2 proxy standing in for it
// (the source's primary track, HandOffPathDeformationToProxy), else null.
AnimationTrack* PathHandedToProxy(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& proxyId,
                                  const CRhinoObject* proxy);
// The proxy on the shape its source's path deformation `path` gives at t
// (the pass notes it as the proxy's shape pose); false when the proxy was lost.
bool BendProxyAlongPath(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& proxyId, AnimationTrack& path,
                        const CRhinoObject* proxy, double t);
// At the start of its rotation clips (coming from later, or from a reset) a
// rotation-clip track with a rest snapshot takes the object's current base
// point, the object gets its rest geometry back and its base point the
// track's pivot. At any other time it does so only for a base point moved
// apart from the object since the last pass. Returns the object after the step; replaced tells whether
// its geometry was replaced. poseRestored: the object is at rest now.
const CRhinoObject* SyncRotationClipFrame(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                          AnimationTrack& track, const CRhinoObject* object, double t, bool& replaced,
                                          bool& ran);
// The shape of the object at t (curve snapshots, control-point deltas,
// deformations): the shape tools' entry; returns the object after it (null
// when it was lost).
const CRhinoObject* RunShapeStage(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId,
                                  AnimationTrack& track, const CRhinoObject* object, double t, bool& replaced);
// The sources and copies of a path-follow track's orbit chain along the
// path: the chain code's entry.
void PlaceOrbitChain(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& objectId, AnimationTrack& track,
                     double t, bool absolute);
