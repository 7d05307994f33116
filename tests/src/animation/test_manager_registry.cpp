// The manager's construction, counters, channel values, track registry,
// primary track, links and clips.
#include <gtest/gtest.h>

#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rh_doc.h"
#include "track_test_support.h"

namespace {

ON_UUID RegistryId(int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = static_cast<unsigned int>(n);
  return id;
}

AnimationKeyframe PositionKey(double t) { return AnimationKeyframe(t, KeyframeType::Position, ON_3dPoint(t, 0, 0)); }

}  // namespace

TEST(AnimationManagerModel, FreshManagerDefaults) {
  AnimationManager m;
  EXPECT_EQ(GetTrackAnimationManager(), &m);
  EXPECT_EQ(4.0, m.GetEndTime());
  EXPECT_EQ(30.0, m.GetFrameRate());
  EXPECT_EQ(0.0, m.GetCurrentTime());
  EXPECT_FALSE(m.IsPlaying());
  EXPECT_FALSE(m.GetLooping());
  EXPECT_FALSE(m.IsVerbose());
  EXPECT_TRUE(m.GetBakeScopeFlag());
  EXPECT_STREQ(L"OFF", PlaybackDisplayQualityName(m.GetPlaybackDisplayQuality()));
  EXPECT_EQ(0, m.GetBZ1PreviewMode());
  EXPECT_FALSE(m.IsProxyCacheEnabled());
  EXPECT_FALSE(m.IsProxyCacheActive());
  EXPECT_EQ(10u, m.TrackTemplates().size());
}

TEST(AnimationManagerModel, CountersNeverGoBelowZero) {
  AnimationManager m;
  m.EndInternalTransform();
  m.EndInternalTransform();
  EXPECT_FALSE(m.IsInternalTransformActive());
  EXPECT_EQ(1, m.BeginInternalTransform());
  m.EndManualMorphEvaluation();
  EXPECT_EQ(1, m.BeginManualMorphEvaluation());
  {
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
  EXPECT_TRUE(m.WriteChannelValues(&doc, RegistryId(7), {}));
  values[RegistryId(1)] = 0.5;
  EXPECT_TRUE(m.WriteChannelValues(&doc, RegistryId(7), values));
  EXPECT_EQ(5, calls);  // the empty write forgot the object
  EXPECT_FALSE(m.WriteChannelValues(nullptr, RegistryId(7), values));
}

TEST(AnimationManagerModel, ChannelReadWithoutCallbackEmptiesOutput) {
  AnimationManager m;
  AnimationManager::ChannelMap values{{RegistryId(1), 2.0}};
  EXPECT_FALSE(m.ReadChannelValues(nullptr, values));
  EXPECT_TRUE(values.empty());
}

TEST(AnimationManagerModel, DestroyingLeavesNoManagerForDyingTracks) {
  auto m = std::make_unique<AnimationManager>();
  m->GetOrCreateTrack(RegistryId(1), TrackType::Keyframe)->AddKeyframe(PositionKey(0.5));
  m.reset();
  EXPECT_EQ(nullptr, GetTrackAnimationManager());
}

TEST(TrackRegistry, CreateUsesTemplateOrFallback) {
  AnimationManager m;
  AnimationTrack* curl = m.GetOrCreateTrack(RegistryId(1), TrackType::Curl);
  EXPECT_EQ(3, curl->GetCategory());
  AnimationTrack* xz1 = m.GetOrCreateTrack(RegistryId(1), TrackType::XZ1Clip);
  EXPECT_EQ(1, xz1->GetCategory());
  EXPECT_TRUE(xz1->ClipsEnabled());
  AnimationTrack* odd = m.GetOrCreateTrack(RegistryId(1), 42);
  EXPECT_EQ(3, odd->GetCategory());
  EXPECT_FALSE(odd->ClipsEnabled());
  EXPECT_EQ(odd, m.GetTrackById(odd->GetTrackId()));
  EXPECT_EQ(nullptr, m.GetOrCreateTrack(ON_nil_uuid, 1));
  AnimationTrack* history = m.GetOrCreateTrack(RegistryId(2), TrackType::HistoryTransform);
  history->SetHistoryDriven(false);
  EXPECT_EQ(history, m.GetOrCreateTrack(RegistryId(2), TrackType::HistoryTransform));
  EXPECT_TRUE(history->IsHistoryDriven());
}

TEST(TrackRegistry, PrimaryTrackFollowsEnabledFlags) {
  AnimationManager m;
  AnimationTrack* keys = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  AnimationTrack* quat = m.GetOrCreateTrack(RegistryId(1), TrackType::QuaternionKey);
  EXPECT_EQ(quat, m.GetPrimaryTrack(RegistryId(1)));
  quat->SetEnabled(false);
  EXPECT_EQ(keys, m.GetPrimaryTrack(RegistryId(1)));
  keys->SetEnabled(false);
  EXPECT_EQ(quat, m.GetPrimaryTrack(RegistryId(1)));
  EXPECT_TRUE(m.PrimaryTrackKindIs(RegistryId(1), TrackType::QuaternionKey));
}

TEST(TrackRegistry, RotationClipOnlyTrackIsUnlistedAndLastChoice) {
  AnimationManager m;
  AnimationTrack* xz1 = m.GetOrCreateTrack(RegistryId(1), TrackType::XZ1Clip);
  xz1->AssignRotationClips({{0.0, 1.0}}, 360.0, true);
  ASSERT_TRUE(xz1->UsesRotationClipsOnly());
  EXPECT_TRUE(m.GetTrackList().empty());
  EXPECT_EQ(xz1, m.GetPrimaryTrack(RegistryId(1)));
  AnimationTrack* bz1 = m.GetOrCreateTrack(RegistryId(1), TrackType::BZ1Position);  // priority 40 < 50
  EXPECT_EQ(bz1, m.GetPrimaryTrack(RegistryId(1)));
  EXPECT_EQ(1, m.CountLinkedTracks(xz1->GetTrackId()));
}

TEST(TrackRegistry, ListOrdersByPriorityThenObjectThenTrackBytes) {
  AnimationManager m;
  AnimationTrack* a = m.GetOrCreateTrack(RegistryId(2), TrackType::Keyframe);
  AnimationTrack* b = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  AnimationTrack* q = m.GetOrCreateTrack(RegistryId(3), TrackType::QuaternionKey);
  const auto list = m.GetTrackList();
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(q, list[0].track);
  EXPECT_EQ(b, list[1].track);
  EXPECT_EQ(a, list[2].track);
}

TEST(TrackRegistry, CollectKeyTimesMergesCloseTimesAndSkipsRotations) {
  AnimationManager m;
  m.SetFrameRate(1e9);  // a grid fine enough to keep the times apart
  AnimationTrack* t = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  std::vector<AnimationKeyframe> keys = {PositionKey(0.0), PositionKey(0.5e-8), PositionKey(2e-8),
                                         AnimationKeyframe(3.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0))};
  t->SetKeyframes(keys);
  const std::vector<double> times = m.CollectKeyTimes();
  ASSERT_EQ(2u, times.size());
  EXPECT_EQ(0.0, times[0]);
  EXPECT_EQ(2e-8, times[1]);
}

