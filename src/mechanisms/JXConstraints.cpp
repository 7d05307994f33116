#include "mechanisms/JXConstraints.h"

#include <map>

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
constexpr int kMaxRecordCount = 0x100000;

}  // namespace

bool JXConstraints::Write(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0)) return false;
  const auto found = States().find(doc.RuntimeSerialNumber());
  bool ok = archive.WriteBool(found != States().end() && found->second.stopped);
  for (int list = 0; ok && list < kListCount; ++list) ok = archive.WriteInt(0);
  archive.EndWrite3dmChunk();
  return ok;
}

bool JXConstraints::Read(const CRhinoDoc& doc, ON_BinaryArchive& archive) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  JXConstraintState state;
  bool ok = major == 1 && archive.ReadBool(&state.stopped);
  for (int list = 0; ok && list < kListCount; ++list) {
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

void JXConstraints::ClearDocument(const CRhinoDoc& doc) { States().erase(doc.RuntimeSerialNumber()); }

bool JXConstraints::HasAnyConstraint(const CRhinoDoc&) { return false; }

bool JXConstraints::HasDocumentState(const CRhinoDoc& doc) { return States().count(doc.RuntimeSerialNumber()) != 0; }

bool JXConstraints::IsStopped(const CRhinoDoc& doc) {
  const auto found = States().find(doc.RuntimeSerialNumber());
  return found != States().end() && found->second.stopped;
}

void JXConstraints::SetStopped(const CRhinoDoc& doc, bool on) { States()[doc.RuntimeSerialNumber()].stopped = on; }
