#include "mechanisms/JXConstraints.h"

#include <map>

#include "common/EmptyEnginePart.h"
#include "on_archive.h"
#include "rh_doc.h"

namespace {

struct JXConstraintState {
  bool stopped = false;
};

std::map<unsigned int, JXConstraintState>& States() {
  static std::map<unsigned int, JXConstraintState> states;
  return states;
}

// Fixed, pin and slider records.
constexpr int kListCount = 3;
int ListsInAnyMinor(int) { return kListCount; }

}  // namespace

bool JXConstraints::Write(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  return vorlane::constraints::WriteEmptyEnginePart(archive, 1, 0, IsStopped(doc), kListCount);
}

bool JXConstraints::Read(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  JXConstraintState state;
  if (!vorlane::constraints::ReadEmptyEnginePart(archive, ListsInAnyMinor, state.stopped)) return false;
  States()[doc.RuntimeSerialNumber()] = state;
  return true;
}

void JXConstraints::ClearDocument(const CRhinoDoc& doc) { States().erase(doc.RuntimeSerialNumber()); }

bool JXConstraints::HasAnyConstraint(const CRhinoDoc&) { return false; }

bool JXConstraints::HasDocumentState(const CRhinoDoc& doc) { return States().count(doc.RuntimeSerialNumber()) != 0; }

bool JXConstraints::IsStopped(const CRhinoDoc& doc) {
  const auto found = States().find(doc.RuntimeSerialNumber());
  return found != States().end() && found->second.stopped;
}

void JXConstraints::SetStopped(const CRhinoDoc& doc, bool on) { States()[doc.RuntimeSerialNumber()].stopped = on; }
