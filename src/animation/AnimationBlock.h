#pragma once
// What the document needs of the animation block beside the manager's own
// writer and reader (AnimationManager::WriteAnimationBlock and
// ReadAnimationBlock, AnimationBlock.cpp): the format version, the version
// last read, the reset a new document starts from, and whether the block
// still holds only that.
#include <cstddef>
#include <vector>

class AnimationManager;
class ON_BinaryArchive;

// Format version the writer stamps; the reader accepts 1 to this.
constexpr int kAnimationBlockVersion = 22;

// The version of the last block read (0 before any).
int LastReadBlockVersion(const AnimationManager& manager);
// The keyframes and quaternion keys the last block read stores for the
// tracks it made (0 before any), the quaternion keys as the block's own
// frame rate keeps them (one per frame, on the time line): a block is read
// only when its tracks keep every one of them.
size_t LastReadBlockKeyCount(const AnimationManager& manager);
// Reads a block as AnimationManager::ReadAnimationBlock does, into nothing,
// saying nothing: true when it reads whole, the archive then at its end. A
// document's reader sees so where the block ends before the manager takes
// it in place of its animation, which puts the objects it animated to rest.
bool AnimationBlockReads(ON_BinaryArchive& archive);
// A new document's animation: no tracks, clips, embedded audio or stored
// originals, 0 to 4 s at 30 fps, not looping, at time 0.
void ResetToNewDocument(AnimationManager& manager);
// True while the block would hold what a new document's holds, the
// current time aside (moving the playhead animates nothing).
bool HoldsNewDocumentAnimation(const AnimationManager& manager);
// True when two blocks written by this writer hold the same animation: the
// same bytes but for the current time (where the user stands is no edit).
bool SameAnimationButTheTime(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
