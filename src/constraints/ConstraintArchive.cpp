#include "constraints/ConstraintArchive.h"

#include <cmath>
#include <new>

#include "common/TransformMath.h"
#include "constraints/ConstraintPoses.h"
#include "constraints/IKPoseNodes.h"
#include "constraints/KinematicConstraints.h"
#include "on_archive.h"

namespace vorlane::constraints {

bool WritePoint(ON_BinaryArchive& archive, const ON_3dPoint& point) { return archive.WritePoint(point); }
bool ReadPoint(ON_BinaryArchive& archive, ON_3dPoint& point) { return archive.ReadPoint(point); }
bool WriteVector(ON_BinaryArchive& archive, const ON_3dVector& vector) { return archive.WriteVector(vector); }
bool ReadVector(ON_BinaryArchive& archive, ON_3dVector& vector) { return archive.ReadVector(vector); }
bool WriteXform(ON_BinaryArchive& archive, const ON_Xform& xform) { return archive.WriteXform(xform); }
bool ReadXform(ON_BinaryArchive& archive, ON_Xform& xform) {
  xform = ON_Xform::IdentityTransformation;
  return archive.ReadXform(xform);
}
// Every pose the part holds was made from frames (turns and moves) and
// their products: one that is not would shear or collapse its follower.
bool ReadRigidPose(ON_BinaryArchive& archive, ON_Xform& pose) {
  return ReadXform(archive, pose) && IsRigidTransform(pose);
}

bool ReadCount(ON_BinaryArchive& archive, int& count, int maximum, int itemBytes) {
  count = 0;
  if (!archive.ReadInt(&count)) return false;
  if (count < 0 || count > maximum) return false;
  return static_cast<ON__UINT64>(count) * static_cast<ON__UINT64>(itemBytes) <= archive.BytesLeftInChunk();
}

namespace {

constexpr unsigned int kPartTypeCode = TCODE_ANONYMOUS_CHUNK;
constexpr int kPartMajor = 1;
// A part of this reader's minor holds every list of the table: a kind whose
// list came later raises it. The Rivet's reference point came with minor 3.
constexpr int kPartMinor = KinematicConstraints::ConstraintKinds::kNewestSinceMinor;
static_assert(kPartMinor >= 3);

// One pass over the part's fields, writing or reading: each field is
// handled only while everything before it succeeded, so the record layouts
// below are stated once for both directions.
class PartFields {
 public:
  PartFields(ON_BinaryArchive& archive, bool reading, int minor)
      : m_archive(archive), m_reading(reading), m_minor(minor) {}
  bool Ok() const { return m_ok; }
  bool Reading() const { return m_reading; }
  int Minor() const { return m_minor; }

  void operator()(bool& value) { Step(m_reading ? m_archive.ReadBool(&value) : m_archive.WriteBool(value)); }
  void operator()(int& value) { Step(m_reading ? m_archive.ReadInt(&value) : m_archive.WriteInt(value)); }
  void operator()(double& value) { Step(m_reading ? m_archive.ReadDouble(&value) : m_archive.WriteDouble(value)); }
  void operator()(ON_UUID& value) { Step(m_reading ? m_archive.ReadUuid(value) : m_archive.WriteUuid(value)); }
  void operator()(ON_3dPoint& value) { Step(m_reading ? ReadPoint(m_archive, value) : WritePoint(m_archive, value)); }
  void operator()(ON_3dVector& value) {
    Step(m_reading ? ReadVector(m_archive, value) : WriteVector(m_archive, value));
  }
  void operator()(ON_Xform& value) { Step(m_reading ? ReadRigidPose(m_archive, value) : WriteXform(m_archive, value)); }

