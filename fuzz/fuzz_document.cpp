// libFuzzer target: the host's document reader on arbitrary bytes, with no
// plug-in loaded. Any input must give a document or a reason, never a crash;
// a document that was read writes again, and what it writes reads back to the
// same bytes.
#include <cstddef>
#include <cstdint>

#include "doc_file.h"
#include "rhinoSdk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring reason;
  std::unique_ptr<CRhinoDoc> doc = vorlane::host::ReadDocumentBuffer(data, size, {}, reason);
  if (!doc) {
    if (reason.empty()) __builtin_trap();
    return 0;
  }
  std::vector<unsigned char> first, second;
  if (!vorlane::host::WriteDocumentBuffer(*doc, {}, first, reason)) __builtin_trap();
  doc.reset();
  std::unique_ptr<CRhinoDoc> again = vorlane::host::ReadDocumentBuffer(first.data(), first.size(), {}, reason);
  if (!again || !vorlane::host::WriteDocumentBuffer(*again, {}, second, reason) || second != first) __builtin_trap();
  return 0;
}
