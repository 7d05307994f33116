// The one clip of an exploded-view or move track, and the preview-mode names.
#include <gtest/gtest.h>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "commands/BZ1PreviewModes.h"
#include "commands/PositionClips.h"

// Runs the ensure call twice on one track with a rename in between, so the second call has to find
// the existing clip rather than make or relabel one.
TEST(PositionClips, OneClipPerTrackNamedUnlessTheUserNamedIt) {
  AnimationManager m;
  const ON_UUID object = ON_UuidFromString(L"00000000-0000-0000-0000-000000000b01");
  const AnimationTrack* track = m.GetOrCreateTrack(object, TrackType::BZ1Position);
  const ON_UUID first = EnsureBZ1Clip(m, track->GetTrackId(), object);
  ASSERT_FALSE(ON_UuidIsNil(first));
  EXPECT_EQ(m.FindClip(first)->name, L"BZ1 Position Track");
  EXPECT_EQ(m.FindClip(first)->colour, ON_Color(0, 122, 204));
  // The rename must come before the second call: with the default name still in place, a call that
  // rewrote the name would go unnoticed.
  m.FindClip(first)->name = L"Explode";
  EXPECT_EQ(ON_UuidCompare(EnsureBZ1Clip(m, track->GetTrackId(), object), first), 0);
  EXPECT_EQ(m.FindClip(first)->name, L"Explode");
  int owned = 0;
  // Counts clips by owner, because a matching id alone would not show a second clip added to the
  // same track.
  for (const auto& [id, clip] : m.Clips()) owned += ON_UuidCompare(clip.ownerTrackId, track->GetTrackId()) == 0;
  EXPECT_EQ(owned, 1);
  // A nil track id gives a nil clip id back.
  EXPECT_TRUE(ON_UuidIsNil(EnsureYD1Clip(m, ON_nil_uuid, object)));
}

TEST(BZ1PreviewModes, NamesAndTheEnterCycle) {
  // The valid modes run 0, 1, 2 and back to 0. A mode outside them, such as 7 or -1, is named
  // Unknown and steps to 1, just as mode 0 does.
  const struct {
    int mode;
    const wchar_t* name;
    int next;
  } rows[] = {{0, L"Document", 1}, {1, L"Object", 2}, {2, L"BoundingBox", 0}, {7, L"Unknown", 1}, {-1, L"Unknown", 1}};
  for (const auto& row : rows) {
    EXPECT_STREQ(BZ1PreviewModeName(row.mode), row.name) << row.mode;
    EXPECT_EQ(NextBZ1PreviewMode(row.mode), row.next) << row.mode;
  }
}
