// libFuzzer target: the reader of the user's unkeyed changes (the document
// part) on arbitrary bytes. Any input must give a result without a crash.
// The promise checked: a refused part leaves the document with no changes
// waiting; what the reader accepts, the writer writes, that reads back, and
// written again gives the same bytes.
#include <cstddef>
#include <cstdint>

#include "document_part_promise.h"
#include "plugin/OpenedUserChanges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SilenceCommandLineOnce();
  CRhinoDoc doc;
  if (!ReadPartKeepingPromise(doc, data, size, &vorlane::plugin::WriteUserChanges,
                              &vorlane::plugin::ReadUserChanges) &&
      vorlane::plugin::UserChangesWait(doc))
    __builtin_trap();
  vorlane::plugin::ForgetUserChanges(doc);
  return 0;
}
