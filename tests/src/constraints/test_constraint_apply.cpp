// The Apply pass on a document: followers go where their records put them
// after the driver moves, the driver set decides who leads, nothing is
// rebuilt while nothing moved, and failures move nothing or leave the cache
// invalidated for the next pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "animation/AnimationManager.h"
#include "constraint_test_support.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintPoses.h"
#include "evaluation/FrameHelpers.h"
#include "xyz/XYZFrameStore.h"

namespace {

using namespace KinematicConstraints;

class ConstraintApplyTest : public ConstraintTest {
 protected:
  void Shift(const ON_UUID& id, const ON_3dVector& by) { Move(id, ON_Xform::TranslationTransformation(by)); }
  KinematicConstraintState& State() { return *FindState(*doc); }
  // A driver at the origin and its follower at (3,0,0), bound by a Follow that keeps the follower's axes.
  void AddFollowPair(ON_UUID& driver, ON_UUID& follower) {
    driver = AddFramed(ON_3dPoint(0, 0, 0));
    follower = AddFramed(ON_3dPoint(3, 0, 0));
    ON_wString error;
    ASSERT_TRUE(AddFollow(*doc, driver, follower, false, error)) << error.Array();
  }
};

bool AddFollowKeepingAxes(CRhinoDoc& d, const ON_UUID& a, const ON_UUID& b, ON_wString& e) {
  return AddFollow(d, a, b, false, e);
}
bool AddLookAlongX(CRhinoDoc& d, const ON_UUID& a, const ON_UUID& b, ON_wString& e) { return AddLook(d, a, b, e, 0); }

}  // namespace

TEST_F(ConstraintApplyTest, EachPairKindPlacesItsFollowerAfterTheDriverMoves) {
  // Driver at the origin, follower at (3,0,0); the driver then turns a
  // quarter about Z and moves to (1,2,0).
  const double diagonal = 3 / std::sqrt(2.0);
  const struct {
    const char* label;
    bool (*add)(CRhinoDoc&, const ON_UUID&, const ON_UUID&, ON_wString&);
    ON_Xform expected;
  } rows[] = {
      {"follow", AddFollowKeepingAxes, TurnedPose(ON_3dPoint(1, 5, 0), 0)},
      {"attach", AddAttach, TurnedPose(ON_3dPoint(1, 5, 0), kTestPi / 2)},
      {"look", AddLookAlongX, TurnedPose(ON_3dPoint(3, 0, 0), 3 * kTestPi / 4)},
      {"hinge", AddHinge, TurnedPose(ON_3dPoint(3, 0, 0), kTestPi / 2)},
      {"slider", AddSlider, TurnedPose(ON_3dPoint(4, 0, 0), 0)},
      {"distance", AddDistance, TurnedPose(ON_3dPoint(1 + diagonal, 2 - diagonal, 0), 0)},
      {"screw", AddScrew, TurnedPose(ON_3dPoint(3, 0, 0.25), 0)},
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    const ON_UUID driver = AddFramed(ON_3dPoint(0, 0, 0)), follower = AddFramed(ON_3dPoint(3, 0, 0));
    ON_wString error;
    ASSERT_TRUE(row.add(*doc, driver, follower, error)) << row.label << ": " << error.Array();
    Apply(*doc, 0.0);
    Move(driver, TurnedPose(ON_3dPoint(1, 2, 0), kTestPi / 2));
    Apply(*doc, 0.0);
    EXPECT_TRUE(XformNear(PoseOf(driver), TurnedPose(ON_3dPoint(1, 2, 0), kTestPi / 2), kPoseTolerance)) << row.label;
    EXPECT_TRUE(XformNear(PoseOf(follower), row.expected, kPoseTolerance)) << row.label;
    EXPECT_EQ(Printed().find(L"[TMNConstraints]"), std::wstring::npos) << row.label;
  }
}

TEST_F(ConstraintApplyTest, NothingMovedLeavesTheLastPassStanding) {
  ON_UUID driver, follower;
  ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
  Apply(*doc, 1.0);
  EXPECT_EQ(State().lastAppliedTime, 1.0);
  EXPECT_EQ(State().poseCache.size(), 2u);
  Apply(*doc, 2.0);
  EXPECT_EQ(State().lastAppliedTime, 1.0);  // no pass ran
  // Disabled records still take part in the cache but move nothing.
  State().follows[0].enabled = false;
  Shift(driver, ON_3dVector(0, 4, 0));
  Apply(*doc, 3.0);
  EXPECT_EQ(State().lastAppliedTime, 3.0);
  EXPECT_LT(OriginOf(follower).DistanceTo(ON_3dPoint(3, 0, 0)), 1e-12);
  // Suspended: nothing at all.
  State().follows[0].enabled = true;
  SetApplySuspended(*doc, true);
  Shift(driver, ON_3dVector(0, 1, 0));
  Apply(*doc, 4.0);
  EXPECT_LT(OriginOf(follower).DistanceTo(ON_3dPoint(3, 0, 0)), 1e-12);
  SetApplySuspended(*doc, false);
  Apply(*doc, 4.0);
  EXPECT_LT(OriginOf(follower).DistanceTo(ON_3dPoint(3, 5, 0)), 1e-12);
}

