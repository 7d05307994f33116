#pragma once
// The JX mechanisms of each document: fixed objects, pins that join two
// bodies at a marker object and sliders that keep a body on a rail marker,
// with a little solver memory beside them (the poses of the last solve and
// the pin topology's tolerance). One process-wide registry holds a state per
// document, found by the document's runtime serial number; edits create a
// document's state, queries never do. Records refer to document objects by
// id only. Every point and axis called local is expressed in the local frame
// of the body it belongs to: the frame of the body's pose (JXGeometry.h).
//
// The edited form (the three lists and the stopped flag) is what the part
// stores; the slot keys, roles, orientation flags and the pose cache are
// derived and rebuilt after every edit or read.
#include <cstdint>
#include <set>
#include <vector>

#include "common/PerDocumentState.h"
#include "constraints/ConstraintRecords.h"
#include "on_color.h"
#include "on_point.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoDoc;
class ON_BinaryArchive;

enum class JXConstraintType : int { Fixed = 0, Pin = 1, Slider = 2 };

struct JXFixedConstraint {
  ON_UUID id = ON_nil_uuid;
  // Disabled records stay in the lists and are stored; every pass ignores them.
  bool enabled = true;
  ON_UUID objectId = ON_nil_uuid;
  // The object's world pose when it was fixed: where the solver holds it.
  ON_Xform bindXform = ON_Xform::IdentityTransformation;
};

// One side of a pin, on its body.
struct JXPinSide {
  ON_3dPoint localPoint = ON_3dPoint(0, 0, 0);
  ON_3dVector localAxis = ON_3dVector(0, 0, 1);
  // A point of the body off the axis that fixes the side's angular reference.
  ON_3dPoint referencePoint = ON_3dPoint::UnsetPoint;
};

// How many usable pin ends meet at a side's slot: one, two, or more.
enum class JXPinSideRole : unsigned char { Normal = 0, Double = 1, Multi = 2 };

struct JXPinConstraint {
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID bodyA = ON_nil_uuid;
  ON_UUID bodyB = ON_nil_uuid;
  // Its origin and Z axis define the joint.
  ON_UUID marker = ON_nil_uuid;
  JXPinSide sideA;
  JXPinSide sideB;
  // Set by the solver once it has settled which side drives.
  bool orientationKnown = false;
  bool aDrives = true;
  // Derived by the topology rebuild; 0 is no slot.
  std::uint64_t slotA = 0;
  std::uint64_t slotB = 0;
  JXPinSideRole roleA = JXPinSideRole::Normal;
  JXPinSideRole roleB = JXPinSideRole::Normal;

  // Enabled, with two non-nil, different bodies. Passes skip the others.
  bool Usable() const;
  // The bodies are {a, b} in either order.
  bool Joins(const ON_UUID& a, const ON_UUID& b) const;
  void ClearOrientation() {
    orientationKnown = false;
    aDrives = true;
  }
  // Exchanges the bodies with their sides, slots and roles; clears the orientation.
  void SwapSides();
};

struct JXSliderConstraint {
  ON_UUID id = ON_nil_uuid;
  bool enabled = true;
  ON_UUID bodyId = ON_nil_uuid;
  // Its origin and Z axis are the rail line.
  ON_UUID railId = ON_nil_uuid;
  // True: the body only slides; false: its local Z is laid along the rail.
  bool lockTwist = true;
  ON_3dPoint localPoint = ON_3dPoint(0, 0, 0);
  // The rail direction in the body's frame when the slider was made.
  ON_3dVector localAxis = ON_3dVector(0, 0, 1);
  ON_3dPoint referencePoint = ON_3dPoint::UnsetPoint;
};

struct JXConstraintState {
  std::vector<JXFixedConstraint> fixed;
  // Creation order, except that a grounded four-bar is kept in canonical order.
  std::vector<JXPinConstraint> pins;
  std::vector<JXSliderConstraint> sliders;
  // Only a stored document sets it; while set, Apply leaves the document alone.
  bool stopped = false;
  // Derived: the poses after the last successful solve, or, where no solve
  // has run since, the poses an edit or a read found.
  PoseMap poseCache;
  // An edit asks the next Apply to solve even where no pose changed; the
  // cache stays the baseline against which that Apply sees what moved.
  bool solveDue = false;
  // Derived: the mechanism as the user last arranged it (an edit, a read, a
  // solve at rest). A solve while playing or seeking starts every body the
  // animation does not place from here, never from where the solve of
  // another time left it, and leaves it and the pins' orientations alone:
  // the pose at a time is then a function of the time and this arrangement.
  PoseMap restPoses;
  // Set by an undo or redo that put an arrangement at rest back: the next
  // Apply solves the time from it, as a seek does, and leaves it alone.
  bool solveFromRestDue = false;
  // The undo record that holds the arrangement before a user's move (0:
  // none): one step per record (JXRestUndo.cpp). Run-time, never stored.
  unsigned int restUndoRecord = 0;
  // The undo record that holds the record lists before an edit of them (0:
  // none): one step per record (JXRestUndo.cpp). Run-time, never stored.
  unsigned int listsUndoRecord = 0;
  bool topologyDirty = true;
  double topologyTolerance = 1e-6;

