#pragma once
// Frame helpers shared by the track application, the group drive, the
// revert and the reset: reading an object's base-point frame with where it
// came from, completing and comparing frames, aligning a reference frame to
// an object, the proxy and own-track tests, and TransformDocumentObject, the
// one way the system moves a document object while keeping its base point
// in step.
#include "common/XYZFrame.h"
#include "on_uuid.h"
#include "on_xform.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;

// Frame source codes.
enum XYZFrameSource : int { kFrameNone = 0, kFrameBatch = 1, kFrameAttributes = 2, kFrameUserData = 3 };

// Block instances and extrusions keep their frame in attribute strings only.
bool IsInstanceOrExtrusion(const CRhinoObject* object);
int ReadObjectXYZFrameSource(const CRhinoObject* object, XYZFrame& frame);
int ReadObjectXYZFramePreferring(const CRhinoObject* object, int preferredSource, XYZFrame& frame);
// The attribute frame completed from the user data where it lacks a plane or extents.
int ReadObjectXYZFrameOrFallback(const CRhinoObject* object, XYZFrame& frame);
// Fills a missing plane and missing extents of frame from other.
void CompleteXYZFrame(XYZFrame& frame, const XYZFrame& other);
// Points and extents compared with distanceTolerance, X and Y axes with
// axisTolerance (each at least 1e-7); a squared difference above the squared
// tolerance diverges.
bool XYZFramesDiverge(const XYZFrame& a, const XYZFrame& b, double distanceTolerance, double axisTolerance);
// On the "TMN_Proxy" layer or named "..._proxy" (case ignored).
bool IsProxyObject(CRhinoDoc& doc, const CRhinoObject& object);
// The object a pass moves for sourceId: its registered proxy while the proxy
// cache is active, the proxy should be used and is a live object (shown, or
// hidden by the user); else sourceId itself.
ON_UUID EffectiveProxyTarget(const AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& sourceId);
// The object has a track that is enabled, not history-driven and not driven by rotation clips alone.
bool HasActiveOwnTrack(const AnimationManager& manager, const ON_UUID& objectId);
// Where the evaluation pass puts the object at t, as a transform from its
// rest pose (PlayedTrackTransform of the track the pass plays: the primary
// one, or another in place of a history-driven one); the identity without
// an enabled track.
ON_Xform EvaluateObjectTransform(const AnimationManager& manager, const ON_UUID& objectId, double t);
// Where the evaluation moves an object the user picked at t, as a transform
// from its rest, for a reader that follows it (a bake's driver or anchor): a
// proxy moves as its source's animation places it, and a shape a path
// deformation bends (alone, or under keys through the proxy) moves with the
// centre of the bent shape, a translation from the centre of its rest mesh
// (the bend itself is no transform). Otherwise `EvaluateObjectTransform`.
ON_Xform EvaluatePickedObjectTransform(const AnimationManager& manager, const CRhinoDoc& doc,
                                       const CRhinoObject& picked, double t);
// Moves the object (same id) and keeps its base point in step. False only
// for a nil id, a missing or deleted object, or a refused transform; an
// identity (within 2^-32) or invalid transform is a success that changes nothing.
bool TransformDocumentObject(CRhinoDoc& doc, const ON_UUID& objectId, const ON_Xform& xform);
// max(1e-6, 0.25 * max(0, the document's absolute tolerance)).
double FrameDistanceTolerance(const CRhinoDoc& doc);