TEST(TrackRegistry, RemoveTrackDropsIndexClipsFollowersAndEmptyObject) {
  AnimationManager m;
  AnimationTrack* master = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  AnimationTrack* follower = m.GetOrCreateTrack(RegistryId(2), TrackType::Keyframe);
  const ON_UUID masterId = master->GetTrackId();
  ASSERT_TRUE(m.LinkTracks(masterId, {follower->GetTrackId()}));
  ON_UUID clipId;
  ASSERT_TRUE(m.CreateClip(clipId, 0, masterId));
  EXPECT_TRUE(m.RemoveTrack(RegistryId(1), TrackType::Keyframe));
  EXPECT_FALSE(follower->IsLinked());
  EXPECT_EQ(nullptr, m.GetTrackById(masterId));
  EXPECT_EQ(nullptr, m.FindClip(clipId));
  EXPECT_EQ(nullptr, m.FindClip(masterId));
  EXPECT_EQ(0u, m.Tracks().count(RegistryId(1)));
  EXPECT_FALSE(m.RemoveTrack(RegistryId(1), TrackType::Keyframe));
  EXPECT_FALSE(m.RemoveTrackById(masterId));
  EXPECT_EQ(m.TrackCount(), 1u);
}

TEST(TrackRegistry, AddTrackReplacesSameKind) {
  AnimationManager m;
  const ON_UUID oldId = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe)->GetTrackId();
  auto* replacement = new AnimationTrack(RegistryId(9), 3);
  EXPECT_TRUE(m.AddTrack(RegistryId(1), replacement));
  EXPECT_EQ(RegistryId(1), replacement->GetObjectId());
  EXPECT_EQ(replacement, m.GetTrack(RegistryId(1), TrackType::Keyframe));
  EXPECT_EQ(nullptr, m.GetTrackById(oldId));
  EXPECT_EQ(1u, m.TrackCount());
  EXPECT_FALSE(m.AddTrack(RegistryId(1), nullptr));
}

