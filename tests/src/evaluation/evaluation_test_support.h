#pragma once
// The evaluated document of the evaluation tests at 30 frames a second over
// 4 s, with boxes, quaternion-key tracks and a clock step.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/XYZFrame.h"
#include "evaluation/EvaluationPass.h"
#include "support/evaluated_document_fixture.h"
#include "support/geometry_near.h"
#include "win_clock.h"

// How near a placed point or box must be to where a test computes it.
constexpr double kPlaceTolerance = 1e-9;

class EvaluationTest : public EvaluatedDocumentTest {
 protected:
  void SetUp() override {
    EvaluatedDocumentTest::SetUp();
    manager->SetFrameRate(30.0);
    manager->SetEndTime(4.0);
  }
  void TearDown() override {
    EvaluatedDocumentTest::TearDown();
    RhinoApp().CaptureCommandWindowPrint(false);
  }

  ON_BoundingBox Box(const ON_UUID& id) { return doc->LookupObject(id)->BoundingBox(); }
  ON_3dPoint Centre(const ON_UUID& id) { return Box(id).Center(); }

  // Keys (time, offset of the pivot, turn about Z in radians) about the box's centre.
  AnimationTrack* Animate(const ON_UUID& id, const std::vector<std::tuple<double, ON_3dVector, double>>& keys) {
    AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
    const ON_3dPoint pivot = Centre(id);
    track->SetPivot(pivot);
    std::vector<QuaternionKeyframe> list;
    for (const auto& [t, offset, angle] : keys) {
      QuaternionKeyframe k;
      k.time = t;
      k.position = pivot + offset;
      k.rotation = ON_Quaternion::Rotation(angle, ON_3dVector(0, 0, 1));
      list.push_back(k);
    }
    track->SetQuaternionKeys(list);
    return track;
  }

  // A base point and frame at p with the world's axes.
  static XYZFrame WorldFrameAt(const ON_3dPoint& p) {
    XYZFrame f;
    f.hasPoint = true;
    f.point = p;
    f.hasFrame = true;
    f.frame = ON_Plane(p, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    return f;
  }

  // Moves the host clock without running timers, then steps the playback clock.
  void TickAfter(std::int64_t ms) {
    vorlane::win::HostClock::Skip(ms);
    manager->Tick();
  }
};
