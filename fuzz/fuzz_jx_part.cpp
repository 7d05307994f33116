// libFuzzer target: the JX mechanism part's reader on arbitrary bytes. Any
// input must give a result without a crash. The promise checked: a refused
// part leaves the document without JX state; what the reader accepts, the
// writer writes, that reads back, and written again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mechanisms/JXConstraints.h"
#include "on_archive.h"
#include "rh_app.h"
#include "rh_doc.h"

namespace {

std::vector<unsigned char> Written(const CRhinoDoc& doc) {
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  if (!JXConstraints::Write(doc, out)) __builtin_trap();
  return out.ReleaseBuffer();
}

bool ReadBytes(CRhinoDoc& doc, const std::vector<unsigned char>& bytes) {
  ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
  return JXConstraints::Read(doc, in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)quiet;
  CRhinoDoc doc;
  JXConstraints::GetOrCreateState(doc).pins.push_back({});
  const std::vector<unsigned char> bytes(data, data + size);
  if (!ReadBytes(doc, bytes)) {
    if (JXConstraints::HasDocumentState(doc)) __builtin_trap();
  } else {
    const std::vector<unsigned char> first = Written(doc);
    if (!ReadBytes(doc, first)) __builtin_trap();
    if (Written(doc) != first) __builtin_trap();
  }
  JXConstraints::ClearDocument(doc);
  return 0;
}
