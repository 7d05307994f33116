#include "mechanisms/JXConstraints.h"

#include <new>
#include <utility>

#include "common/TransformMath.h"
#include "mechanisms/JXGeometry.h"
#include "mechanisms/JXSolver.h"
#include "on_archive.h"
#include "rhinoSdk.h"

namespace {

constexpr int kJXPartMajor = 1;
constexpr int kJXPartMinor = 0;
// The least bytes one stored record of each kind takes.
constexpr int kFixedRecordBytes = 161;
constexpr int kPinRecordBytes = 209;
constexpr int kSliderRecordBytes = 122;

// One pass over the part's fields, writing or reading: each field is
// handled only while everything before it succeeded, so each record's
// layout is stated once for both directions.
class JXPartFields {
 public:
  JXPartFields(ON_BinaryArchive& archive, bool reading) : m_archive(archive), m_reading(reading) {}
  bool Ok() const { return m_ok; }

  void operator()(bool& v) { Step(m_reading ? m_archive.ReadBool(&v) : m_archive.WriteBool(v)); }
  void operator()(ON_UUID& v) { Step(m_reading ? m_archive.ReadUuid(v) : m_archive.WriteUuid(v)); }
  void operator()(ON_3dPoint& v) { Step(m_reading ? ReadPoint3(m_archive, v) : WritePoint3(m_archive, v)); }
  void operator()(ON_3dVector& v) { Step(m_reading ? ReadVector3(m_archive, v) : WriteVector3(m_archive, v)); }
  // A bind pose is an object's frame, a turn and a move: one that is not
  // would shear or collapse the body held to it.
  void operator()(ON_Xform& v) {
    Step(m_reading ? ReadXform16(m_archive, v) && IsRigidTransform(v) : WriteXform16(m_archive, v));
  }

  // A counted list. Read records are appended one by one as they arrive;
  // the count may not exceed what the bytes left can hold.
  template <class Item, class Fields>
  void List(std::vector<Item>& items, int itemBytes, Fields&& fields) {
    if (!m_ok) return;
    if (!m_reading) {
      Step(m_archive.WriteInt(static_cast<int>(items.size())));
      for (Item& item : items) fields(item);
      return;
    }
    items.clear();
    int count = 0;
    if (!Step(ReadBoundedCount(m_archive, count, kJXMaxStoredCount))) return;
    if (!Step(static_cast<ON__UINT64>(count) * static_cast<ON__UINT64>(itemBytes) <= m_archive.BytesLeftInChunk()))
      return;
    try {
      for (int i = 0; i < count && m_ok; ++i) {
        Item item{};
        fields(item);
        if (m_ok) items.push_back(std::move(item));
      }
    } catch (const std::bad_alloc&) {
      m_ok = false;
    }
  }

 private:
  bool Step(bool result) { return m_ok = m_ok && result; }

  ON_BinaryArchive& m_archive;
  bool m_reading;
  bool m_ok = true;
};

void JXFields(JXPartFields& f, JXFixedConstraint& r) { f(r.id), f(r.enabled), f(r.objectId), f(r.bindXform); }
void JXFields(JXPartFields& f, JXPinSide& s) { f(s.localPoint), f(s.localAxis), f(s.referencePoint); }
void JXFields(JXPartFields& f, JXPinConstraint& r) {
  f(r.id), f(r.enabled), f(r.bodyA), f(r.bodyB), f(r.marker);
  JXFields(f, r.sideA);
  JXFields(f, r.sideB);
}
void JXFields(JXPartFields& f, JXSliderConstraint& r) {
  f(r.id), f(r.enabled), f(r.bodyId), f(r.railId), f(r.lockTwist), f(r.localPoint), f(r.localAxis);
  f(r.referencePoint);
}

void JXAllFields(JXPartFields& f, JXConstraintState& s) {
  f(s.stopped);
  const auto each = [&f](auto& record) { JXFields(f, record); };
  f.List(s.fixed, kFixedRecordBytes, each);
  f.List(s.pins, kPinRecordBytes, each);
  f.List(s.sliders, kSliderRecordBytes, each);
}

bool ReadThreeDoubles(ON_BinaryArchive& archive, double v[3]) {
  return archive.ReadDouble(&v[0]) && archive.ReadDouble(&v[1]) && archive.ReadDouble(&v[2]);
}

}  // namespace

bool ReadBoundedCount(ON_BinaryArchive& archive, int& count, int max) {
  count = 0;
  return archive.ReadInt(&count) && count >= 0 && count <= max;
}

