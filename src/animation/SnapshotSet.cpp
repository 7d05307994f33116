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
constexpr int kKindCount = 7;
}  // namespace

struct SnapshotSet::Owners {
  std::shared_ptr<const ON_Object> geometry[kKindCount];
};

SnapshotSet::SnapshotSet(const SnapshotSet& other) : stored(other.stored), usable(other.usable) {
  if (other.owners) owners = new Owners(*other.owners);
}

SnapshotSet& SnapshotSet::operator=(const SnapshotSet& other) {
  if (this == &other) return *this;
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
  other.owners = nullptr;
  other.stored = other.usable = 0;
  return *this;
}

SnapshotSet::~SnapshotSet() { delete owners; }

SnapshotSet::Owners& SnapshotSet::Own() {
  if (!owners) owners = new Owners();
  return *owners;
}

const void* SnapshotSet::Get(Kind kind) const { return owners ? owners->geometry[kind].get() : nullptr; }

const ON_NurbsCurve* SnapshotSet::GetCurve() const { return static_cast<const ON_NurbsCurve*>(Get(Curve)); }
const ON_Mesh* SnapshotSet::GetMesh() const { return static_cast<const ON_Mesh*>(Get(Mesh)); }
const ON_NurbsSurface* SnapshotSet::GetSurface() const { return static_cast<const ON_NurbsSurface*>(Get(Surface)); }
const ON_Brep* SnapshotSet::GetBrep() const { return static_cast<const ON_Brep*>(Get(Brep)); }
const ON_SubD* SnapshotSet::GetSubD() const { return static_cast<const ON_SubD*>(Get(SubD)); }
const ON_NurbsCage* SnapshotSet::GetCage() const { return static_cast<const ON_NurbsCage*>(Get(Cage)); }
const ON_MorphControl* SnapshotSet::GetMorphControl() const { return static_cast<const ON_MorphControl*>(Get(MorphControl)); }

namespace {

// Stores the copy under the kind and records whether it counts.
template <class T>
void Store(std::shared_ptr<const ON_Object>& slot, std::shared_ptr<const T> copy, bool counts, std::uint8_t& stored,
           std::uint8_t& usable, int kind) {
  slot = std::move(copy);
  stored = static_cast<std::uint8_t>(stored | (1u << kind));
  usable = static_cast<std::uint8_t>(counts ? usable | (1u << kind) : usable & ~(1u << kind));
}

}  // namespace

void SnapshotSet::SetCurve(const ON_NurbsCurve& curve) {
  auto copy = std::make_shared<const ON_NurbsCurve>(curve);
  const bool counts = copy->IsValid();
  Store(Own().geometry[Curve], std::move(copy), counts, stored, usable, Curve);
}

void SnapshotSet::SetMesh(const ON_Mesh& mesh) {
  auto copy = std::make_shared<const ON_Mesh>(mesh);
  const bool counts = copy->VertexCount() > 0;
  Store(Own().geometry[Mesh], std::move(copy), counts, stored, usable, Mesh);
}

void SnapshotSet::SetSurface(const ON_NurbsSurface& surface) {
  auto copy = std::make_shared<const ON_NurbsSurface>(surface);
  const bool counts = copy->IsValid();
  Store(Own().geometry[Surface], std::move(copy), counts, stored, usable, Surface);
}

void SnapshotSet::SetBrep(const ON_Brep& brep) {
  auto copy = std::make_shared<const ON_Brep>(brep);
  const bool counts = copy->IsValid();
  Store(Own().geometry[Brep], std::move(copy), counts, stored, usable, Brep);
}

bool SnapshotSet::SetSubD(const ON_SubD& subd) {
  auto copy = std::make_shared<ON_SubD>();
  if (!CopySubD(subd, *copy)) {
    Clear(SubD);
    return false;
  }
  const bool counts = copy->IsValid();
  Store(Own().geometry[SubD], std::shared_ptr<const ON_SubD>(std::move(copy)), counts, stored, usable, SubD);
  return true;
}

void SnapshotSet::SetCage(const ON_NurbsCage& cage) {
  auto copy = std::make_shared<const ON_NurbsCage>(cage);
  const bool counts = copy->IsValid();
  Store(Own().geometry[Cage], std::move(copy), counts, stored, usable, Cage);
}

void SnapshotSet::SetMorphControl(const ON_MorphControl& control) {
  auto copy = std::make_shared<const ON_MorphControl>(control);
  const bool counts = copy->IsValid();
  Store(Own().geometry[MorphControl], std::move(copy), counts, stored, usable, MorphControl);
}

void SnapshotSet::Share(Kind kind, const SnapshotSet& from) {
  if (&from == this) return;
  if (!from.Holds(kind)) {
    Clear(kind);
    return;
  }
  Store(Own().geometry[kind], from.owners->geometry[kind], from.Has(kind), stored, usable, kind);
}

void SnapshotSet::Clear(Kind kind) {
  if (owners) owners->geometry[kind].reset();
  stored = static_cast<std::uint8_t>(stored & ~(1u << kind));
  usable = static_cast<std::uint8_t>(usable & ~(1u << kind));
}