// A pass works in the room the last one left: after the records change,
// only the objects they name now take part, move and stay in the cache.
TEST_F(ConstraintApplyTest, APassAfterTheRecordsChangedStartsFromThemAlone) {
  ON_UUID driver, follower;
  ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
  Apply(*doc, 0.0);
  const ON_UUID driver2 = AddFramed(ON_3dPoint(0, 10, 0)), follower2 = AddFramed(ON_3dPoint(3, 10, 0));
  ON_wString error;
  ASSERT_TRUE(AddFollow(*doc, driver2, follower2, false, error)) << error.Array();
  State().follows.erase(State().follows.begin());
  Shift(driver, ON_3dVector(0, 1, 0));
  Shift(driver2, ON_3dVector(0, 2, 0));
  Apply(*doc, 0.0);
  EXPECT_LT(OriginOf(follower).DistanceTo(ON_3dPoint(3, 0, 0)), 1e-12);
  EXPECT_LT(OriginOf(follower2).DistanceTo(ON_3dPoint(3, 12, 0)), 1e-12);
  ASSERT_EQ(State().poseCache.size(), 2u);
  EXPECT_EQ(State().poseCache.count(driver), 0u);
  EXPECT_EQ(State().poseCache.count(follower2), 1u);
}

// The cache keeps the poses read at the start of the pass for the objects
// the pass left alone and reads the moved ones again: bit for bit what a
// fresh read of the document gives, both ways.
TEST_F(ConstraintApplyTest, ThePoseCacheIsWhatTheDocumentHoldsAfterThePass) {
  ON_UUID driver, follower, still, stillFollower;
  ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
  still = AddFramed(ON_3dPoint(0, 7, 0), ON_3dVector(0.6, 0.8, 0), ON_3dVector(-0.8, 0.6, 0));
  stillFollower = AddFramed(ON_3dPoint(3, 7, 0));
  ON_wString error;
  ASSERT_TRUE(AddFollow(*doc, still, stillFollower, false, error)) << error.Array();
  Apply(*doc, 0.0);
  Move(driver, TurnedPose(ON_3dPoint(1, 2, 0), 0.3));
  Apply(*doc, 0.0);
  ASSERT_EQ(State().poseCache.size(), 4u);
  for (const ON_UUID& id : {driver, follower, still, stillFollower}) {
    const auto cached = State().poseCache.find(id);
    ASSERT_NE(cached, State().poseCache.end());
    const ON_Xform fresh = PoseOf(id);
    EXPECT_EQ(std::memcmp(&cached->second, &fresh, sizeof fresh), 0);
  }
}

// A pose takes the point and plane of the frame strings; what they lack
// comes from the stored data, and without either a default frame is made
// at the box centre (stored nowhere).
TEST_F(ConstraintApplyTest, APoseComesFromTheStringsThenTheStoredData) {
  const ON_3dPoint centre(0.5, 0.5, 0.5);
  const struct {
    const char* label;
    const wchar_t* point;  // "XYZ.BasePoint", or none
    const wchar_t* axisX;  // "XYZ.AxisX" (with Y and Z below), or none
    bool data;             // user data turned a quarter about Z at (7,0,0)
    ON_Xform expected;
  } rows[] = {
      {"strings alone", L"1 2 3", L"0 1 0", true, TurnedPose(ON_3dPoint(1, 2, 3), kTestPi / 2)},
      {"point from the strings, plane from the data", L"1 2 3", nullptr, true,
       TurnedPose(ON_3dPoint(1, 2, 3), kTestPi / 2)},
      {"data alone", nullptr, nullptr, true, TurnedPose(ON_3dPoint(7, 0, 0), kTestPi / 2)},
      {"point only", L"1 2 3", nullptr, false, TurnedPose(ON_3dPoint(1, 2, 3))},
      {"nothing stored", nullptr, nullptr, false, TurnedPose(centre)},
  };
  for (const auto& row : rows) {
    const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
    if (row.data) {
      std::unique_ptr<ON_Geometry> copy(doc->LookupObject(id)->Geometry()->DuplicateGeometry());
      XYZFrame stored;
      stored.hasPoint = stored.hasFrame = true;
      stored.point = ON_3dPoint(7, 0, 0);
      stored.frame = ON_Plane(stored.point, ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
      ASSERT_TRUE(StoreFrameInUserData(*CXYZBasePointUserData::GetOrCreate(copy.get(), true), stored)) << row.label;
      ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(id), *copy)) << row.label;
    }
    ON_3dmObjectAttributes attributes = doc->LookupObject(id)->Attributes();
    if (row.point) attributes.SetUserString(L"XYZ.BasePoint", row.point);
    if (row.axisX) {
      attributes.SetUserString(L"XYZ.AxisX", row.axisX);
      attributes.SetUserString(L"XYZ.AxisY", L"-1 0 0");
      attributes.SetUserString(L"XYZ.AxisZ", L"0 0 1");
    }
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), attributes)) << row.label;
    EXPECT_TRUE(XformNear(PoseOf(id), row.expected, kPoseTolerance)) << row.label;
  }
}

