// The pose form (position and rotation keys on the same times, no scale keys)
// against the general keyframe evaluation: a track with an added unit scale
// channel has the same transforms but is evaluated the general way, so every
// difference is a fault of the pose form or of its invalidation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "track_test_support.h"

namespace {

constexpr double kTolerance = 1e-12;

AnimationKeyframe Pos(double t, ON_3dPoint v, int interpolation) {
  AnimationKeyframe k(t, KeyframeType::Position, v);
  k.SetInterpolation(interpolation);
  return k;
}

AnimationKeyframe Rot(double t, double angle, ON_3dVector axis, int interpolation) {
  AnimationKeyframe k(t, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
  k.SetRotation(ON_Quaternion::Rotation(angle, axis));
  k.SetInterpolation(interpolation);
  return k;
}

AnimationKeyframe UnitScale(double t) {
  AnimationKeyframe k(t, KeyframeType::Scale, ON_3dPoint(0, 0, 0));
  k.SetScale(ON_3dVector(1, 1, 1));
  return k;
}

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance * std::fmax(1.0, std::fabs(b)); }

// Compares both tracks over the keyed span and a little beyond: key times,
// 1e-9 s and 1e-6 s either side, and 97 steps per second in between.
void ExpectSameTransforms(const TrackContext& context, const AnimationTrack& posed, const AnimationTrack& general, const ON_3dPoint& pivot,
                          const std::string& what) {
  std::vector<double> times;
  for (const AnimationKeyframe& k : general.Keyframes())
    for (double d : {-1e-6, -1e-9, 0.0, 1e-9, 1e-6}) times.push_back(k.time + d);
  const double first = general.Keyframes().front().time, last = general.Keyframes().back().time;
  for (double t = first - 0.3; t <= last + 0.3; t += 1.0 / 97.0) times.push_back(t);
  int mismatches = 0;
  for (double t : times) {
    ON_Xform a, b;
    ON_3dVector ta, tb, sa, sb;
    ON_Quaternion ra, rb;
    const bool oka = posed.GetTransformAtTime(context, t, a, pivot, &ta, &ra, &sa);
    const bool okb = general.GetTransformAtTime(context, t, b, pivot, &tb, &rb, &sb);
    bool same = oka == okb;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) same = same && Near(a.m_xform[i][j], b.m_xform[i][j]);
    for (int i = 0; i < 3; ++i) same = same && Near(ta[i], tb[i]) && Near(sa[i], sb[i]);
    same = same && Near(ra.a, rb.a) && Near(ra.b, rb.b) && Near(ra.c, rb.c) && Near(ra.d, rb.d);
    if (!same && ++mismatches <= 5) ADD_FAILURE() << what << ": differs at t=" << t;
  }
}

struct PoseCase {
  const char* what;
  bool tiltedFrame;
  int positionInterpolation, rotationInterpolation;
  bool repeatedRotation;  // two equal rotations in a row: no usable arc between them
};

std::vector<AnimationKeyframe> CaseKeys(const PoseCase& c) {
  const double times[] = {0.0, 0.4, 1.0, 1.1, 2.0};
  const ON_3dPoint positions[] = {{0, 0, 0}, {2, -1, 3}, {2, 4, 1}, {-3, 0.5, 2}, {1, 1, 1}};
  const double angles[] = {0.1, 1.3, 3.0, 3.0, -2.2};
  const ON_3dVector axes[] = {{0, 0, 1}, {1, 2, 0}, {0.3, 0.1, 1}, {0.3, 0.1, 1}, {1, 0, 0}};
  std::vector<AnimationKeyframe> keys;
  for (int i = 0; i < 5; ++i) {
    // Without repeated rotations the fourth key turns a little further than the third.
    const double angle = (i == 3 && !c.repeatedRotation) ? 3.05 : angles[i];
    keys.push_back(Pos(times[i], positions[i], c.positionInterpolation));
    keys.push_back(Rot(times[i], angle, axes[i], c.rotationInterpolation));
  }
  return keys;
}

