// The one clip of an exploded-view or move track, and the preview-mode names.
#include <gtest/gtest.h>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/BZ1PreviewModes.h"
#include "keyframe_commands/PositionClips.h"

// Asking again for a track's clip must return the first clip's id and leave a name the user gave
// it. Counting the clips that carry the track as owner then shows that the second call added none.
TEST(PositionClips, OneClipPerTrackNamedUnlessTheUserNamedIt) {
  AnimationManager m;
  const ON_UUID object = ON_UuidFromString(L"00000000-0000-0000-0000-000000000b01");
  const AnimationTrack* track = m.GetOrCreateTrack(object, TrackType::BZ1Position);
  const ON_UUID first = EnsureBZ1Clip(m, track->GetTrackId(), object);
  ASSERT_FALSE(ON_UuidIsNil(first));
  EXPECT_EQ(m.FindClip(first)->name, L"BZ1 Position Track");
  EXPECT_EQ(m.FindClip(first)->colour, ON_Color(0, 122, 204));
  m.FindClip(first)->name = L"Explode";
  EXPECT_EQ(ON_UuidCompare(EnsureBZ1Clip(m, track->GetTrackId(), object), first), 0);
  EXPECT_EQ(m.FindClip(first)->name, L"Explode");
  int owned = 0;
  // The comparison adds 1 for a clip of this track and 0 for another.
  for (const auto& [id, clip] : m.Clips()) owned += ON_UuidCompare(clip.ownerTrackId, track->GetTrackId()) == 0;
  EXPECT_EQ(owned, 1);
  // Without a track id no clip is made, and the nil id tells the caller so.
  EXPECT_TRUE(ON_UuidIsNil(EnsureYD1Clip(m, ON_nil_uuid, object)));
}

TEST(BZ1PreviewModes, NamesAndTheEnterCycle) {
  const struct {
    int mode;
    const wchar_t* name;
    int next;
  } rows[] = {{0, L"Document", 1}, {1, L"Object", 2}, {2, L"BoundingBox", 0}, {7, L"Unknown", 1}, {-1, L"Unknown", 1}};
  // A mode outside 0 to 2 has no name of its own and goes on to 1, just as mode 0 does.
  for (const auto& row : rows) {
    EXPECT_STREQ(BZ1PreviewModeName(row.mode), row.name) << row.mode;
    EXPECT_EQ(NextBZ1PreviewMode(row.mode), row.next) << row.mode;
  }
}

// BZ1 and YD1 leave a key alone when the track already holds an equal one
// on the same frame (by frame index at a rate, by time without one).
TEST(PositionClips, AnEqualKeyOnTheFrameIsFoundByIndexOrByTime) {
  AnimationManager m;
  AnimationTrack* track = m.GetOrCreateTrack(ON_UuidFromString(L"00000000-0000-0000-0000-000000000b02"), TrackType::YD1Position);
  track->AddKeyframe(AnimationKeyframe(1.0, KeyframeType::Position, ON_3dPoint(1, 0, 0)));
  // The key at 1.0 is frame 30 at 30 fps. A time of 1.016 gives 30.48 and rounds to the same
  // frame, while 1.017 gives 30.51 and rounds to 31. At a rate of 0 the times themselves are
  // compared: 0.0000009 apart still matches, 0.000002 does not. The value has its own tolerance,
  // which accepts a difference of 0.000009 and refuses 0.00002.
  const struct {
    double t, fps;
    ON_3dVector value;
    bool equal;
  } rows[] = {
      {1.0, 30, {1, 0, 0}, true},          {1.0, 30, {1, 0, 0.000009}, true},   {1.0, 30, {1.00002, 0, 0}, false},
      {1.016, 30, {1, 0, 0}, true},        {1.017, 30, {1, 0, 0}, false},       {1.0000009, 0, {1, 0, 0}, true},
      {1.000002, 0, {1, 0, 0}, false},     {2.0, 30, {1, 0, 0}, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(HasEqualPositionKeyOnFrame(*track, row.t, row.fps, row.value), row.equal) << row.t << " at " << row.fps;
}