bool WritePoint3(ON_BinaryArchive& archive, const ON_3dPoint& p) {
  return archive.WriteDouble(p.x) && archive.WriteDouble(p.y) && archive.WriteDouble(p.z);
}

bool ReadPoint3(ON_BinaryArchive& archive, ON_3dPoint& point) {
  double v[3];
  if (!ReadThreeDoubles(archive, v)) return false;
  point = ON_3dPoint(v[0], v[1], v[2]);
  return true;
}

bool WriteVector3(ON_BinaryArchive& archive, const ON_3dVector& v) {
  return archive.WriteDouble(v.x) && archive.WriteDouble(v.y) && archive.WriteDouble(v.z);
}

bool ReadVector3(ON_BinaryArchive& archive, ON_3dVector& vector) {
  double v[3];
  if (!ReadThreeDoubles(archive, v)) return false;
  vector = ON_3dVector(v[0], v[1], v[2]);
  return true;
}

bool WriteXform16(ON_BinaryArchive& archive, const ON_Xform& xform) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!archive.WriteDouble(xform[r][c])) return false;
  return true;
}

bool ReadXform16(ON_BinaryArchive& archive, ON_Xform& xform) {
  xform = ON_Xform::IdentityTransformation;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!archive.ReadDouble(&xform[r][c])) return false;
  return true;
}

JXFixedConstraint* JXConstraintState::FindFixedByObject(const ON_UUID& objectId) {
  for (JXFixedConstraint& f : fixed)
    if (ON_UuidCompare(f.objectId, objectId) == 0) return &f;
  return nullptr;
}

JXPinConstraint* JXConstraintState::FindPinById(const ON_UUID& id) {
  for (JXPinConstraint& p : pins)
    if (ON_UuidCompare(p.id, id) == 0) return &p;
  return nullptr;
}

JXPinConstraint* JXConstraintState::FindPinByBodies(const ON_UUID& a, const ON_UUID& b) {
  for (JXPinConstraint& p : pins)
    if (p.Joins(a, b)) return &p;
  return nullptr;
}

JXSliderConstraint* JXConstraintState::FindSliderByBody(const ON_UUID& bodyId) {
  for (JXSliderConstraint& s : sliders)
    if (ON_UuidCompare(s.bodyId, bodyId) == 0) return &s;
  return nullptr;
}

bool JXConstraints::Write(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, kJXPartMajor, kJXPartMinor)) return false;
  // The shared field pass takes the records as mutable; writing only reads them.
  JXConstraintState copy;
  const JXConstraintState* found = States().Find(doc);
  if (found) {
    copy.stopped = found->stopped;
    copy.fixed = found->fixed;
    copy.pins = found->pins;
    copy.sliders = found->sliders;
  }
  JXPartFields fields(archive, false);
  JXAllFields(fields, copy);
  const bool ended = archive.EndWrite3dmChunk();
  return fields.Ok() && ended;
}

bool JXConstraints::Read(CRhinoDoc& doc, ON_BinaryArchive& archive) {
  // Nothing left where the part would be: a model saved without one. Bytes
  // that hold no whole part are a damaged part.
  if (archive.BytesLeftInChunk() == 0) {
    ClearDocument(doc);
    return true;
  }
  int major = 0, minor = 0;
  bool ok = archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor);
  if (ok) {
    JXConstraintState state;
    JXPartFields fields(archive, true);
    if (major == kJXPartMajor) JXAllFields(fields, state);
    // The part is this reader's only when its fields account for every byte
    // of it: another part of the same chunk type and major version (the
    // kinematic constraint part) would otherwise read as a JX part.
    const bool whole = fields.Ok() && archive.BytesLeftInChunk() == 0;
    const bool ended = archive.EndRead3dmChunk();
    ok = major == kJXPartMajor && whole && ended;
    if (ok) {
      state.MarkTopologyDirty();
      state.RefreshTopology(doc.AbsoluteTolerance());
      // The objects were read before the part: the poses they were saved at
      // stand for the last solve, so that the first move after opening is
      // seen as the move it is (an empty cache would see no change at all and
      // hold whatever the user dragged where it was put).
      vorlane::mechanisms::IdSet involved, fixedIds;
      vorlane::mechanisms::InvolvedObjects(state, involved, fixedIds);
      state.poseCache = vorlane::mechanisms::ReadPoses(doc, involved);
      // The arrangement saved is the one the animation starts from.
      state.restPoses = state.poseCache;
      States().Replace(doc, std::move(state));
      return true;
    }
  }
  ClearDocument(doc);
  return false;
}
