// libFuzzer target: the kinematic constraint part's reader on arbitrary
// bytes. Any input must give a result without a crash. The promise checked:
// a refused part leaves the document's state as it was; what the reader
// accepts, the writer writes, that reads back, and written again gives the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "constraints/KinematicConstraints.h"
#include "document_part_promise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilenceCommandLineOnce();
  CRhinoDoc doc;
  // A state of its own to keep when the bytes are refused.
  KinematicConstraints::GetOrCreateState(doc).fixeds.push_back({});
  const std::vector<unsigned char> before = WrittenPart(doc, &KinematicConstraints::Write);
  if (!ReadPartKeepingPromise(doc, data, size, &KinematicConstraints::Write, &KinematicConstraints::Read) &&
      WrittenPart(doc, &KinematicConstraints::Write) != before)
    __builtin_trap();
  KinematicConstraints::ClearDocument(doc);
  return 0;
}
