// The base-point follow-up after user transforms (the XYZCopy idle step).
#include <gtest/gtest.h>

#include "animation/AnimationIdleSteps.h"
#include "animation/IdleQueues.h"
#include "animation/BasePointService.h"
#include "animation/ConstraintService.h"
#include "rh_doc.h"
#include "track_test_support.h"

namespace {

XYZFrame PointFrame(const ON_3dPoint& p) {
  XYZFrame f;
  f.hasPoint = true;
  f.point = p;
  f.frame.origin = p;
  f.frame.UpdateEquation();
  return f;
}

// Frames in attribute strings only (the base points' defaults), constraints
// on when asked, and a clean queue.
class XYZCopyTest : public ::testing::Test {
 protected:
  struct Switchable : ConstraintService {
    bool on = true;
    bool HasAnyConstraint(const CRhinoDoc&) override { return on; }
  };
  void SetUp() override {
    ClearIdleQueues();
    RhinoApp().SetActiveDoc(&doc);
    SetConstraints(true);
  }
  void TearDown() override {
    RhinoApp().SetActiveDoc(nullptr);
    ClearIdleQueues();
  }
  void SetConstraints(bool on) { constraints.on = on; }
  ON_UUID AddPoint(const ON_3dPoint& p, bool withFrame) {
    const ON_UUID id = doc.AddPointObject(p)->Id();
    if (withFrame) BasePoints().WriteFrame(doc, id, PointFrame(p));
    return id;
  }
  // The user's move as the watchers record it: the frame before, the move, the event made ready.
  void UserMove(std::uint32_t event, const ON_UUID& id, const ON_Xform& move) {
    XYZFrame before;
    const bool has = BasePoints().GetFrame(*doc.LookupObject(id), before);
    RecordXyzCopyTransform(event, id, move, false, has, before);
    ASSERT_TRUE(doc.TransformObject(CRhinoObjRef(id), move));
    MarkXyzCopyEventReady(event);
  }
  ON_3dPoint FramePoint(const ON_UUID& id) {
    XYZFrame f;
    return BasePoints().GetFrame(*doc.LookupObject(id), f) ? f.point : ON_3dPoint::UnsetPoint;
  }

  CommandLineCapture output;
  ManagerScope manager;
  CRhinoDoc doc;
  Switchable constraints;
  ScopedService<ConstraintService> registered{constraints};
};

// The group's members the same move carried share the frame; a member it
// did not carry keeps its own (a hand turn of one member is no move of the
// group's pivot).
TEST_F(XYZCopyTest, AStringFrameFollowsTheMoveToTheObjectAndTheMembersItCarried) {
  const ON_UUID a = AddPoint({1, 0, 0}, true), b = AddPoint({5, 5, 5}, false), c = AddPoint({9, 0, 0}, true);
  ASSERT_GE(doc.m_group_table.AddGroup(nullptr, {a, b, c}), 0);
  // a and b share the group's frame.
  BasePoints().WriteFrame(doc, b, PointFrame({1, 0, 0}));
  const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(0, 2, 0));
  UserMove(7, a, move);
  UserMove(7, b, move);
  XYZCopy();
  EXPECT_EQ(FramePoint(a), ON_3dPoint(1, 2, 0));
  EXPECT_EQ(FramePoint(b), ON_3dPoint(1, 2, 0));
  EXPECT_EQ(FramePoint(c), ON_3dPoint(9, 0, 0));
  std::lock_guard<std::mutex> lock(XyzCopyQueue().mutex);
  EXPECT_TRUE(XyzCopyQueue().records.empty());
}

