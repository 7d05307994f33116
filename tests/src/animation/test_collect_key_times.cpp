// The manager's key times across tracks: sorted, each time once, times
// within 1e-8 s of the last kept one merged into it, whatever the number of
// tracks, their kinds and the order their keys come in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"

namespace {

ON_UUID Id(int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = static_cast<unsigned int>(n);
  return id;
}

AnimationKeyframe TimesKey(double t, int type = KeyframeType::Position) {
  return AnimationKeyframe(t, type, ON_3dPoint(t, 0, 0));
}

TEST(CollectKeyTimes, TracksOfEveryKeyedKindMergeIntoOneSortedList) {
  AnimationManager m;
  m.SetFrameRate(1e9);  // a grid fine enough to keep the times apart
  m.GetOrCreateTrack(Id(1), TrackType::Keyframe)->SetKeyframes({TimesKey(0.0), TimesKey(1.0), TimesKey(2.0)});
  // Repeats of another track's times, a time within 1e-8 of one, a rotation key (never counted).
  m.GetOrCreateTrack(Id(2), TrackType::BZ1Position)
      ->SetKeyframes({TimesKey(0.5e-8), TimesKey(1.0), TimesKey(3.0, KeyframeType::Rotation), TimesKey(4.0)});
  m.GetOrCreateTrack(Id(3), TrackType::YD1Position)->SetKeyframes({TimesKey(2.0), TimesKey(2.5)});
  AnimationTrack* q = m.GetOrCreateTrack(Id(4), TrackType::QuaternionKey);
  QuaternionKeyframe q1, q2;
  q1.time = 1.5;
  q2.time = 4.0;
  q->SetQuaternionKeys({q1, q2});
  // A kind whose keys are not key times of the animation.
  m.GetOrCreateTrack(Id(5), TrackType::GravitySim)->SetKeyframes({TimesKey(7.0)});
  EXPECT_EQ(m.CollectKeyTimes(), (std::vector<double>{0.0, 1.0, 1.5, 2.0, 2.5, 4.0}));
}

TEST(CollectKeyTimes, ManyTracksOnTheSameFramesGiveEachFrameOnce) {
  AnimationManager m;
  std::vector<double> expected;
  for (int k = 0; k < 50; ++k) expected.push_back(k / 30.0);
  for (int i = 1; i <= 37; ++i) {  // an odd count: one run waits a round in the pairwise merge
    std::vector<AnimationKeyframe> keys;
    for (int k = i % 3; k < 50; k += 1 + i % 2) keys.push_back(TimesKey(k / 30.0));
    m.GetOrCreateTrack(Id(i), TrackType::Keyframe)->SetKeyframes(keys);
  }
  EXPECT_EQ(m.CollectKeyTimes(), expected);
  EXPECT_TRUE(AnimationManager().CollectKeyTimes().empty());
}

}  // namespace
