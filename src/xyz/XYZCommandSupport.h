#pragma once
// What the XYZ commands share: choosing their objects and turning them into
// the ids whose frames are written (group members and proxy sources), the
// constraint suspend bracket, replacing geometry where the object kind
// allows it, and the plain text-form readers and writers of the frame's
// attribute strings. UI thread only.
#include <vector>

#include "rhinoSdk.h"

namespace xyz {

// The selected objects (normal or locked, in table order); with none
// selected, asks for objects with the prompt (pre- and post-selection, at
// least one). Returns the pick's result; failure for an empty pick.
CRhinoCommand::result ChooseObjects(CRhinoDoc& doc, const wchar_t* prompt, std::vector<ON_UUID>& ids);
// The document's selected objects (not deleted), in table order.
void CollectSelectedObjects(CRhinoDoc& doc, std::vector<const CRhinoObject*>& objects);
// The id named by "Tamsorin.ProxySourceId" (trimmed) when it parses to a
// non-nil id; nil otherwise. The source need not exist.
ON_UUID ProxySourceIdOf(const CRhinoObject& object);
// Appends each undeleted member of the group whose top group it is, each
// followed by its proxy source when that names a live object; ids already
// in the list are not appended again.
void AppendGroupTargetIds(CRhinoDoc& doc, int groupIndex, std::vector<ON_UUID>& ids);
// Per object in order: an ungrouped object and its proxy source, or every
// member of its top group (expanded once) with their proxy sources. No id
// appears twice; the order is the order in which ids were first met.
std::vector<ON_UUID> ResolveFrameTargetIds(CRhinoDoc& doc, const std::vector<const CRhinoObject*>& objects);
// The members of the object's top group with their proxy sources, else the
// id alone (no proxy source); empty when the id is not in the document.
std::vector<ON_UUID> GetGroupTargetIds(CRhinoDoc& doc, const ON_UUID& id);
// True when the object's attributes carry "XYZ.BasePoint".
bool HasFrameStrings(const CRhinoObject& object);
// Replaces the geometry of meshes, B-reps, extrusions, surfaces and curves;
// false for kinds whose frame lives in the attribute strings (points, block
// instances, SubDs, annotations) and when the replace fails.
bool ReplaceObjectGeometryByType(CRhinoDoc& doc, const ON_UUID& id, const ON_Geometry& geometry);

// ---- the attribute strings, in the triple text form; values that are not
// finite do not read ----
bool ReadVectorUserString(const ON_3dmObjectAttributes& attributes, const wchar_t* key, ON_3dVector& out);
bool ReadBasePointUserString(const ON_3dmObjectAttributes& attributes, ON_3dPoint& out);
// "XYZ.AxisX/Y/Z" into x, y, z; a key that does not read leaves its vector.
// True when any key was read.
bool ReadAxisUserStrings(const ON_3dmObjectAttributes& attributes, ON_3dVector& x, ON_3dVector& y, ON_3dVector& z);
// Sets the base point, the orthonormalized axes (when all three are given)
// and the extents (absolute values, when any exceeds zero) on a copy of the
// object's attributes and commits it. Nothing is committed when a key cannot
// be set. The legacy "XYZ.Frame*" keys are left alone.
bool WriteFrameUserStrings(CRhinoDoc& doc, const CRhinoObject& object, const ON_3dPoint& point, const ON_3dVector* x,
                           const ON_3dVector* y, const ON_3dVector* z, const ON_3dVector* extents);
// Carries the frame strings of the object through a transform into a copy
// of its attributes (`out`), for the caller to commit once it has moved the
// object: the base point transformed, the axes (world axes where a key does
// not read) mapped by the linear part and orthonormalized. When the object
// is scaled along one of its local axes (scaledAxis 0, 1 or 2 for X, Y, Z;
// -1 for no scaling) only that axis's extent is multiplied by |factor|,
// matching what the user data does for the same scaling. False, `out`
// untouched, when the object has no readable "XYZ.BasePoint" or the
// transformed point is not finite; an axis key that cannot be set prints a
// warning and is skipped.
bool TransformFrameUserStrings(const CRhinoObject& object, const ON_Xform& xform, int scaledAxis, double factor,
                               ON_3dmObjectAttributes& out);
// Deletes the key; true when it was present and is gone.
bool RemoveUserString(ON_3dmObjectAttributes& attributes, const wchar_t* key);

// ---- axes ----
// Scales by `factor` along `direction` about the plane through `point`
// perpendicular to it; the identity for a zero direction.
ON_Xform AxisScaleTransform(const ON_3dPoint& point, const ON_3dVector& direction, double factor);
// A right-handed orthonormal frame with Z along `z` and X as near `xHint`
// as it can be; a hint within about 2.56 degrees of ±Z is replaced by
// Z × world X (then Z × world Y, Z × world Z). False for a zero Z.
bool CompleteFrameFromZ(const ON_3dVector& z, const ON_3dVector& xHint, ON_3dVector& outX, ON_3dVector& outY,
                        ON_3dVector& outZ);

// Brackets a command's frame edits: constraint application is suspended by
// script for the scope's life; at its end the constraints are rebound when a
// rebind was requested, and application is resumed by script. When the user
// had suspended application before the scope began, the scope neither
// suspends nor resumes it (the user's state stays; only the rebind runs), so
// each suspension it prints is followed by its resume line. A command
// requests the rebind as soon as it has written a frame, so an edit that
// stops part-way still rebinds what it changed.
class ConstraintSuspendScope {
 public:
  explicit ConstraintSuspendScope(CRhinoDoc& doc);
  ~ConstraintSuspendScope();
  ConstraintSuspendScope(const ConstraintSuspendScope&) = delete;
  ConstraintSuspendScope& operator=(const ConstraintSuspendScope&) = delete;
  void RequestRebind() { m_rebindRequested = true; }
  bool Suspended() const { return m_suspended; }

 private:
  unsigned int m_docSerial;
  bool m_wasSuspended = false;
  bool m_suspended = false;
  bool m_rebindRequested = false;
};

}  // namespace xyz
