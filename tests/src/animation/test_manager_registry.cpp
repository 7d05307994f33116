// The manager's construction, counters, channel values, track registry,
// primary track, links and clips.
#include <gtest/gtest.h>

#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rh_doc.h"
#include "track_test_support.h"

namespace {

// Builds ids that are stable from run to run. Only the first field varies, so different numbers
// give different ids, and 0 would give the nil id, which the tests here avoid.
ON_UUID RegistryId(int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = static_cast<unsigned int>(n);
  return id;
}

// The x coordinate equals the time, so keys at different times also differ in position.
AnimationKeyframe PositionKey(double t) { return AnimationKeyframe(t, KeyframeType::Position, ON_3dPoint(t, 0, 0)); }

}  // namespace

TEST(AnimationManagerModel, FreshManagerDefaults) {
  AnimationManager m;
  // Constructing a manager also makes it the one that tracks find, with no separate registration
  // step.
  EXPECT_EQ(GetTrackAnimationManager(), &m);
  EXPECT_EQ(4.0, m.GetEndTime());
  EXPECT_EQ(30.0, m.GetFrameRate());
  EXPECT_EQ(0.0, m.GetCurrentTime());
  EXPECT_FALSE(m.IsPlaying());
  EXPECT_FALSE(m.IsLooping());
  EXPECT_FALSE(m.IsVerbose());
  EXPECT_TRUE(m.GetBakeScopeFlag());
  EXPECT_STREQ(L"OFF", PlaybackDisplayQualityName(m.GetPlaybackDisplayQuality()));
  EXPECT_EQ(0, m.GetBZ1PreviewMode());
  EXPECT_FALSE(m.IsProxyCacheEnabled());
  EXPECT_FALSE(m.IsProxyCacheActive());
  EXPECT_EQ(static_cast<size_t>(kTrackTypeCount), m.Registry().Templates().size());  // one per kind
}

TEST(AnimationManagerModel, CountersNeverGoBelowZero) {
  AnimationManager m;
  // Two ends without a begin must leave the count at 0. If it had gone to -2, the next begin would
  // return -1 and not 1.
  m.EndInternalTransform();
  m.EndInternalTransform();
  EXPECT_FALSE(m.IsInternalTransformActive());
  EXPECT_EQ(1, m.BeginInternalTransform());
  m.EndManualMorphEvaluation();
  EXPECT_EQ(1, m.BeginManualMorphEvaluation());
  {
    // The count goes from 1 to 2 here, to 3 by the begin and back to 2 by the end. Leaving the
    // block takes it to 1, so the transform is still active afterwards.
    InternalTransformScope scope(&m);
    EXPECT_EQ(3, m.BeginInternalTransform());
    m.EndInternalTransform();
  }
  EXPECT_TRUE(m.IsInternalTransformActive());
}

TEST(AnimationManagerModel, ChannelWritesSkipEqualValuesAndRetryAfterFailure) {
  AnimationManager m;
  CRhinoDoc doc;
  int calls = 0;
  bool succeed = true;
  // The document holds no object with id 7, so this test turns on the values remembered by the
  // manager and on the writer's result.
  m.SetChannelValueCallbacks([](const CRhinoObject*, AnimationManager::ChannelMap&) { return true; },
                             [&](CRhinoDoc*, const ON_UUID&, const AnimationManager::ChannelMap&) {
                               ++calls;
                               return succeed;
                             });
  AnimationManager::ChannelMap values{{RegistryId(1), 0.5}};
  EXPECT_TRUE(m.WriteChannelValues(&doc, RegistryId(7), values));
  EXPECT_TRUE(m.WriteChannelValues(&doc, RegistryId(7), values));
  EXPECT_EQ(1, calls);
  values[RegistryId(1)] = 0.75;
  succeed = false;
  EXPECT_FALSE(m.WriteChannelValues(&doc, RegistryId(7), values));
  EXPECT_FALSE(m.WriteChannelValues(&doc, RegistryId(7), values));
  EXPECT_EQ(3, calls);  // a failed write is tried again
  succeed = true;
  // The empty map still reaches the writer, which is call 4, and clears what was remembered. The
  // 0.5 that follows equals the last successful value written earlier, yet it is sent again as
  // call 5.
  EXPECT_TRUE(m.WriteChannelValues(&doc, RegistryId(7), {}));
  values[RegistryId(1)] = 0.5;
  EXPECT_TRUE(m.WriteChannelValues(&doc, RegistryId(7), values));
  EXPECT_EQ(5, calls);  // the empty write forgot the object
  EXPECT_FALSE(m.WriteChannelValues(nullptr, RegistryId(7), values));
}

