// A quaternion track evaluated about another pivot than its own keeps the
// sample's offset from the track's effective pivot. The lookup reads that
// pivot from a derived copy, so every setter of the pivot fields must refresh
// it: the steps below change the pivot one way after another on one track and
// check the lookup against GetEffectivePivot after each (a stale copy shows
// as a translation off by the pivot's move).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "track_test_support.h"
#include "animation/AnimPool.h"

namespace {

XYZFrame FrameAt(const ON_3dPoint& point) {
  XYZFrame f;
  f.hasPoint = true;
  f.point = point;
  return f;
}

struct PivotStep {
  const char* what;
  std::function<void(AnimationTrack&)> apply;
};

TEST(QuaternionPivot, EveryPivotSetterMovesTheLookup) {
  ManagerScope manager;
  CommandLineCapture capture;
  AnimationTrack track(TestObjectId(), 3);
  const auto owned = manager.Own(track);
  track.SetKind(TrackType::QuaternionKey);
  for (int i = 0; i <= 30; ++i) {
    QuaternionKeyframe k;
    k.time = i / 10.0;
    k.position = ON_3dPoint(i, std::sin(0.3 * i), 2.0);
    k.rotation = ON_Quaternion::Rotation(0.1 * i, ON_3dVector(0.2, 0.5, 1.0));
    ASSERT_TRUE(track.AddQuaternionKey(k));
  }
  ON_Plane shifted = ON_Plane::World_xy;
  shifted.origin = ON_3dPoint(5, 0, 0);
  const std::vector<PivotStep> steps = {
      {"no pivot set", [](AnimationTrack&) {}},
      {"frame plane", [&](AnimationTrack& t) { t.SetFramePlane(shifted); }},
      {"pivot", [](AnimationTrack& t) { t.SetPivot(ON_3dPoint(1, 2, 3)); }},
      {"pivot not valid", [](AnimationTrack& t) { t.SetPivot(ON_3dPoint::UnsetPoint); }},
      {"pivot cleared", [](AnimationTrack& t) { t.ClearPivot(); }},
      {"current frame", [](AnimationTrack& t) { t.SetCurrentXYZFrame(FrameAt(ON_3dPoint(7, 7, 0))); }},
      {"bound frame", [](AnimationTrack& t) { t.BindXYZFrame(FrameAt(ON_3dPoint(2, -3, 1))); }},
      {"override", [](AnimationTrack& t) { t.SetPivotOverride(ON_3dPoint(-4, 1, 2)); }},
      {"pivot under the override", [](AnimationTrack& t) { t.SetPivot(ON_3dPoint(9, 9, 9)); }},
  };
  const ON_3dPoint about(10, -20, 30);
  for (const PivotStep& step : steps) {
    step.apply(track);
    // Baked again: the inline lookup reads only a clean pool.
    ASSERT_TRUE(track.BakePool(manager.Context(), AnimPoolConfig::Uniform30())) << step.what;
    const ON_3dPoint effective = track.GetEffectivePivot();
    for (double t : {0.45, 1.2345, 2.9}) {
      QuaternionKeyframe sample;
      ASSERT_TRUE(track.GetQuaternionSampleAtTime(manager.Context(), t, sample)) << step.what;
      const ON_3dVector expected = effective.IsValid() ? sample.position - effective : sample.position - about;
      ON_Xform x;
      ON_3dVector translation;
      ASSERT_TRUE(track.GetTransformAtTime(manager.Context(), t, x, about, &translation)) << step.what;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(translation[i], expected[i], 1e-9) << step.what << " t=" << t;
        // The pivot's image is where the sample puts it.
        EXPECT_NEAR(x.m_xform[i][0] * about.x + x.m_xform[i][1] * about.y + x.m_xform[i][2] * about.z + x.m_xform[i][3], about[i] + expected[i],
                    1e-9)
            << step.what << " t=" << t;
      }
    }
  }
}

}  // namespace