  void InvalidatePoseCache() { poseCache.clear(); }
  void MarkTopologyDirty() { topologyDirty = true; }
  // Recomputes every pin's slots and roles at the slot tolerance t.
  void RebuildTopology(double t);
  // Rebuilds when dirty or when the document tolerance gives another slot tolerance.
  void RefreshTopology(double absoluteTolerance);
  // For a grounded four-bar: the canonical pin order, orientations cleared.
  void CanonicalizeFourBarPins();

  // Linear scans in list order, enabled or not; null when none matches.
  JXFixedConstraint* FindFixedByObject(const ON_UUID& objectId);
  JXPinConstraint* FindPinById(const ON_UUID& id);
  JXPinConstraint* FindPinByBodies(const ON_UUID& a, const ON_UUID& b);
  JXSliderConstraint* FindSliderByBody(const ON_UUID& bodyId);
};

// The slot tolerance: a twentieth of the model tolerance, within [1e-7, 0.001].
double TopologyTolerance(double absoluteTolerance);

// One entry of the list query. a: the fixed object, pin body A or slider
// body; b: pin body B or slider rail.
struct JXConstraintInfo {
  ON_UUID id = ON_nil_uuid;
  JXConstraintType type = JXConstraintType::Fixed;
  bool enabled = true;
  ON_UUID a = ON_nil_uuid;
  ON_UUID b = ON_nil_uuid;
  ON_UUID marker = ON_nil_uuid;
};

// One segment of the draw query; style 1 is the fixed style of slider axes.
struct JXConstraintLine {
  ON_3dPoint from = ON_3dPoint::UnsetPoint;
  ON_3dPoint to = ON_3dPoint::UnsetPoint;
  ON_Color colour = ON_Color::UnsetColor;
  bool forward = true;
  int style = 0;
};

// One row of the diagnostics: the list entry and how far the record is from holding.
struct JXConstraintDiagnostic {
  ON_UUID id = ON_nil_uuid;
  JXConstraintType type = JXConstraintType::Fixed;
  bool enabled = true;
  ON_UUID a = ON_nil_uuid;
  ON_UUID b = ON_nil_uuid;
  ON_UUID marker = ON_nil_uuid;
  double positionError = 0;
  // Radians.
  double angleError = 0;
};

// How one solve went: passes run and the largest pin and slider gaps left.
struct JXSolveSummary {
  int passes = 0;
  double pinError = 0;
  double sliderError = 0;
  bool committed = false;
  size_t movedCount = 0;  // the objects the commit moved
};

// The most records one stored list may hold.
constexpr int kJXMaxStoredCount = 0x100000;

// The value readers and writers of the part; each is false at the first failure.
// count starts at 0; false when unread, negative or above max.
bool ReadBoundedCount(ON_BinaryArchive& archive, int& count, int max);
bool WritePoint3(ON_BinaryArchive& archive, const ON_3dPoint& point);
// The point is assigned only when all three doubles were read.
bool ReadPoint3(ON_BinaryArchive& archive, ON_3dPoint& point);
bool WriteVector3(ON_BinaryArchive& archive, const ON_3dVector& vector);
bool ReadVector3(ON_BinaryArchive& archive, ON_3dVector& vector);
// Sixteen doubles row by row; a failed read keeps the entries read so far
// and the identity's for the rest.
bool WriteXform16(ON_BinaryArchive& archive, const ON_Xform& xform);
bool ReadXform16(ON_BinaryArchive& archive, ON_Xform& xform);

class JXConstraints : public PerDocumentEngine<JXConstraintState> {
 public:
  static JXConstraintState& GetOrCreateState(const CRhinoDoc& doc) { return States().GetOrCreate(doc); }
  // Null without state; never creates one.
  static JXConstraintState* FindState(const CRhinoDoc& doc) { return States().FindMutable(doc); }

