// libFuzzer target: the plug-in's document chunk reader on arbitrary bytes.
// Any input must give a result without a crash; a read that succeeds leaves a
// manager that writes a chunk which reads back into a manager that writes the
// same bytes.
#include <cstddef>
#include <cstdint>

#include "on_archive.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"

namespace {

CTamsorinPlugIn& LoadedPlugIn() {
  static const bool loaded = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return TamsorinPlugIn().OnLoadPlugIn();
  }();
  if (!loaded) __builtin_trap();
  return TamsorinPlugIn();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CTamsorinPlugIn& plugIn = LoadedPlugIn();
  RhinoApp().TakeCommandLineHistory();
  CRhinoDoc doc;
  ON_Read3dmBufferArchive archive(size, data, false, 70, 0);
  const bool read = plugIn.ReadDocument(doc, archive, CRhinoFileReadOptions());
  if (read) {
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    if (!plugIn.WriteDocument(doc, out, CRhinoFileWriteOptions())) __builtin_trap();
    ON_Read3dmBufferArchive again(out.SizeOfArchive(), out.Buffer(), false, 70, 0);
    if (!plugIn.ReadDocument(doc, again, CRhinoFileReadOptions())) __builtin_trap();
    ON_Write3dmBufferArchive second(0, 0, 70, 0);
    if (!plugIn.WriteDocument(doc, second, CRhinoFileWriteOptions()) || second.Bytes() != out.Bytes()) __builtin_trap();
  }
  return 0;
}
