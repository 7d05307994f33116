// The undo step of tracks a command added: Undo takes them out whole with
// their clips, Redo puts the same tracks back, and the saved animation is
// what it was at each end.
#include <gtest/gtest.h>

#include "animation/AddedTracksUndo.h"
#include "block_test_support.h"
#include "rh_doc.h"

namespace {

TEST(AddedTracksUndo, UndoTakesTheTracksAndClipsOutAndRedoPutsTheSameBack) {
  CRhinoDoc doc;
  AnimationManager manager;
  const std::vector<unsigned char> before = WriteBlock(manager, false);

  const unsigned int record = doc.BeginUndoRecordEx(L"Bake");
  AnimationTrack* track = manager.GetOrCreateTrack(BlockTestId(1), TrackType::Keyframe);
  track->SetKeyframes({AnimationKeyframe(0.5, KeyframeType::Position, ON_3dPoint(2, 0, 0))});
  const ON_UUID trackId = track->GetTrackId();
  ON_UUID clip = ON_nil_uuid;
  ASSERT_TRUE(manager.CreateClip(clip, AnimationClip::KeyframeSegment, trackId));
  ASSERT_TRUE(RecordAddedTracksUndo(doc, L"Bake", {{BlockTestId(1), TrackType::Keyframe}}));
  doc.EndUndoRecord(record);
  const std::vector<unsigned char> after = WriteBlock(manager, false);

  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(manager.GetTrack(BlockTestId(1), TrackType::Keyframe), nullptr);
  EXPECT_EQ(manager.GetTrackById(trackId), nullptr);
  EXPECT_EQ(manager.FindClip(clip), nullptr);
  EXPECT_EQ(WriteBlock(manager, false), before);

  ASSERT_TRUE(doc.Redo());
  ASSERT_EQ(manager.GetTrack(BlockTestId(1), TrackType::Keyframe), track) << "the same track, not a copy";
  EXPECT_EQ(manager.GetTrackById(trackId), track);
  EXPECT_EQ(track->Keyframes().size(), 1u);
  ASSERT_NE(manager.FindClip(clip), nullptr);
  EXPECT_EQ(manager.FindClip(clip)->ownerTrackId, trackId);
  EXPECT_EQ(WriteBlock(manager, false), after);
}

TEST(AddedTracksUndo, NothingIsRecordedWithoutTracks) {
  CRhinoDoc doc;
  EXPECT_FALSE(RecordAddedTracksUndo(doc, L"Bake", {}));
  EXPECT_EQ(doc.UndoRecordCount(), 0);
}

}  // namespace