// A reading holds while the object is the version it was read from: a move
// or a deletion ends it.
TEST_F(ConstraintApplyTest, APoseReadingHoldsUntilItsObjectChanges) {
  const ON_UUID a = AddFramed(ON_3dPoint(1, 0, 0)), b = AddFramed(ON_3dPoint(0, 4, 0));
  PoseReading readA, readB, nil;
  ASSERT_TRUE(ReadObjectPose(*doc, a, readA));
  ASSERT_TRUE(ReadObjectPose(*doc, b, readB));
  EXPECT_FALSE(ReadObjectPose(*doc, ON_nil_uuid, nil));
  EXPECT_TRUE(XformNear(readA.pose, PoseOf(a), kPoseTolerance)) << "read a";
  EXPECT_TRUE(ReadingStillHolds(*doc, a, readA));
  EXPECT_FALSE(ReadingStillHolds(*doc, ON_nil_uuid, nil));
  Shift(a, ON_3dVector(0, 0, 1));
  EXPECT_FALSE(ReadingStillHolds(*doc, a, readA));
  EXPECT_TRUE(ReadingStillHolds(*doc, b, readB));
  // The pose since: the reading's while it holds (a marked copy shows it is
  // not read again), a new read once the object moved, none once deleted.
  PoseReading markedB = readB;
  markedB.pose = ON_Xform::TranslationTransformation(ON_3dVector(7, 7, 7));
  ON_Xform since;
  ASSERT_TRUE(PoseSinceReading(*doc, b, markedB, since));
  EXPECT_TRUE(XformNear(since, markedB.pose, kPoseTolerance)) << "b holds";
  ASSERT_TRUE(PoseSinceReading(*doc, a, readA, since));
  EXPECT_TRUE(XformNear(since, PoseOf(a), kPoseTolerance)) << "a moved";
  EXPECT_FALSE(PoseSinceReading(*doc, ON_nil_uuid, nil, since));
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(b)));
  EXPECT_FALSE(ReadingStillHolds(*doc, b, readB));
  EXPECT_FALSE(PoseSinceReading(*doc, b, markedB, since));
}

TEST_F(ConstraintApplyTest, TheSelectedOrTheMostMovedObjectLeads) {
  const struct {
    const char* label;
    bool selectDriver;
    ON_3dPoint driverAt, followerAt;
  } rows[] = {
      // The follower moved most and nothing is selected: it leads and stays.
      {"most moved", false, ON_3dPoint(0, 1, 0), ON_3dPoint(3, 5, 0)},
      // The selected driver leads although the follower moved more.
      {"selected", true, ON_3dPoint(0, 1, 0), ON_3dPoint(3, 1, 0)},
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    ON_UUID driver, follower;
    ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
    Apply(*doc, 0.0);
    Shift(driver, ON_3dVector(0, 1, 0));
    Shift(follower, ON_3dVector(0, 5, 0));
    if (row.selectDriver) doc->LookupObject(driver)->Select(true);
    Apply(*doc, 0.0);
    EXPECT_LT(OriginOf(driver).DistanceTo(row.driverAt), 1e-12) << row.label;
    EXPECT_LT(OriginOf(follower).DistanceTo(row.followerAt), 1e-12) << row.label;
  }
}

