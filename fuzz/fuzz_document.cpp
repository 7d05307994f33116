// libFuzzer target: the host's document reader on arbitrary bytes, with the
// plug-in loaded, so that its document hooks read and write its chunk. Any
// input must give a document or a reason, never a crash; a document that was
// read writes again, and what it writes reads back to the same bytes. That
// holds for data the plug-in cannot read too (an animation block of a later
// version, a damaged one): it writes such data back as it was stored.
#include <cstddef>
#include <cstdint>

#include "doc_file.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace {

const std::vector<CRhinoPlugIn*>& PlugIns() {
  static const std::vector<CRhinoPlugIn*> plugIns = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    if (!TamsorinPlugIn().OnLoadPlugIn()) __builtin_trap();
    return std::vector<CRhinoPlugIn*>{&TamsorinPlugIn()};
  }();
  return plugIns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<CRhinoPlugIn*>& plugIns = PlugIns();
  RhinoApp().TakeCommandLineHistory();
  std::wstring reason;
  std::unique_ptr<CRhinoDoc> doc = vorlane::host::ReadDocumentBuffer(data, size, plugIns, reason);
  if (!doc) {
    if (reason.empty()) __builtin_trap();
    return 0;
  }
  std::vector<unsigned char> first, second;
  if (!vorlane::host::WriteDocumentBuffer(*doc, plugIns, first, reason)) __builtin_trap();
  doc.reset();
  std::unique_ptr<CRhinoDoc> again = vorlane::host::ReadDocumentBuffer(first.data(), first.size(), plugIns, reason);
  if (!again || !vorlane::host::WriteDocumentBuffer(*again, plugIns, second, reason) || second != first)
    __builtin_trap();
  return 0;
}
