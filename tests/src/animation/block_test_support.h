#pragma once
// Builds managers holding every kind of track, clips and links, and writes
// animation blocks into memory, for the block, undo and fuzz-seed tests.
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "on_archive.h"

inline ON_UUID BlockTestId(unsigned int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = n;
  id.Data4[7] = 0x5A;
  return id;
}

inline std::vector<unsigned char> WriteBlock(const AnimationManager& m, bool documentMode = true) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  EXPECT_TRUE(m.WriteAnimationBlock(archive, documentMode));
  return archive.Bytes();
}

inline bool ReadBlock(AnimationManager& m, const std::vector<unsigned char>& bytes, bool undoRestore = false) {
  ON_Read3dmBufferArchive archive(bytes.size(), bytes.data(), false, 70, 0);
  return m.ReadAnimationBlock(archive, undoRestore);
}

// One track of every kind on ten objects, keys of every payload, clips (one
// of them audio with embedded bytes) and a link.
void FillEveryKind(AnimationManager& m);
