// The manager's side of the exploded-view and move previews: the mode and
// its generation, the driver rule and staleness of cached poses, and the
// offsets that grow the view's box.
#include <gtest/gtest.h>

#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "track_test_support.h"

namespace {

const ON_UUID kController = ON_UuidFromString(L"00000000-0000-0000-0000-0000000000c1");
const ON_UUID kMember = ON_UuidFromString(L"00000000-0000-0000-0000-0000000000a1");

AnimationTrack* KeyedTrack(AnimationManager& m, const ON_UUID& id, int kind, double x) {
  AnimationTrack* t = m.GetOrCreateTrack(id, kind);
  t->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(x, 0, 0)));
  return t;
}

AppliedPose Pose(const ON_UUID& driver, double x, double time) {
  AppliedPose pose;
  pose.driverId = driver;
  pose.transform = ON_Xform::TranslationTransformation(ON_3dVector(x, 0, 0));
  pose.time = time;
  return pose;
}

}  // namespace

TEST(PreviewCache, ModeChangesBumpTheGenerationAndDropThePoses) {
  AnimationManager m;
  m.Pass().BZ1PreviewPoses()[kController] = Pose(kController, 1, 0);
  const std::uint64_t g0 = m.GetBZ1PreviewGeneration();
  m.SetBZ1PreviewMode(0);  // the same mode: nothing changes
  EXPECT_EQ(m.GetBZ1PreviewGeneration(), g0);
  EXPECT_EQ(m.Pass().BZ1PreviewPoses().size(), 1u);
  m.SetBZ1PreviewMode(2);
  EXPECT_EQ(m.GetBZ1PreviewGeneration(), g0 + 1);
  EXPECT_TRUE(m.Pass().BZ1PreviewPoses().empty());
  m.Pass().BZ1PreviewPoses()[kController] = Pose(kController, 1, 0);
  m.InvalidateBZ1PreviewCache();  // keeps the poses
  EXPECT_EQ(m.GetBZ1PreviewGeneration(), g0 + 2);
  EXPECT_EQ(m.Pass().BZ1PreviewPoses().size(), 1u);
  m.Pass().Clear();  // the reset to rest
  EXPECT_EQ(m.GetBZ1PreviewGeneration(), g0 + 3);
  EXPECT_TRUE(m.Pass().BZ1PreviewPoses().empty());
}

TEST(PreviewCache, DriverRuleAndStaleness) {
  AnimationManager m;
  m.SetFrameRate(30);
  AnimationTrack* controller = KeyedTrack(m, kController, TrackType::BZ1Position, 3);
  m.Pass().BZ1PreviewPoses()[kController] = Pose(kController, 3, 0.0);
  m.Pass().BZ1PreviewPoses()[kMember] = Pose(kController, 3, -1.0);  // never stale
  ON_Xform x;
  EXPECT_TRUE(m.GetBZ1PreviewTransform(kController, x));
  EXPECT_EQ(x.m_xform[0][3], 3.0);
  EXPECT_FALSE(m.GetBZ1PreviewTransform(kMember, x)) << "the controller does not drive its group";
  controller->SetDrivesTopGroup(true);
  EXPECT_TRUE(m.GetBZ1PreviewTransform(kMember, x));
  controller->SetEnabled(false);
  EXPECT_FALSE(m.GetBZ1PreviewTransform(kController, x));
  controller->SetEnabled(true);
  // Half a frame plus a little away: stale; the member's unset time never is.
  m.SetEndTime(4.0);
  m.Seek(0.5 / 30 + 1e-4);
  EXPECT_FALSE(m.GetBZ1PreviewTransform(kController, x));
  EXPECT_TRUE(m.GetBZ1PreviewTransform(kMember, x));
  // The YD1 cache follows the YD1 track, not the BZ1 one.
  m.Pass().YD1PreviewPoses()[kController] = Pose(kController, 2, -1.0);
  EXPECT_FALSE(m.GetYD1PreviewTransform(kController, x));
  KeyedTrack(m, kController, TrackType::YD1Position, 2);  // a key edit drops the object's cached poses
  EXPECT_FALSE(m.GetYD1PreviewTransform(kController, x));
  m.Pass().YD1PreviewPoses()[kController] = Pose(kController, 2, -1.0);
  EXPECT_TRUE(m.GetYD1PreviewTransform(kController, x));
}

TEST(PreviewCache, DeltasListFreshPosesAndEvaluatedTracksOutsideDocumentMode) {
  AnimationManager m;
  m.SetFrameRate(30);
  KeyedTrack(m, kController, TrackType::BZ1Position, 4);
  KeyedTrack(m, kMember, TrackType::BZ1Position, 0);  // a zero offset adds nothing
  m.Pass().BZ1PreviewPoses()[kController] = Pose(kController, 7, 0.0);
  std::vector<std::pair<ON_UUID, ON_3dVector>> deltas;
  m.ComputeBZ1PreviewDeltas(deltas);
  EXPECT_TRUE(deltas.empty()) << "Document mode";
  m.SetBZ1PreviewMode(1);
  m.Pass().BZ1PreviewPoses()[kController] = Pose(kController, 7, 0.0);
  m.ComputeBZ1PreviewDeltas(deltas);
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].second.x, 7.0);  // the fresh pose's own offset
  m.Pass().BZ1PreviewPoses().clear();
  m.ComputeBZ1PreviewDeltas(deltas);
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].second.x, 4.0);  // evaluated from the track
}
