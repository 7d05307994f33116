#include "constraints/KinematicConstraints.h"

#include <map>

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
constexpr int kMaxRecordCount = 0x100000;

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
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 5)) return false;
  const auto found = States().find(doc.RuntimeSerialNumber());
  bool ok = archive.WriteBool(found != States().end() && found->second.applySuspended);
  for (int list = 0; ok && list < kListCount; ++list) ok = archive.WriteInt(0);
  archive.EndWrite3dmChunk();
  return ok;
}

bool KinematicConstraints::Read(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  KinematicConstraintState state;
  bool ok = major == 1 && archive.ReadBool(&state.applySuspended);
  const int lists = ListsInMinor(minor);
  for (int list = 0; ok && list < lists; ++list) {
    int count = -1;
    ok = archive.ReadInt(&count) && count >= 0 && count <= kMaxRecordCount;
    // Records are not read yet: a part that holds any is refused.
    ok = ok && count == 0;
  }
  archive.EndRead3dmChunk();
  if (!ok) return false;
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
