#pragma once
// The geometry snapshots of a track or of a key, held as one set: at most one
// snapshot of each kind, each a copy made when it was set and never written
// into afterwards, so copies of a set share their geometry (copying a key
// never copies geometry). A snapshot may be stored without counting (a
// surface that is not valid, a mesh without vertices): Get... gives what is
// stored, Has whether it counts.
//
// The geometry's owners live behind one pointer, made on the first snapshot,
// so the set costs a key without snapshots one null pointer and its header
// needs no geometry or memory headers.
#include <cstdint>

class ON_Brep;
class ON_Mesh;
class ON_MorphControl;
class ON_NurbsCage;
class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_Object;
class ON_SubD;

class SnapshotSet {
 public:
  enum Kind : std::uint8_t { Curve = 0, Mesh = 1, Surface = 2, Brep = 3, SubD = 4, Cage = 5, MorphControl = 6 };

  SnapshotSet() = default;
  SnapshotSet(const SnapshotSet& other);
  SnapshotSet(SnapshotSet&& other) noexcept : owners(other.owners), stored(other.stored), usable(other.usable) {
    other.owners = nullptr;
    other.stored = other.usable = 0;
  }
  SnapshotSet& operator=(const SnapshotSet& other);
  SnapshotSet& operator=(SnapshotSet&& other) noexcept;
  ~SnapshotSet();

  // A snapshot of the kind is stored and counts.
  bool Has(Kind kind) const { return (usable >> kind) & 1u; }
  // A snapshot of the kind is stored, counting or not.
  bool Holds(Kind kind) const { return (stored >> kind) & 1u; }
  // Some snapshot counts.
  bool HasAny() const { return usable != 0; }

  // What is stored, null when nothing is.
  const ON_NurbsCurve* GetCurve() const;
  const ON_Mesh* GetMesh() const;
  const ON_NurbsSurface* GetSurface() const;
  const ON_Brep* GetBrep() const;
  const ON_SubD* GetSubD() const;
  const ON_NurbsCage* GetCage() const;
  const ON_MorphControl* GetMorphControl() const;

  // Each stores a new copy of the geometry in place of the kind's snapshot;
  // the copy counts when it is valid (a mesh: when it has vertices).
  void SetCurve(const ON_NurbsCurve& curve);
  void SetMesh(const ON_Mesh& mesh);
  void SetSurface(const ON_NurbsSurface& surface);
  void SetBrep(const ON_Brep& brep);
  // Copied through CopySubD; when that fails the kind is left empty (false).
  bool SetSubD(const ON_SubD& subd);
  void SetCage(const ON_NurbsCage& cage);
  void SetMorphControl(const ON_MorphControl& control);
  // Takes the other set's snapshot of the kind (stored or not, counting or
  // not) without copying the geometry.
  void Share(Kind kind, const SnapshotSet& from);
  void Clear(Kind kind);

 private:
  struct Owners;
  Owners& Own();
  const ON_Object* Get(Kind kind) const;
  // Store a new copy of the geometry, or shared geometry, under the kind
  // and record whether it counts (used by the implementation only).
  template <class T>
  void SetCopy(Kind kind, const T& geometry);
  template <class Pointer>
  void Keep(Kind kind, Pointer geometry, bool counts);

  Owners* owners = nullptr;  // null while nothing was ever stored
  std::uint8_t stored = 0;   // one bit per kind: a snapshot is stored
  std::uint8_t usable = 0;   // one bit per kind: the stored snapshot counts
};
