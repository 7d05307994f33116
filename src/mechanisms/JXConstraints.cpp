#include "mechanisms/JXConstraints.h"

#include "common/EmptyEnginePart.h"
#include "on_archive.h"

namespace {

// Fixed, pin and slider records.
constexpr int kListCount = 3;
int ListsInAnyMinor(int) { return kListCount; }

}  // namespace

bool JXConstraints::Write(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  return vorlane::constraints::WriteEmptyEnginePart(archive, 1, 0, IsStopped(doc), kListCount);
}

bool JXConstraints::Read(CRhinoDoc& doc, ON_BinaryArchive& archive) {
  JXConstraintState state;
  if (!vorlane::constraints::ReadEmptyEnginePart(archive, ListsInAnyMinor, state.stopped)) return false;
  States().Replace(doc, state);
  return true;
}

bool JXConstraints::HasAnyConstraint(const CRhinoDoc&) { return false; }