// Without constraints a move still carries the object's own frame (a point
// keeps it in its strings alone), but neither its group's frames nor a frame
// for an object that stored none.
TEST_F(XYZCopyTest, WithoutConstraintsOnlyTheObjectsOwnFrameFollows) {
  SetConstraints(false);
  const ON_UUID a = AddPoint({1, 0, 0}, true), b = AddPoint({9, 9, 9}, true), c = AddPoint({2, 0, 0}, false);
  ASSERT_GE(doc.m_group_table.AddGroup(nullptr, {a, b}), 0);
  UserMove(3, a, ON_Xform::TranslationTransformation(ON_3dVector(4, 0, 0)));
  RecordXyzCopyTransform(4, c, ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 3)), false, true,
                         PointFrame({2, 0, 0}));
  MarkXyzCopyEventReady(4);
  XYZCopy();
  EXPECT_EQ(FramePoint(a), ON_3dPoint(5, 0, 0));
  EXPECT_EQ(FramePoint(b), ON_3dPoint(9, 9, 9));
  XYZFrame none;
  EXPECT_FALSE(BasePoints().GetFrame(*doc.LookupObject(c), none) && none.hasPoint);
  std::lock_guard<std::mutex> lock(XyzCopyQueue().mutex);
  EXPECT_TRUE(XyzCopyQueue().records.empty());
}

TEST_F(XYZCopyTest, AnObjectWithoutFrameGetsItsBeforeFrameMovedButNotItsGroup) {
  const ON_UUID a = AddPoint({1, 0, 0}, false), b = AddPoint({9, 9, 9}, true);
  ASSERT_GE(doc.m_group_table.AddGroup(nullptr, {a, b}), 0);
  const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 3));
  RecordXyzCopyTransform(11, a, move, false, true, PointFrame({1, 0, 0}));
  MarkXyzCopyEventReady(11);
  XYZCopy();
  EXPECT_EQ(FramePoint(a), ON_3dPoint(1, 0, 3));
  EXPECT_EQ(FramePoint(b), ON_3dPoint(9, 9, 9));
}

TEST_F(XYZCopyTest, TheLastTransformOfAnEventMovesTheFrameAndADrivenObjectIsDeferred) {
  const ON_UUID a = AddPoint({0, 0, 0}, true);
  AnimationTrack* t = manager->GetOrCreateTrack(a, TrackType::QuaternionKey);
  t->SetQuaternionKeys({QuaternionKeyframe()});
  const ON_Xform first = ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0));
  const ON_Xform last = ON_Xform::TranslationTransformation(ON_3dVector(0, 1, 0));
  RecordXyzCopyTransform(20, a, first, false, true, PointFrame({0, 0, 0}));
  RecordXyzCopyTransform(20, a, last, false, false, XYZFrame());
  MarkXyzCopyEventReady(20);
  XYZCopy();
  EXPECT_EQ(FramePoint(a), ON_3dPoint(0, 1, 0));
  const auto& deferred = manager->DeferredCopies().Records();
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred.begin()->second.inverse * ON_3dPoint(0, 1, 0), ON_3dPoint(0, 0, 0));
  EXPECT_TRUE(deferred.begin()->second.hasFrame);
}

TEST(XYZCopyRules, FramesEqualWithinTolerancesAndPickPrefersTheLastTransform) {
  XYZFrame a = PointFrame({0, 0, 0}), b = PointFrame({0, 0, 1e-4});
  EXPECT_TRUE(FramesEqual(1e-3, 1e-5, a, b));
  EXPECT_FALSE(FramesEqual(1e-5, 1e-5, a, b));
  b.hasFrame = true;
  EXPECT_FALSE(FramesEqual(1e-3, 1e-5, a, b));
  a.hasFrame = true;
  EXPECT_TRUE(FramesEqual(1e-3, 1e-5, a, b));
  b.frame.xaxis = ON_3dVector(1, 1e-4, 0);
  EXPECT_FALSE(FramesEqual(1e-3, 1e-5, a, b));
  EXPECT_FALSE(FramesEqual(1, 1, XYZFrame(), a));
  XyzCopyEvent e;
  ON_Xform x;
  EXPECT_FALSE(PickEventTransform(e, x));
  e.hasProduct = true;
  e.product = ON_Xform::TranslationTransformation(ON_3dVector(1, 0, 0));
  e.hasLast = true;
  e.last = ON_Xform::IdentityTransformation;  // the identity gives way to the product
  ASSERT_TRUE(PickEventTransform(e, x));
  EXPECT_EQ(x * ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
}

}  // namespace