TEST_F(ConstraintApplyTest, CyclesAndNonFiniteBindDataMoveNothing) {
  using Spoil = void (*)(KinematicConstraintState&, const ON_UUID&, const ON_UUID&);
  const struct {
    const char* label;
    Spoil spoil;
    const wchar_t* line;
  } rows[] = {
      {"two followers driving each other",
       [](KinematicConstraintState& s, const ON_UUID& d, const ON_UUID& f) { s.follows.push_back({TestId(9), true, f, d}); },
       L"[TMNConstraints] Cycle detected; skipping constraint apply.\n"},
      {"non-finite offset",
       [](KinematicConstraintState& s, const ON_UUID&, const ON_UUID&) {
         s.follows[0].offset.y = std::numeric_limits<double>::quiet_NaN();
       },
       L"[TMNConstraints] Evaluate failed: "},
      {"non-finite attach pose",
       [](KinematicConstraintState& s, const ON_UUID& d, const ON_UUID& f) {
         ON_Xform local = ON_Xform::IdentityTransformation;
         local[1][3] = std::numeric_limits<double>::infinity();
         s.follows.clear();
         s.attaches.push_back({TestId(8), true, d, f, local});
       },
       L"[TMNConstraints] Evaluate failed: AttachPose got invalid transforms.\n"},
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    ON_UUID driver, follower;
    ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
    Apply(*doc, 0.0);
    row.spoil(State(), driver, follower);
    Shift(driver, ON_3dVector(0, 2, 0));
    Printed();
    Apply(*doc, 1.0);
    EXPECT_NE(Printed().find(row.line), std::wstring::npos) << row.label;
    EXPECT_LT(OriginOf(follower).DistanceTo(ON_3dPoint(3, 0, 0)), 1e-12) << row.label;
    EXPECT_EQ(State().lastAppliedTime, 0.0) << row.label;  // the cache stays as it was
  }
}

TEST_F(ConstraintApplyTest, AFailedMoveInvalidatesTheCacheAndTheNextPassRetries) {
  ON_UUID driver, follower;
  ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
  Apply(*doc, 0.0);
  RefuseMovesOf(follower);
  Shift(driver, ON_3dVector(0, 2, 0));
  Printed();
  Apply(*doc, 0.0);
  EXPECT_NE(Printed().find(L"[TMNConstraints] Partial apply failed; cache invalidated for retry.\n"),
            std::wstring::npos);
  EXPECT_TRUE(std::isnan(State().lastAppliedTime));
  EXPECT_TRUE(State().poseCache.empty());
  RefuseMovesOf(ON_nil_uuid);
  Apply(*doc, 0.0);
  EXPECT_LT(OriginOf(follower).DistanceTo(ON_3dPoint(3, 2, 0)), 1e-12);
  EXPECT_EQ(State().lastAppliedTime, 0.0);
}

TEST_F(ConstraintApplyTest, AnAttachFollowerMovedAloneInItsGroupCarriesTheChainAboveIt) {
  AnimationManager manager;
  // b attached to a, c attached to b, all three and a bystander in one group.
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(2, 0, 0)),
                c = AddFramed(ON_3dPoint(4, 0, 0)), bystander = AddFramed(ON_3dPoint(9, 0, 0));
  ASSERT_GE(doc->m_group_table.AddGroup(nullptr, {a, b, c, bystander}), 0);
  ON_wString error;
  ASSERT_TRUE(AddAttach(*doc, a, b, error));
  ASSERT_TRUE(AddAttach(*doc, b, c, error));
  Apply(*doc, 0.0);
  // The user moves c alone; the manager records it.
  const ON_Xform moved = ON_Xform::TranslationTransformation(ON_3dVector(0, 3, 0)) *
                         TurnedPose(ON_3dPoint(0, 0, 0), kTestPi / 2);
  Move(c, moved);
  manager.RecordExternalTransform(c, moved, 0.0);
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(c), moved * TurnedPose(ON_3dPoint(4, 0, 0), 0), kPoseTolerance)) << "c stays where the user put it";
  EXPECT_TRUE(XformNear(PoseOf(b), moved * TurnedPose(ON_3dPoint(2, 0, 0), 0), kPoseTolerance)) << "b";
  EXPECT_TRUE(XformNear(PoseOf(a), moved * TurnedPose(ON_3dPoint(0, 0, 0), 0), kPoseTolerance)) << "a";
  EXPECT_LT(OriginOf(bystander).DistanceTo(ON_3dPoint(9, 0, 0)), 1e-12);
}

