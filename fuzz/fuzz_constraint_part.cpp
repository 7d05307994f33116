// libFuzzer target: the kinematic constraint part's reader on arbitrary
// bytes. Any input must give a result without a crash. The promise checked:
// a refused part leaves the document's state as it was; what the reader
// accepts, the writer writes, that reads back, and written again gives the
// same bytes, and every pose it holds only turns and moves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/TransformMath.h"
#include "constraints/KinematicConstraints.h"
#include "document_part_promise.h"

namespace {

// Visits a record's stored fields as the part's field pass does, looking
// only at the poses.
struct RigidPoses {
  bool rigid = true;
  bool Reading() const { return false; }
  int Minor() const { return 0; }
  void operator()(ON_Xform& pose) { rigid = rigid && IsRigidTransform(pose); }
  template <class Field>
  void operator()(Field&) {}
  template <class Item>
  void List(std::vector<Item>& items, int) {
    for (Item& item : items) (*this)(item);
  }
};

bool HoldsRigidPosesOnly(KinematicConstraintState& state) {
  RigidPoses poses;
  KinematicConstraints::ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    for (auto& record : Kind::List(state)) Kind::Fields(poses, record);
  });
  return poses.rigid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilenceCommandLineOnce();
  CRhinoDoc doc;
  // A state of its own to keep when the bytes are refused.
  KinematicConstraints::GetOrCreateState(doc).fixeds.push_back({});
  const std::vector<unsigned char> before = WrittenPart(doc, &KinematicConstraints::Write);
  if (!ReadPartKeepingPromise(doc, data, size, &KinematicConstraints::Write, &KinematicConstraints::Read)) {
    if (WrittenPart(doc, &KinematicConstraints::Write) != before) __builtin_trap();
  } else if (!HoldsRigidPosesOnly(*KinematicConstraints::FindState(doc))) {
    __builtin_trap();
  }
  KinematicConstraints::ClearDocument(doc);
  return 0;
}