TEST(AnimationManagerModel, ChannelWritesAreRepeatedWhenTheObjectWasChangedSince) {
  AnimationManager m;
  CRhinoDoc doc;
  const ON_UUID id = doc.AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  AnimationManager::ChannelMap held;  // what the object holds
  int calls = 0;
  m.SetChannelValueCallbacks(
      [&](const CRhinoObject*, AnimationManager::ChannelMap& out) {
        out = held;
        return true;
      },
      [&](CRhinoDoc*, const ON_UUID&, const AnimationManager::ChannelMap& values) {
        ++calls;
        held = values;
        return true;
      });
  const AnimationManager::ChannelMap keyed{{RegistryId(1), 0.5}};
  EXPECT_TRUE(m.WriteChannelValues(&doc, id, keyed));
  EXPECT_TRUE(m.WriteChannelValues(&doc, id, keyed));
  EXPECT_EQ(calls, 1);
  // The keyed value still equals the last one written, so a comparison with that alone would skip
  // the write and leave 0.9 in place. The skip must also depend on what the object holds.
  held[RegistryId(1)] = 0.9;  // an edit outside the manager
  EXPECT_TRUE(m.WriteChannelValues(&doc, id, keyed));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(held, keyed);
}

TEST(AnimationManagerModel, ChannelReadWithoutCallbackEmptiesOutput) {
  AnimationManager m;
  AnimationManager::ChannelMap values{{RegistryId(1), 2.0}};
  // The output is emptied even on failure, so a caller that ignores the result does not go on with
  // the old 2.0.
  EXPECT_FALSE(m.ReadChannelValues(nullptr, values));
  EXPECT_TRUE(values.empty());
}

TEST(AnimationManagerModel, DestroyingLeavesNoManagerForDyingTracks) {
  auto m = std::make_unique<AnimationManager>();
  // The manager is destroyed while it still has a track with a key, so the tracks go down together
  // with it.
  m->GetOrCreateTrack(RegistryId(1), TrackType::Keyframe)->AddKeyframe(PositionKey(0.5));
  // After this the global lookup must give null; the old pointer would lead to a destroyed
  // manager.
  m.reset();
  EXPECT_EQ(nullptr, GetTrackAnimationManager());
}

TEST(TrackRegistry, PrimaryTrackFollowsEnabledFlags) {
  AnimationManager m;
  AnimationTrack* keys = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  AnimationTrack* quat = m.GetOrCreateTrack(RegistryId(1), TrackType::QuaternionKey);
  // With both enabled the quaternion track comes first, though it was created second.
  EXPECT_EQ(quat, m.Registry().Primary(RegistryId(1)));
  quat->SetEnabled(false);
  EXPECT_EQ(keys, m.Registry().Primary(RegistryId(1)));
  keys->SetEnabled(false);
  // When no track is enabled the order of kinds decides again, so an object with tracks still has
  // a primary one.
  EXPECT_EQ(quat, m.Registry().Primary(RegistryId(1)));
  EXPECT_TRUE(m.PrimaryTrackKindIs(RegistryId(1), TrackType::QuaternionKey));
}

TEST(TrackRegistry, CollectKeyTimesMergesCloseTimesAndSkipsRotations) {
  AnimationManager m;
  // Key times are rounded to the frame grid. At 1e9 frames a second a step is 1e-9, so 0.5e-8 and
  // 2e-8 stay distinct; at 30 a second both would fall on 0.
  m.SetFrameRate(1e9);  // a grid fine enough to keep the times apart
  AnimationTrack* t = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  std::vector<AnimationKeyframe> keys = {PositionKey(0.0), PositionKey(0.5e-8), PositionKey(2e-8),
                                         AnimationKeyframe(3.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0))};
  t->SetKeyframes(keys);
  // The time 0.5e-8 is merged into 0 and 2e-8 is kept, so two of the four keys' times remain. The
  // rotation key at 3.0 adds none.
  const std::vector<double> times = m.CollectKeyTimes();
  ASSERT_EQ(2u, times.size());
  EXPECT_EQ(0.0, times[0]);
  EXPECT_EQ(2e-8, times[1]);
}

TEST(TrackRegistry, RemoveTrackDropsIndexClipsFollowersAndEmptyObject) {
  AnimationManager m;
  AnimationTrack* master = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  AnimationTrack* follower = m.GetOrCreateTrack(RegistryId(2), TrackType::Keyframe);
  // The id is copied now because the track is destroyed by the removal below and its pointer must
  // not be used after that.
  const ON_UUID masterId = master->GetTrackId();
  ASSERT_TRUE(m.LinkTracks(masterId, {follower->GetTrackId()}));
  ON_UUID clipId;
  ASSERT_TRUE(m.CreateClip(clipId, 0, masterId));
  // One removal has to clear each place that refers to the track: the link of its follower, the
  // lookup by id, the clips it owns and the entry of its object, which has no other track. The
  // follower itself remains, hence the final count of 1.
  EXPECT_TRUE(m.RemoveTrack(RegistryId(1), TrackType::Keyframe));
  EXPECT_FALSE(follower->IsLinked());
  EXPECT_EQ(nullptr, m.GetTrackById(masterId));
  EXPECT_EQ(nullptr, m.FindClip(clipId));
  EXPECT_EQ(nullptr, m.FindClip(masterId));
  EXPECT_EQ(0u, m.Registry().Tracks().count(RegistryId(1)));
  EXPECT_FALSE(m.RemoveTrack(RegistryId(1), TrackType::Keyframe));
  EXPECT_FALSE(m.RemoveTrackById(masterId));
  EXPECT_EQ(m.Registry().TrackCount(), 1u);
}

