#include "constraints/KinematicConstraints.h"

#include "common/EmptyEnginePart.h"
#include "on_archive.h"

namespace {

constexpr int kListCount = 15;

// How many record lists a part of the minor version holds.
int ListsInMinor(int minor) {
  if (minor <= 0) return 11;
  if (minor == 1) return 12;
  if (minor <= 3) return 13;
  if (minor == 4) return 14;
  return kListCount;
}

}  // namespace

bool KinematicConstraints::Write(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  return vorlane::constraints::WriteEmptyEnginePart(archive, 1, 5, IsApplySuspended(doc), kListCount);
}

bool KinematicConstraints::Read(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  KinematicConstraintState state;
  if (!vorlane::constraints::ReadEmptyEnginePart(archive, ListsInMinor, state.applySuspended)) return false;
  States().Replace(doc, state);
  return true;
}

bool KinematicConstraints::HasAnyConstraint(const CRhinoDoc&) { return false; }