TEST_F(ConstraintApplyTest, ALookFollowerTurnsItsGroupWithIt) {
  const ON_UUID target = AddFramed(ON_3dPoint(0, 5, 0)), follower = AddFramed(ON_3dPoint(0, 0, 0)),
                mate = AddFramed(ON_3dPoint(2, 0, 0)), fixedMate = AddFramed(ON_3dPoint(-2, 0, 0));
  ASSERT_GE(doc->m_group_table.AddGroup(nullptr, {follower, mate, fixedMate}), 0);
  ON_wString error;
  ASSERT_TRUE(AddLook(*doc, target, follower, error, 0));
  State().fixeds.push_back({TestId(7), true, fixedMate, PoseOf(fixedMate)});
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose(ON_3dPoint(0, 0, 0), kTestPi / 2), kPoseTolerance)) << "the follower looks along +Y";
  EXPECT_TRUE(XformNear(PoseOf(mate), TurnedPose(ON_3dPoint(0, 2, 0), kTestPi / 2), kPoseTolerance)) << "its group mate turns with it";
  EXPECT_TRUE(XformNear(PoseOf(fixedMate), TurnedPose(ON_3dPoint(-2, 0, 0), 0), kPoseTolerance)) << "a fixed mate stays";
}

TEST_F(ConstraintApplyTest, AUserMoveCountsOnceWithOrWithoutACachedPose) {
  AnimationManager manager;
  for (const bool cached : {true, false}) {
    KinematicConstraints::ClearDocument(*doc);
    ON_UUID driver, follower;
    ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
    if (cached) Apply(*doc, 0.0);
    const ON_Xform move = ON_Xform::TranslationTransformation(ON_3dVector(0, 4, 0));
    Move(driver, move);
    manager.RecordExternalTransform(driver, move, 0.0);
    Apply(*doc, 0.0);
    EXPECT_LT(OriginOf(driver).DistanceTo(ON_3dPoint(0, 4, 0)), 1e-12) << cached;
    EXPECT_LT(OriginOf(follower).DistanceTo(ON_3dPoint(3, 4, 0)), 1e-12) << cached;
  }
}

TEST_F(ConstraintApplyTest, AFixedObjectEndsAtItsStoredPoseWhateverDrivesIt) {
  ON_UUID driver, follower;
  ASSERT_NO_FATAL_FAILURE(AddFollowPair(driver, follower));
  State().fixeds.push_back({TestId(7), true, follower, TurnedPose(ON_3dPoint(3, 1, 0), kTestPi / 2)});
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose(ON_3dPoint(3, 1, 0), kTestPi / 2), kPoseTolerance)) << "held by its Fixed record";
  Shift(driver, ON_3dVector(0, 4, 0));
  Apply(*doc, 0.0);
  EXPECT_TRUE(XformNear(PoseOf(follower), TurnedPose(ON_3dPoint(3, 1, 0), kTestPi / 2), kPoseTolerance)) << "still held after the driver moved";
}

// The rows' ranks give the pipeline: the pairs, then the stages that read
// what they solved, each shared stage once, Fixed last; Rivet and Rail have
// none (their post-passes run after the commit).
TEST(ConstraintApplyStages, TheRowsRanksGiveThePipelinesOrder) {
  constexpr auto pipeline = ConstraintKinds::ApplyStages();
  const ApplyStageFn expected[] = {
      &FollowKind::AddApplyStage,   &AttachKind::AddApplyStage,   &HingeKind::AddApplyStage,
      &SliderKind::AddApplyStage,   &ScrewKind::AddApplyStage,    &PistonKind::AddApplyStage,
      &Link2PinKind::AddApplyStage, &DistanceKind::AddApplyStage, &IKStage::AddApplyStage,
      &LookKind::AddApplyStage,     &PinJointKind::AddApplyStage, &FixedKind::AddApplyStage};
  // A kind whose stage this test does not place fails by name.
  ConstraintKinds::ForEach([&](auto kind) {
    using Kind = decltype(kind);
    if constexpr (HasApplyStage<Kind>) {
      const ApplyStageFn add = &Kind::AddApplyStage;
      const std::wstring name = Kind::kName;
      EXPECT_TRUE(std::find(std::begin(expected), std::end(expected), add) != std::end(expected))
          << "kind " << std::string(name.begin(), name.end()) << " (rank " << Kind::kApplyRank
          << ") has no stage in this test: add it where its rank puts it";
    }
  });
  ASSERT_EQ(pipeline.count, std::size(expected));
  for (std::size_t i = 0; i < pipeline.count; ++i) EXPECT_EQ(pipeline.steps[i].add, expected[i]) << "stage " << i;
  static_assert(!HasApplyStage<RivetKind> && !HasApplyStage<RailKind>);
}