  // The part: an anonymous chunk (0x40008000, version 1.0) with the stopped
  // flag and the fixed, pin and slider lists. A document without state
  // writes an empty one. False when a field or the chunk's end failed.
  static bool Write(const CRhinoDoc& doc, ON_BinaryArchive& archive);
  // Any 1.x part, read with the 1.0 layout; records are appended as they
  // arrive, each count bounded by the bytes left. Replaces the document's
  // state on success; nothing left to read clears it and is a success; on
  // false the document has no JX state.
  static bool Read(CRhinoDoc& doc, ON_BinaryArchive& archive);

  // The edits. Each sets the error text (empty first) and, on success, the
  // document's modified flag; a refused edit changes no record.
  static bool AddFixed(CRhinoDoc& doc, const ON_UUID& objectId, ON_wString& error);
  // On success the error text is "updated-pair" when an existing pin of the
  // two bodies was updated.
  static bool AddPin(CRhinoDoc& doc, const ON_UUID& bodyA, const ON_UUID& bodyB, const ON_UUID& marker,
                     ON_wString& error);
  static bool AddSlider(CRhinoDoc& doc, const ON_UUID& bodyId, const ON_UUID& railId, bool lockTwist,
                        ON_wString& error);
  // Removes every record naming one of the ids (marker and rail included).
  static bool RemoveForObjects(CRhinoDoc& doc, const std::vector<ON_UUID>& ids, int& removedFixed, int& removedPins,
                               int& removedSliders);

  static void ListConstraints(const CRhinoDoc& doc, std::vector<JXConstraintInfo>& out);
  // True when any list is not empty (enabled or not).
  static bool HasAnyConstraint(const CRhinoDoc& doc);
  // An enabled record names the object.
  static bool IsObjectConstrained(const CRhinoDoc& doc, const ON_UUID& id);
  static void BuildConduitLines(CRhinoDoc& doc, std::vector<JXConstraintLine>& out);
  static void GetDiagnostics(CRhinoDoc& doc, std::vector<JXConstraintDiagnostic>& out);

  // Brings the document's objects into agreement with its enabled records:
  // reads the poses of every object a record names and, when they differ
  // from the poses after the last solve, hands them to the solver. time is
  // only the caller's; the solver does not read it. True when the solve
  // moved an object (a follower of a body then wants placing again).
  static bool Apply(CRhinoDoc& doc, double time);
  // Solves the mechanism from the given poses, holding fixedIds, and
  // commits the moves. Always true: the evaluation counts as handled. The
  // stats (optional) tell how many passes ran and what error is left.
  static bool SolveMechanism(CRhinoDoc& doc, JXConstraintState& state, const PoseMap& inputPoses,
                             const std::set<ON_UUID, ON_UuidByteLess>& fixedIds, bool traceOn,
                             JXSolveSummary* summary = nullptr);

  // Where the animation places an object of the document's mechanisms, the
  // next Apply solves even where no pose changed since the last solve (a
  // bake's first sample: what the user left at rest is not what the time
  // gives). A mechanism nothing animates stays as the user left it.
  static void RequestSolveIfAnimated(CRhinoDoc& doc);
  // A user's move of a body in the open undo record will change the
  // arrangement at rest (the next solve at rest takes it): the record keeps
  // the arrangement as it stands, which its Undo puts back and its Redo
  // takes again. Nothing without an open record or without records.
  static void RecordRestUndo(CRhinoDoc& doc);
  // The next Apply solves the present time from the arrangement at rest
  // (`solveFromRestDue`), after an Undo or Redo that brought a body back
  // or gave one back the user's change over its pose. A body brought back
  // (the Undo of its Delete) stands where it was when it went, which the
  // solves of other times since know nothing of: taken for the user's move
  // of it, the loop closed around it. A change given back was answered when
  // the user made it; the seek that posed the time it is given back at
  // solved the others for the body's pose without it: the body with the
  // change leads, as after the user's own change. Nothing without that
  // arrangement.
  static void SolveFromRestNext(CRhinoDoc& doc);
  // The record lists and the arrangement at rest, as an edit of the records
  // finds them.
  struct RecordLists {
    std::vector<JXFixedConstraint> fixed;
    std::vector<JXPinConstraint> pins;
    std::vector<JXSliderConstraint> sliders;
    PoseMap restPoses;
  };
  static RecordLists TakeRecordLists(const CRhinoDoc& doc);
  // An edit in the open undo record removed records (a removal, a
  // clear): the record keeps the lists as they stood before it, which its
  // Undo puts back and its Redo takes again. Once per record; nothing
  // without an open record or while an undo or redo replays.
  static void RecordListsUndo(CRhinoDoc& doc, RecordLists before);

  static bool IsStopped(const CRhinoDoc& doc) { return States().Get(doc, &JXConstraintState::stopped); }
  static void SetStopped(const CRhinoDoc& doc, bool on) { States().GetOrCreate(doc).stopped = on; }
};