  // A counted list; itemBytes is the least one stored item takes. Items
  // read are appended one by one, each starting from its default.
  template <class Item, class Fields>
  void List(std::vector<Item>& items, int itemBytes, Fields&& fields) {
    if (!m_ok) return;
    if (!m_reading) {
      int count = static_cast<int>(items.size());
      (*this)(count);
      for (Item& item : items) fields(item);
      return;
    }
    items.clear();
    int count = 0;
    if (!Step(ReadCount(m_archive, count, kMaxStoredCount, itemBytes))) return;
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
  template <class Item>
  void List(std::vector<Item>& items, int itemBytes) {
    List(items, itemBytes, [this](Item& item) { (*this)(item); });
  }

 private:
  bool Step(bool result) { return m_ok = m_ok && result; }

  ON_BinaryArchive& m_archive;
  bool m_reading;
  int m_minor;
  bool m_ok = true;
};

// The lists in stored order, each with its row's fields; a part
// of an older minor lacks the lists that came after it.
void AllLists(PartFields& f, KinematicConstraintState& s) {
  const int minor = f.Reading() ? f.Minor() : kPartMinor;
  KinematicConstraints::ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    using Record = typename Kind::Record;
    if (minor < Kind::kSinceMinor) return;
    f.List(Kind::List(s), Kind::RecordBytes(minor), [&f](Record& record) { Kind::Fields(f, record); });
  });
}

// Old parts stored no reference point: one unit from the pin, at right
// angles to the pin axis.
ON_3dPoint DerivedRivetRefPoint(const RivetConstraint& rivet) {
  ON_3dVector a = rivet.pinAxis;
  if (!a.Unitize()) a = ON_3dVector(0, 0, 1);
  const ON_3dVector hint = std::fabs(a.x) < 0.9 ? ON_3dVector(1, 0, 0) : ON_3dVector(0, 1, 0);
  ON_3dVector w = ON_CrossProduct(a, hint);
  if (!w.Unitize()) {
    w = ON_CrossProduct(a, ON_3dVector(0, 0, 1));
    if (!w.Unitize()) w = ON_3dVector(1, 0, 0);
  }
  return rivet.pinPoint + w;
}

// What a read record needs beyond its stored fields.
void CompleteReadState(CRhinoDoc& doc, KinematicConstraintState& state, int minor) {
  for (LookConstraint& look : state.looks) {
    if (look.lookAxis != 1 && look.lookAxis != 2) look.lookAxis = 0;
    ON_Xform pose;
    if (ReadObjectPose(doc, look.followerId, pose)) {
      CaptureLookUpAxes(pose, look);
    } else {
      look.upCaptured = true;
      look.upHint = look.upHintSecondary = ON_3dVector::UnsetVector;
    }
  }
  if (minor < 3)
    for (RivetConstraint& rivet : state.rivets) rivet.refPoint = DerivedRivetRefPoint(rivet);
  for (IKChainConstraint& chain : state.ikChains) {
    if (chain.mode != 1) chain.mode = 0;
    // The root a solve turned is stored turned; where it stood before that
    // turn, which the next solve starts from, follows from the joints and
    // the stored solution.
    chain.hasRootTurn = false;
    ON_Xform root, second, tip, before;
    if (chain.jointIds.size() >= 3 && ReadObjectPose(doc, chain.jointIds[0], root) &&
        ReadObjectPose(doc, chain.jointIds[1], second) && ReadObjectPose(doc, chain.jointIds.back(), tip) &&
        PoseNodes::RootBeforeLastTurn(chain, root, second, tip, before)) {
      chain.hasRootTurn = true;
      chain.rootBeforeTurn = before;
      chain.rootAfterTurn = root;
    }
  }
}

}  // namespace

}  // namespace vorlane::constraints

namespace KinematicConstraints {

using vorlane::constraints::PartFields;

bool Write(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  using namespace vorlane::constraints;
  if (!archive.BeginWrite3dmChunk(kPartTypeCode, kPartMajor, kPartMinor)) return false;
  // The shared field pass takes the records as mutable; writing only reads them.
  KinematicConstraintState empty;
  KinematicConstraintState* found = FindState(doc);
  KinematicConstraintState& state = found ? *found : empty;
  PartFields fields(archive, false, kPartMinor);
  fields(state.applySuspended);
  AllLists(fields, state);
  const bool ended = archive.EndWrite3dmChunk();
  return fields.Ok() && ended;
}

bool Read(CRhinoDoc& doc, ON_BinaryArchive& archive) {
  using namespace vorlane::constraints;
  // Nothing left where the part would be: a model saved without one. Bytes
  // that hold no whole part are a damaged part.
  if (archive.BytesLeftInChunk() == 0) {
    ClearDocument(doc);
    return true;
  }
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(kPartTypeCode, &major, &minor)) return false;
  minor = minor < 0 ? 0 : minor;
  KinematicConstraintState state;
  PartFields fields(archive, true, minor);
  if (major == kPartMajor) {
    fields(state.applySuspended);
    AllLists(fields, state);
  }
  // The part is this reader's only when its fields account for every byte
  // of it: another part of the same chunk type and major version (the JX
  // part) could otherwise read as a constraint part.
  const bool whole = fields.Ok() && archive.BytesLeftInChunk() == 0;
  const bool ended = archive.EndRead3dmChunk();
  if (major != kPartMajor || !whole || !ended) return false;
  CompleteReadState(doc, state, minor);
  InvalidateApplyCache(state);
  ReplaceState(doc, std::move(state));
  return true;
}

}  // namespace KinematicConstraints
