// libFuzzer target: the kinematic constraint part's reader on arbitrary
// bytes. Any input must give a result without a crash. The promise checked:
// a refused part leaves the document's state as it was; what the reader
// accepts, the writer writes, that reads back, and written again gives the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "constraints/KinematicConstraints.h"
#include "on_archive.h"
#include "rh_app.h"
#include "rh_doc.h"

namespace {

std::vector<unsigned char> Written(const CRhinoDoc& doc) {
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  if (!KinematicConstraints::Write(doc, out)) __builtin_trap();
  return out.ReleaseBuffer();
}

bool ReadBytes(CRhinoDoc& doc, const std::vector<unsigned char>& bytes) {
  ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
  return KinematicConstraints::Read(doc, in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)quiet;
  CRhinoDoc doc;
  // A state of its own to keep when the bytes are refused.
  KinematicConstraints::GetOrCreateState(doc).fixeds.push_back({});
  const std::vector<unsigned char> before = Written(doc);
  const std::vector<unsigned char> bytes(data, data + size);
  if (!ReadBytes(doc, bytes)) {
    if (Written(doc) != before) __builtin_trap();
  } else {
    const std::vector<unsigned char> first = Written(doc);
    if (!ReadBytes(doc, first)) __builtin_trap();
    if (Written(doc) != first) __builtin_trap();
  }
  KinematicConstraints::ClearDocument(doc);
  return 0;
}