void Configure(AnimationTrack& track, const PoseCase& c) {
  track.SetPivot(ON_3dPoint(0.5, -1, 2));
  if (c.tiltedFrame) track.SetFramePlane(ON_Plane(ON_3dPoint(1, -2, 0.5), ON_3dVector(1, 1, 0), ON_3dVector(-1, 1, 1)));
}

TEST(PoseForm, AnswersAsTheGeneralEvaluation) {
  const PoseCase cases[] = {
      {"world frame, linear", false, InterpolationType::Linear, InterpolationType::Linear, false},
      {"tilted frame, linear", true, InterpolationType::Linear, InterpolationType::Linear, false},
      {"tilted frame, bezier position, step rotation", true, InterpolationType::Bezier, InterpolationType::Step, false},
      {"world frame, step position, bezier rotation", false, InterpolationType::Step, InterpolationType::Bezier, false},
      {"tilted frame, repeated rotation", true, InterpolationType::Linear, InterpolationType::Linear, true},
      {"world frame, bezier, repeated rotation", false, InterpolationType::Bezier, InterpolationType::Bezier, true},
  };
  for (const PoseCase& c : cases) {
    AnimationTrack posed(TestObjectId(), 1), general(TestObjectId(), 1);
    Configure(posed, c);
    Configure(general, c);
    std::vector<AnimationKeyframe> keys = CaseKeys(c);
    posed.SetKeyframes(keys);
    keys.push_back(UnitScale(0.0));
    keys.push_back(UnitScale(2.0));
    general.SetKeyframes(keys);
    ExpectSameTransforms(TrackContext(), posed, general, ON_3dPoint(3, 1, -2), c.what);
    ExpectSameTransforms(TrackContext(), posed, general, posed.GetPivotPoint(), c.what);
  }
}

// The form is rebuilt when keys or frame change after an evaluation.
TEST(PoseForm, FollowsKeyAndFrameEdits) {
  ManagerScope manager(30.0, 10.0);
  const PoseCase c{"edited", false, InterpolationType::Linear, InterpolationType::Linear, false};
  AnimationTrack posed(TestObjectId(), 1), general(TestObjectId(), 1);
  const auto ownedPosed = manager.Own(posed);
  const auto ownedGeneral = manager.Own(general);
  std::vector<AnimationKeyframe> keys = CaseKeys(c);
  posed.SetKeyframes(keys);
  ON_Xform x;
  ASSERT_TRUE(posed.GetTransformAtTime(manager.Context(), 0.7, x, ON_3dPoint(0, 0, 0)));

  // A moved key, a new pair of keys and a new frame, each after an evaluation.
  posed.AddKeyframe(Pos(1.0, ON_3dPoint(9, 9, 9), InterpolationType::Linear));
  ASSERT_TRUE(posed.GetTransformAtTime(manager.Context(), 0.7, x, ON_3dPoint(0, 0, 0)));
  posed.AddKeyframe(Pos(1.5, ON_3dPoint(-4, 0, 2), InterpolationType::Linear));
  posed.AddKeyframe(Rot(1.5, 0.7, ON_3dVector(0, 1, 0), InterpolationType::Linear));
  ASSERT_TRUE(posed.GetTransformAtTime(manager.Context(), 1.3, x, ON_3dPoint(0, 0, 0)));
  posed.SetFramePlane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 1)));

  std::vector<AnimationKeyframe> edited = posed.Keyframes();
  edited.push_back(UnitScale(0.0));
  edited.push_back(UnitScale(2.0));
  general.SetKeyframes(edited);
  general.SetFramePlane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 1)));
  ExpectSameTransforms(manager.Context(), posed, general, ON_3dPoint(1, 2, 3), "after edits");

  // Keys on different times leave the pose form: a lone rotation key at 1.2 s.
  posed.AddKeyframe(Rot(1.2, 2.0, ON_3dVector(1, 1, 1), InterpolationType::Linear));
  edited = posed.Keyframes();
  edited.push_back(UnitScale(0.0));
  edited.push_back(UnitScale(2.0));
  general.SetKeyframes(edited);
  ExpectSameTransforms(manager.Context(), posed, general, ON_3dPoint(1, 2, 3), "after a lone rotation key");
}

}  // namespace
