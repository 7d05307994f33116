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
// The source a GD2 preview proxy stands in for now, else nil.
ON_UUID SourceStoodInFor(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& proxyId, const CRhinoObject* proxy);
// A GD2 proxy standing in that a track of its own moves (its own step takes
// it to the controller road): that step puts it on its source's shape at t
// and its track places it from there; its source's step leaves it alone, so
// the pose does not hang on which of the two the pass reaches first.
bool ProxyPlacesItself(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& proxyId);
// The step of a source whose proxy places itself (`ProxyPlacesItself`) and
// that drives no group moves nothing, whichever drive runs it (the keys', a
// bake's, the exploded-view and move offsets'): the source's pose goes, and
// true is returned. False, with nothing done, for any other.
bool LeftToItsProxy(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId, const AnimationTrack& track);
// The proxy on the shape the track its source plays gives it at t: the bend
// at t of a path deformation played alone or under keys, else its rest mesh
// (PutProxyOnItsShape). False when the source plays nothing or the proxy
// could not take the shape.
bool PutProxyOnItsSourcesShape(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId,
                               const ON_UUID& proxyId, double t);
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