TEST(Clips, CreateNamesAndColoursFromOwnerTemplate) {
  AnimationManager m;
  AnimationTrack* curl = m.GetOrCreateTrack(RegistryId(1), TrackType::Curl);
  ON_UUID id;
  ASSERT_TRUE(m.CreateClip(id, 0, curl->GetTrackId()));
  const AnimationClip* clip = m.FindClip(id);
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(ON_wString(L"Keyframe Segment"), clip->name);
  EXPECT_EQ(ON_Color(255, 149, 0), clip->colour);
  // Without an owner there is no template to take a colour from, so the clip gets the default
  // colour. The name then depends on the kind: 7 falls back to the keyframe name, 2 gives the
  // audio one.
  ASSERT_TRUE(m.CreateClip(id, 7, ON_nil_uuid));
  EXPECT_EQ(ON_wString(L"Keyframe Segment"), m.FindClip(id)->name);
  EXPECT_EQ(ON_Color(), m.FindClip(id)->colour);
  ASSERT_TRUE(m.CreateClip(id, 2, ON_nil_uuid));
  EXPECT_EQ(ON_wString(L"Audio Segment"), m.FindClip(id)->name);
}

TEST(Clips, CreateGivesUpWhenIdsKeepRepeating) {
  AnimationManager m;
  CommandLineCapture capture;
  ON_UUID first;
  // A source that repeats one id lets the first clip succeed and makes each later attempt collide,
  // so the search for a free id has to end by itself.
  m.ClipSet().SetIdSource([] { return RegistryId(5); });
  ASSERT_TRUE(m.CreateClip(first, 0, ON_nil_uuid));
  // Starts as a valid id so that the nil value afterwards shows the failed call cleared it.
  ON_UUID second = RegistryId(1);
  EXPECT_FALSE(m.CreateClip(second, 0, ON_nil_uuid));
  EXPECT_EQ(ON_nil_uuid, second);
  EXPECT_NE(std::wstring::npos, capture.Take().find(L"[TMN] CreateClip: no free clip id"));
}

TEST(Clips, DeleteLastClipRemovesOnlyRotationClipTracks) {
  AnimationManager m;
  AnimationTrack* keys = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  const ON_UUID keysId = keys->GetTrackId();
  AnimationTrack* xz1 = m.GetOrCreateTrack(RegistryId(2), TrackType::XZ1Clip);
  xz1->AssignRotationClips({{0.0, 1.0}}, 90.0, true);
  const ON_UUID xz1Id = xz1->GetTrackId();
  ON_UUID c1, c2;
  ASSERT_TRUE(m.CreateClip(c1, 0, keysId));
  ASSERT_TRUE(m.CreateClip(c2, 1, xz1Id));
  // This clip goes by the track's own id. It has to be deleted along with c1 before the keyframe
  // track is really without clips.
  ASSERT_NE(nullptr, m.FindClip(keysId));  // the keyframe track's default clip
  EXPECT_TRUE(m.DeleteClip(keysId));
  EXPECT_TRUE(m.DeleteClip(c1));
  EXPECT_NE(nullptr, m.GetTrackById(keysId));
  // The last clip of a rotation clip track takes the track with it, unlike the keyframe track
  // above, which outlives its clips.
  EXPECT_TRUE(m.DeleteClip(c2));
  EXPECT_EQ(nullptr, m.GetTrackById(xz1Id));
  EXPECT_FALSE(m.DeleteClip(c2));
}

TEST(Clips, DefaultClipsOncePerFillingAndMembersKeptUnique) {
  AnimationManager m;
  AnimationTrack* t = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  // Looking a clip up by the track's id finds the default clip made for it, whose one member is
  // the object the track belongs to.
  const AnimationClip* clip = m.FindClip(t->GetTrackId());
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(t->GetTrackId(), clip->ownerTrackId);
  EXPECT_EQ(ON_wString(L"Keyframe Track"), clip->name);
  EXPECT_EQ(std::vector<ON_UUID>{RegistryId(1)}, clip->members);
  // Adding a member that is already there succeeds but stores no duplicate, so the size stays 1. A
  // nil id is refused.
  EXPECT_TRUE(m.AddClipMember(t->GetTrackId(), RegistryId(1)));
  EXPECT_EQ(1u, m.FindClip(t->GetTrackId())->members.size());
  EXPECT_FALSE(m.AddClipMember(t->GetTrackId(), ON_nil_uuid));
  AnimationTrack* later = m.GetOrCreateTrack(RegistryId(2), TrackType::Keyframe);
  EXPECT_EQ(nullptr, m.FindClip(later->GetTrackId()));  // made once per filling
  EXPECT_TRUE(m.RemoveClipMember(t->GetTrackId(), RegistryId(1)));
  // Removal, unlike adding, reports false when the member is no longer there.
  EXPECT_FALSE(m.RemoveClipMember(t->GetTrackId(), RegistryId(1)));
}
