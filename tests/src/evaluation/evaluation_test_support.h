#pragma once
// A document, a manager with the evaluation engine installed, boxes with
// quaternion-key tracks, and the pose helpers the evaluation tests share.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "evaluation/EvaluationPass.h"
#include "on_brep.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "win_clock.h"

// An active document with a quiet command line, and a manager that plays
// back through the evaluation engine.
class EvaluatedDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().TakeCommandLineHistory();
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    manager = std::make_unique<AnimationManager>();
    manager->SetPlaybackEvaluator(&engine);
  }
  void TearDown() override {
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
    RhinoApp().SetCommandLineSink(nullptr);
  }

  EvaluationEngine engine;
  std::unique_ptr<CRhinoDoc> doc;
  std::unique_ptr<AnimationManager> manager;
};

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

  // A unit box whose minimum corner is at corner.
  ON_UUID AddBox(const ON_3dPoint& corner) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(corner, corner + ON_3dVector(1, 1, 1))));
    return doc->AddBrepObject(*brep)->Id();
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

  // Moves the host clock without running timers, then steps the playback clock.
  void TickAfter(std::int64_t ms) {
    vorlane::win::HostClock::Skip(ms);
    manager->Tick();
  }

  static void ExpectNear(const ON_3dPoint& a, const ON_3dPoint& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
  static void ExpectSameBox(const ON_BoundingBox& a, const ON_BoundingBox& b, double tol = 1e-9) {
    ExpectNear(a.m_min, b.m_min, tol);
    ExpectNear(a.m_max, b.m_max, tol);
  }

};
