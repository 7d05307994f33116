/*
 * Keeps up to one copy of an object's geometry per kind, with two bit masks telling which kinds
 * are stored and which of those are usable. The setters copy the geometry, judge the copy and hand
 * it to Keep, which fills the slot and both masks together. The slots sit in a block allocated at
 * the first Keep. Copied sets have their own block but share the geometry in it, which is const.
 */
#include "animation/SnapshotSet.h"

#include <memory>

#include "common/TransformMath.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscage.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"

namespace {
// A Kind is both an index into the slots and a bit number in the masks, which are cut to eight
// bits, so a new kind must fit both.
constexpr int kSnapshotKindCount = 7;
}  // namespace

struct SnapshotSet::Owners {
  std::shared_ptr<const ON_Object> geometry[kSnapshotKindCount];
};

SnapshotSet::SnapshotSet(const SnapshotSet& other) : stored(other.stored), usable(other.usable) {
  if (other.owners) owners = new Owners(*other.owners);
}

SnapshotSet& SnapshotSet::operator=(const SnapshotSet& other) {
  if (this == &other) return *this;
  // Three cases: drop the block when the other set has none, reuse the one here, or allocate one.
  if (!other.owners) {
    delete owners;
    owners = nullptr;
  } else if (owners) {
    *owners = *other.owners;
  } else {
    owners = new Owners(*other.owners);
  }
  stored = other.stored;
  usable = other.usable;
  return *this;
}

SnapshotSet& SnapshotSet::operator=(SnapshotSet&& other) noexcept {
  if (this == &other) return *this;
  delete owners;
  owners = other.owners;
  stored = other.stored;
  usable = other.usable;
  // The block now belongs to this set; the emptied source must neither delete it nor report kinds
  // it no longer holds.
  other.owners = nullptr;
  other.stored = other.usable = 0;
  return *this;
}

SnapshotSet::~SnapshotSet() { delete owners; }

SnapshotSet::Owners& SnapshotSet::Own() {
  if (!owners) owners = new Owners();
  return *owners;
}

// Returns a stored copy even when its usable bit is clear, and null when the slot is empty. The
// typed getters cast without a check, so each kind's slot must hold only its own type.
const ON_Object* SnapshotSet::Get(Kind kind) const { return owners ? owners->geometry[kind].get() : nullptr; }

const ON_NurbsCurve* SnapshotSet::GetCurve() const { return static_cast<const ON_NurbsCurve*>(Get(Curve)); }
const ON_Mesh* SnapshotSet::GetMesh() const { return static_cast<const ON_Mesh*>(Get(Mesh)); }
const ON_NurbsSurface* SnapshotSet::GetSurface() const { return static_cast<const ON_NurbsSurface*>(Get(Surface)); }
const ON_Brep* SnapshotSet::GetBrep() const { return static_cast<const ON_Brep*>(Get(Brep)); }
const ON_SubD* SnapshotSet::GetSubD() const { return static_cast<const ON_SubD*>(Get(SubD)); }
const ON_NurbsCage* SnapshotSet::GetCage() const { return static_cast<const ON_NurbsCage*>(Get(Cage)); }
const ON_MorphControl* SnapshotSet::GetMorphControl() const {
  return static_cast<const ON_MorphControl*>(Get(MorphControl));
}

// Replaces whatever the slot held. For a kind of value 2 the bit is 4: stored 1 becomes 5, and
// with counts false a usable of 5 drops to 1, so an earlier good copy leaves no stale bit.
template <class Pointer>
void SnapshotSet::Keep(Kind kind, Pointer copy, bool counts) {
  Own().geometry[kind] = std::move(copy);
  stored = static_cast<std::uint8_t>(stored | (1u << kind));
  usable = static_cast<std::uint8_t>(counts ? usable | (1u << kind) : usable & ~(1u << kind));
}

namespace {
bool SnapshotCounts(const ON_Object& geometry) { return geometry.IsValid(); }
// Overload choice follows the static type: a mesh needs only a vertex to count, even if IsValid
// would refuse it.
bool SnapshotCounts(const ON_Mesh& mesh) { return mesh.VertexCount() > 0; }
}  // namespace

template <class T>
void SnapshotSet::SetCopy(Kind kind, const T& geometry) {
  auto copy = std::make_shared<const T>(geometry);
  // Judged before the move, which leaves the pointer null.
  const bool counts = SnapshotCounts(*copy);
  Keep(kind, std::move(copy), counts);
}

void SnapshotSet::SetCurve(const ON_NurbsCurve& curve) { SetCopy(Curve, curve); }
void SnapshotSet::SetMesh(const ON_Mesh& mesh) { SetCopy(Mesh, mesh); }
void SnapshotSet::SetSurface(const ON_NurbsSurface& surface) { SetCopy(Surface, surface); }
void SnapshotSet::SetBrep(const ON_Brep& brep) { SetCopy(Brep, brep); }
void SnapshotSet::SetCage(const ON_NurbsCage& cage) { SetCopy(Cage, cage); }
void SnapshotSet::SetMorphControl(const ON_MorphControl& control) { SetCopy(MorphControl, control); }

bool SnapshotSet::SetSubD(const ON_SubD& subd) {
  auto copy = std::make_shared<ON_SubD>();
  if (!CopySubD(subd, *copy)) {
    // A failed copy also drops the earlier one, so old geometry is not taken for this SubD.
    Clear(SubD);
    return false;
  }
  const bool counts = copy->IsValid();
  Keep(SubD, std::move(copy), counts);
  return true;
}

void SnapshotSet::Share(Kind kind, const SnapshotSet& from) {
  if (&from == this) return;
  if (!from.Holds(kind)) {
    Clear(kind);
    return;
  }
  // Only the pointer is shared, and the usable state is carried over rather than tested again.
  Keep(kind, from.owners->geometry[kind], from.Has(kind));
}

void SnapshotSet::Clear(Kind kind) {
  // Releases this set's reference only; sets sharing the geometry keep it, and the block stays for
  // later use.
  if (owners) owners->geometry[kind].reset();
  stored = static_cast<std::uint8_t>(stored & ~(1u << kind));
  usable = static_cast<std::uint8_t>(usable & ~(1u << kind));
}