TEST(TrackLinks, LinkRulesAndSpeedCurveCopies) {
  AnimationManager m;
  AnimationTrack* a = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  AnimationTrack* b = m.GetOrCreateTrack(RegistryId(2), TrackType::Keyframe);
  AnimationTrack* c = m.GetOrCreateTrack(RegistryId(3), TrackType::Keyframe);
  AnimationTrack* otherCategory = m.GetOrCreateTrack(RegistryId(4), TrackType::Keyframe);
  otherCategory->SetCategory(1);
  AnimationTrack* xz1 = m.GetOrCreateTrack(RegistryId(5), TrackType::XZ1Clip);
  SpeedCurveKey k0, k1;
  k1.t = 1.0;
  k1.value = 1.0;
  a->SetSpeedCurveKeys({k0, k1});
  a->SetSpeedCurveMode(2);
  EXPECT_FALSE(m.LinkTracks(xz1->GetTrackId(), {b->GetTrackId()}));
  EXPECT_TRUE(m.LinkTracks(a->GetTrackId(), {b->GetTrackId(), c->GetTrackId(), otherCategory->GetTrackId()}));
  EXPECT_FALSE(otherCategory->IsLinked());
  EXPECT_EQ(2, c->GetSpeedCurveMode());
  EXPECT_EQ(2u, b->SpeedCurveKeys().size());
  EXPECT_EQ(3, m.CountLinkedTracks(a->GetTrackId()));
  EXPECT_EQ((std::vector<ON_UUID>{b->GetTrackId(), c->GetTrackId()}).size(), m.GetLinkedTracks(a->GetTrackId()).size());
  EXPECT_FALSE(m.LinkTracks(b->GetTrackId(), {c->GetTrackId()}));  // a linked master
  // An unlinked master of others cannot become a follower.
  AnimationTrack* d = m.GetOrCreateTrack(RegistryId(6), TrackType::Keyframe);
  EXPECT_FALSE(m.LinkTracks(d->GetTrackId(), {a->GetTrackId()}));
  EXPECT_TRUE(m.LinkTracks(d->GetTrackId(), {b->GetTrackId()}));  // relinks to another master
  EXPECT_EQ(d->GetTrackId(), b->GetLinkMasterId());
}

TEST(TrackLinks, ResolveStaysFiniteOnCycles) {
  AnimationManager m;
  AnimationTrack* a = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  AnimationTrack* b = m.GetOrCreateTrack(RegistryId(2), TrackType::Keyframe);
  a->SetLinkMasterId(b->GetTrackId());
  b->SetLinkMasterId(a->GetTrackId());
  EXPECT_EQ(b->GetTrackId(), m.ResolveLinkMaster(a->GetTrackId()));
  b->SetLinkMasterId(b->GetTrackId());
  EXPECT_EQ(b->GetTrackId(), m.ResolveLinkMaster(b->GetTrackId()));
  EXPECT_EQ(ON_nil_uuid, m.ResolveLinkMaster(ON_nil_uuid));
  EXPECT_EQ(RegistryId(77), m.ResolveLinkMaster(RegistryId(77)));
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
  m.SetClipIdSource([] { return RegistryId(5); });
  ASSERT_TRUE(m.CreateClip(first, 0, ON_nil_uuid));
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
  ASSERT_NE(nullptr, m.FindClip(keysId));  // the keyframe track's default clip
  EXPECT_TRUE(m.DeleteClip(keysId));
  EXPECT_TRUE(m.DeleteClip(c1));
  EXPECT_NE(nullptr, m.GetTrackById(keysId));
  EXPECT_TRUE(m.DeleteClip(c2));
  EXPECT_EQ(nullptr, m.GetTrackById(xz1Id));
  EXPECT_FALSE(m.DeleteClip(c2));
}

TEST(Clips, DefaultClipsOncePerFillingAndMembersKeptUnique) {
  AnimationManager m;
  AnimationTrack* t = m.GetOrCreateTrack(RegistryId(1), TrackType::Keyframe);
  const AnimationClip* clip = m.FindClip(t->GetTrackId());
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(t->GetTrackId(), clip->ownerTrackId);
  EXPECT_EQ(ON_wString(L"Keyframe Track"), clip->name);
  EXPECT_EQ(std::vector<ON_UUID>{RegistryId(1)}, clip->members);
  EXPECT_TRUE(m.AddClipMember(t->GetTrackId(), RegistryId(1)));
  EXPECT_EQ(1u, m.FindClip(t->GetTrackId())->members.size());
  EXPECT_FALSE(m.AddClipMember(t->GetTrackId(), ON_nil_uuid));
  AnimationTrack* later = m.GetOrCreateTrack(RegistryId(2), TrackType::Keyframe);
  EXPECT_EQ(nullptr, m.FindClip(later->GetTrackId()));  // made once per filling
  EXPECT_TRUE(m.RemoveClipMember(t->GetTrackId(), RegistryId(1)));
  EXPECT_FALSE(m.RemoveClipMember(t->GetTrackId(), RegistryId(1)));
}
