// libFuzzer target: the JX mechanism part's reader on arbitrary bytes. Any
// input must give a result without a crash. The promise checked: a refused
// part leaves the document without JX state; what the reader accepts, the
// writer writes, that reads back, and written again gives the same bytes,
// and every bind pose it holds only turns and moves.
#include <cstddef>
#include <cstdint>

#include "common/TransformMath.h"
#include "document_part_promise.h"
#include "mechanisms/JXConstraints.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilenceCommandLineOnce();
  CRhinoDoc doc;
  JXConstraints::GetOrCreateState(doc).pins.push_back({});
  if (!ReadPartKeepingPromise(doc, data, size, &JXConstraints::Write, &JXConstraints::Read)) {
    if (JXConstraints::HasDocumentState(doc)) __builtin_trap();
  } else {
    for (const JXFixedConstraint& fixed : JXConstraints::GetOrCreateState(doc).fixed)
      if (!IsRigidTransform(fixed.bindXform)) __builtin_trap();
  }
  JXConstraints::ClearDocument(doc);
  return 0;
}
