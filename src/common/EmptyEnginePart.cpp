/*
 * Writes and reads a chunk of one bool followed by integer zeros; once the chunk is opened, both
 * sides go on to close it even when a value fails, so each begin has its end.
 */
#include "common/EmptyEnginePart.h"

#include "on_archive.h"

namespace vorlane::constraints {

namespace {
constexpr int kMaxRecordCount = 0x100000;
}

bool WriteEmptyEnginePart(ON_BinaryArchive& archive, int major, int minor, bool flag, int listCount) {
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, minor)) return false;
  bool ok = archive.WriteBool(flag);
  for (int list = 0; ok && list < listCount; ++list) ok = archive.WriteInt(0);
  archive.EndWrite3dmChunk();
  return ok;
}

bool ReadEmptyEnginePart(ON_BinaryArchive& archive, int (*listsForMinor)(int minor), bool& flag) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
  bool stored = false;
  bool ok = major == 1 && archive.ReadBool(&stored);
  // Called even when the major version was refused or the bool failed to read, so the callback
  // must cope with any stored minor number.
  const int lists = listsForMinor(minor);
  for (int list = 0; ok && list < lists; ++list) {
    int count = -1;
    ok = archive.ReadInt(&count) && count >= 0 && count <= kMaxRecordCount;
    // Records are not read yet: a part that holds any is refused.
    ok = ok && count == 0;
  }
  archive.EndRead3dmChunk();
  if (ok) flag = stored;
  return ok;
}

}  // namespace vorlane::constraints
