#pragma once
// A live document and a manager evaluated by the evaluation engine, for the
// export command's phases: boxes with attributes, keyed tracks and the
// scene's state to compare before and after an export.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationKeyframe.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKinds.h"
#include "evaluation/EvaluationPass.h"
#include "support/evaluated_document_fixture.h"
#include "support/geometry_near.h"

class ExportSceneTest : public EvaluatedDocumentTest {
 protected:
  void SetUp() override {
    EvaluatedDocumentTest::SetUp();
    manager->SetFrameRate(30.0);
    manager->SetEndTime(1.0);
  }

  // A unit box (a mesh, cheap to mesh again) at `corner`, with user strings.
  ON_UUID AddBox(const ON_3dPoint& corner, const wchar_t* name = L"",
                 std::vector<std::pair<const wchar_t*, const wchar_t*>> strings = {}) {
    ON_3dmObjectAttributes attributes;
    attributes.m_name = name;
    for (const auto& [key, value] : strings) attributes.SetUserString(key, value);
    return DocumentTest::AddBox(corner, &attributes);
  }
  const CRhinoObject* Object(const ON_UUID& id) const { return doc->LookupObject(id); }

  // A Position-keyed track of `kind` moving the object by `offset` over [0, 1] s.
  AnimationTrack* Key(const ON_UUID& id, int kind, const ON_3dVector& offset = ON_3dVector(2, 0, 0)) {
    AnimationTrack* track = manager->GetOrCreateTrack(id, kind);
    track->SetPivot(doc->LookupObject(id)->BoundingBox().Center());
    track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
    track->AddKeyframe(AnimationKeyframe(1.0, KeyframeType::Position, ON_3dPoint(offset)));
    return track;
  }

  // Every live object's id and box, in document order: what "the scene is
  // unchanged" compares.
  std::vector<std::pair<ON_UUID, ON_BoundingBox>> SceneState() const {
    std::vector<std::pair<ON_UUID, ON_BoundingBox>> state;
    for (const CRhinoObject* object : doc->Objects()) state.emplace_back(object->Id(), object->BoundingBox());
    return state;
  }
  static void ExpectSameScene(const std::vector<std::pair<ON_UUID, ON_BoundingBox>>& a,
                              const std::vector<std::pair<ON_UUID, ON_BoundingBox>>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(ON_UuidCompare(a[i].first, b[i].first), 0) << i;
      EXPECT_TRUE(PointWithin(a[i].second.m_min, b[i].second.m_min, 1e-9)) << i;
      EXPECT_TRUE(PointWithin(a[i].second.m_max, b[i].second.m_max, 1e-9)) << i;
    }
  }
  std::wstring Printed() { return RhinoApp().TakeCommandLineHistory(); }
};
