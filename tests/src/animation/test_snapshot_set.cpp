// The geometry snapshots of tracks and keys: copies share geometry, a setter
// stores a new copy, and what is stored may not count.
#include <gtest/gtest.h>

#include "animation/AnimationKeyframe.h"
#include "animation/SnapshotSet.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"

namespace {

ON_NurbsCurve Line(double length) {
  ON_NurbsCurve c;
  c.CreateLine(ON_Line({0, 0, 0}, {length, 0, 0}));
  return c;
}

TEST(SnapshotSet, CopiesShareAndASetterStoresItsOwnCopy) {
  SnapshotSet a;
  a.SetCurve(Line(1.0));
  const SnapshotSet copy = a;
  ASSERT_NE(nullptr, a.GetCurve());
  EXPECT_EQ(a.GetCurve(), copy.GetCurve());  // shared, not copied
  const ON_NurbsCurve* before = a.GetCurve();
  a.SetCurve(Line(2.0));
  EXPECT_NE(before, a.GetCurve());
  EXPECT_EQ(before, copy.GetCurve());  // the copy keeps what it shared, unchanged
  ON_3dPoint end;
  ASSERT_TRUE(copy.GetCurve()->GetCV(1, end));
  EXPECT_EQ(1.0, end.x);
}

TEST(SnapshotSet, WhatIsStoredCountsOnlyWhenUsable) {
  SnapshotSet set;
  EXPECT_FALSE(set.HasAny());
  set.SetSurface(ON_NurbsSurface());  // not valid: stored, does not count
  EXPECT_TRUE(set.Holds(SnapshotSet::Surface));
  EXPECT_FALSE(set.Has(SnapshotSet::Surface));
  EXPECT_NE(nullptr, set.GetSurface());
  set.SetMesh(ON_Mesh());  // no vertices
  EXPECT_TRUE(set.Holds(SnapshotSet::Mesh));
  EXPECT_FALSE(set.Has(SnapshotSet::Mesh));
  EXPECT_FALSE(set.HasAny());
  EXPECT_FALSE(set.SetSubD(ON_SubD()));  // cannot be copied: nothing stored
  EXPECT_FALSE(set.Holds(SnapshotSet::SubD));
  EXPECT_EQ(nullptr, set.GetSubD());
  set.SetCurve(Line(1.0));
  EXPECT_TRUE(set.Has(SnapshotSet::Curve));
  EXPECT_TRUE(set.HasAny());
  set.Clear(SnapshotSet::Curve);
  EXPECT_EQ(nullptr, set.GetCurve());
  EXPECT_FALSE(set.HasAny());
}

TEST(SnapshotSet, ShareTakesTheOtherSetsSnapshotAndMoveEmptiesTheSource) {
  SnapshotSet from, to;
  from.SetCurve(Line(3.0));
  to.SetSurface(ON_NurbsSurface());
  to.Share(SnapshotSet::Curve, from);
  EXPECT_EQ(from.GetCurve(), to.GetCurve());
  EXPECT_TRUE(to.Has(SnapshotSet::Curve));
  to.Share(SnapshotSet::Surface, from);  // nothing there: the kind is emptied
  EXPECT_FALSE(to.Holds(SnapshotSet::Surface));
  SnapshotSet moved = std::move(to);
  EXPECT_EQ(from.GetCurve(), moved.GetCurve());
  EXPECT_EQ(nullptr, to.GetCurve());  // NOLINT: the moved-from set is empty by contract
  EXPECT_FALSE(to.HasAny());
}

// A key stores a snapshot only when it is valid, and clears its kind otherwise.
TEST(SnapshotSet, KeySettersKeepOnlyValidSnapshots) {
  AnimationKeyframe key(0.0, KeyframeType::Custom, ON_3dPoint::Origin);
  key.SetCurveSnapshot(Line(1.0));
  EXPECT_TRUE(key.HasCurveSnapshot());
  EXPECT_TRUE(KeyHasCustomPayload(key));
  key.SetCurveSnapshot(ON_NurbsCurve());
  EXPECT_FALSE(key.HasCurveSnapshot());
  EXPECT_EQ(nullptr, key.GetCurveSnapshot());
  key.SetSurfaceSnapshot(ON_NurbsSurface());
  EXPECT_FALSE(key.HasSurfaceSnapshot());
  EXPECT_EQ(nullptr, key.GetSurfaceSnapshot());
  EXPECT_FALSE(KeyHasCustomPayload(key));
}

}  // namespace
