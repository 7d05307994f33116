#include "constraints/KinematicConstraints.h"

#include <map>

#include "common/EmptyEnginePart.h"
#include "on_archive.h"
#include "rh_doc.h"

namespace {

struct KinematicConstraintState {
  bool applySuspended = false;
};

std::map<unsigned int, KinematicConstraintState>& States() {
  static std::map<unsigned int, KinematicConstraintState> states;
  return states;
}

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
  States()[doc.RuntimeSerialNumber()] = state;
  return true;
}

void KinematicConstraints::ClearDocument(const CRhinoDoc& doc) { States().erase(doc.RuntimeSerialNumber()); }

bool KinematicConstraints::HasAnyConstraint(const CRhinoDoc&) { return false; }

bool KinematicConstraints::HasDocumentState(const CRhinoDoc& doc) { return States().count(doc.RuntimeSerialNumber()) != 0; }

bool KinematicConstraints::IsApplySuspended(const CRhinoDoc& doc) {
  const auto found = States().find(doc.RuntimeSerialNumber());
  return found != States().end() && found->second.applySuspended;
}

void KinematicConstraints::SetApplySuspended(const CRhinoDoc& doc, bool on) { States()[doc.RuntimeSerialNumber()].applySuspended = on; }
