// Adding pair constraints: the checks in their order, the bind data, and
// which older records of the follower a new one replaces.
#include "animation/AnimationManager.h"
#include "constraint_test_support.h"
#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintPoses.h"
#include "xyz/BasePointInterop.h"

namespace {

using namespace KinematicConstraints;

class ConstraintAddTest : public ConstraintTest {
 protected:
  // The result of FindState is dereferenced unchecked, so the tests call this only after an add
  // has succeeded and left a state to find.
  const KinematicConstraintState& State() { return *FindState(*doc); }
};

using AddPair = bool (*)(CRhinoDoc&, const ON_UUID&, const ON_UUID&, ON_wString&);
// This wrapper and the next fix the extra argument of AddFollow and AddLook, so that both fit the
// AddPair signature used in the table below.
bool AddFollowRotating(CRhinoDoc& d, const ON_UUID& a, const ON_UUID& b, ON_wString& e) {
  return AddFollow(d, a, b, true, e);
}
bool AddLookX(CRhinoDoc& d, const ON_UUID& a, const ON_UUID& b, ON_wString& e) { return AddLook(d, a, b, e, 0); }

}  // namespace

TEST_F(ConstraintAddTest, BadIdsAreRefusedBeforeAnythingElse) {
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(3, 0, 0));
  ON_UUID deleted = AddFramed(ON_3dPoint(6, 0, 0));
  doc->DeleteObject(CRhinoObjRef(deleted));
  // An empty message marks a row that must succeed. That row has to stay last, because its success
  // creates the document state that the refused rows expect to be absent. Centres 1e-6 apart
  // already count as coinciding for a Look.
  const struct {
    AddPair add;
    ON_UUID first, second;
    const wchar_t* message;
  } rows[] = {
      {AddFollowRotating, ON_nil_uuid, b, L"Driver or follower id is nil."},
      {AddAttach, a, a, L"Driver and follower cannot be the same object."},
      {AddLookX, a, ON_nil_uuid, L"Target or follower id is nil."},
      {AddLookX, b, b, L"Target and follower cannot be the same object."},
      {AddHinge, deleted, b, L"Failed to read XYZ base point pose for driver/follower."},
      {AddLookX, a, deleted, L"Failed to read XYZ base point pose for target/follower."},
      {AddLookX, a, AddFramed(ON_3dPoint(1e-6, 0, 0)), L"Target and follower centers coincide; cannot compute look direction."},
      {AddHinge, AddFramed(ON_3dPoint(0, 9, 0), ON_3dVector(0, 0, 0), ON_3dVector(0, 0, 0)), b, L""},
  };
  for (const auto& row : rows) {
    // The old text shows that each add sets the error itself: a refusal replaces it and a success
    // leaves it empty.
    ON_wString error = L"stale";
    const bool added = row.add(*doc, row.first, row.second, error);
    EXPECT_EQ(added, *row.message == 0) << row.message;
    EXPECT_STREQ(error.Array(), row.message);
    if (!added) {
      EXPECT_FALSE(HasDocumentState(*doc)) << row.message;
    }
  }
}

TEST_F(ConstraintAddTest, BindDataComesFromThePoses) {
  // Driver at (1,0,0) turned 90 degrees about Z; follower at (1,2,3).
  const ON_UUID driver = AddFramed(ON_3dPoint(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
  const ON_UUID follower = AddFramed(ON_3dPoint(1, 2, 3));
  ON_wString error;
  ASSERT_TRUE(AddFollow(*doc, driver, follower, true, error));
  // The follower lies (0, 2, 3) from the driver in world terms. The driver's X axis is world Y, so
  // in the driver's own axes that offset reads (2, 0, 3).
  EXPECT_LT((State().follows[0].offset - ON_3dVector(2, 0, 3)).Length(), 1e-12);
  EXPECT_TRUE(State().follows[0].followRotation);
  EXPECT_TRUE(doc->IsModified());

  ASSERT_TRUE(AddHinge(*doc, driver, follower, error));
  // The expected values equal the driver's X and Z axes in world coordinates.
  EXPECT_LT((State().hinges[0].refAxis - ON_3dVector(0, 1, 0)).Length(), 1e-12);
  EXPECT_LT((State().hinges[0].axis - ON_3dVector(0, 0, 1)).Length(), 1e-12);

  ASSERT_TRUE(AddSlider(*doc, driver, follower, error));
  // The world offset (0, 2, 3) without its Z part is (0, 2, 0), which at unit length is (0, 1, 0).
  EXPECT_LT((State().sliders[0].axis - ON_3dVector(0, 1, 0)).Length(), 1e-12);  // toward the follower, off Z

  ASSERT_TRUE(AddDistance(*doc, driver, follower, error));
  // The distance between the origins is the root of 0 + 4 + 9.
  EXPECT_NEAR(State().distances[0].distance, std::sqrt(13.0), 1e-12);

  ASSERT_TRUE(AddScrew(*doc, driver, follower, error));
  EXPECT_EQ(State().screws[0].pitch, 1.0);
  EXPECT_EQ(State().screws[0].followerBindOrigin, ON_3dPoint(1, 2, 3));

  ASSERT_TRUE(AddAttach(*doc, driver, follower, error));
  ON_Xform driverPose, followerPose;
  ASSERT_TRUE(ReadObjectPose(*doc, driver, driverPose));
  ASSERT_TRUE(ReadObjectPose(*doc, follower, followerPose));
  // The stored pose is the follower's pose relative to the driver's, so multiplying it by the
  // driver's pose must give the follower's pose back.
  const ON_Xform back = driverPose * State().attaches[0].localPose;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back[r][c], followerPose[r][c], 1e-12);

  ASSERT_TRUE(AddLook(*doc, driver, follower, error, 5));
  // The axis number 5 is not refused; it is stored as 0.
  EXPECT_EQ(State().looks[0].lookAxis, 0);
  EXPECT_LT((State().looks[0].upHint - ON_3dVector(0, 0, 1)).Length(), 1e-12);
}

// A slider whose follower sits on the driver's Z axis slides along the driver's X.
TEST_F(ConstraintAddTest, SliderAboveTheDriverTakesItsXAxis) {
  const ON_UUID driver = AddFramed(ON_3dPoint(0, 0, 0)), follower = AddFramed(ON_3dPoint(0, 0, 4));
  ON_wString error;
  ASSERT_TRUE(AddSlider(*doc, driver, follower, error));
  // Without its Z part the offset (0, 0, 4) is zero and gives no direction to slide along.
  EXPECT_LT((State().sliders[0].axis - ON_3dVector(1, 0, 0)).Length(), 1e-12);
}

TEST_F(ConstraintAddTest, NewRecordsReplaceTheFollowersOlderOnes) {
  const ON_UUID d1 = AddFramed(ON_3dPoint(0, 0, 0)), d2 = AddFramed(ON_3dPoint(5, 0, 0));
  const ON_UUID f = AddFramed(ON_3dPoint(0, 5, 0)), other = AddFramed(ON_3dPoint(0, -5, 0));
  ON_wString error;
  ASSERT_TRUE(AddAttach(*doc, d1, f, error));
  ASSERT_TRUE(AddFollow(*doc, d1, other, false, error));
  // Replacement goes by the follower, not by the driver: this Follow from d2 removes the Attach
  // that binds f to d1, and the Follow of the other object stays.
  ASSERT_TRUE(AddFollow(*doc, d2, f, false, error));
  EXPECT_TRUE(State().attaches.empty());
  ASSERT_EQ(State().follows.size(), 2u);
  EXPECT_TRUE(IdsEqual(State().follows[0].followerId, other));
  ASSERT_TRUE(AddAttach(*doc, d1, f, error));
  // It works the other way round too: the Attach removes the Follow of f, and the one record left
  // belongs to the other object.
  EXPECT_EQ(State().follows.size(), 1u);
  EXPECT_EQ(State().attaches.size(), 1u);
  // Kinds that do not replace each other coexist; a second Hinge replaces the first.
  ASSERT_TRUE(AddHinge(*doc, d1, f, error));
  ASSERT_TRUE(AddSlider(*doc, d1, f, error));
  ASSERT_TRUE(AddHinge(*doc, d2, f, error));
  ASSERT_EQ(State().hinges.size(), 1u);
  EXPECT_TRUE(IdsEqual(State().hinges[0].driverId, d2));
  EXPECT_EQ(State().sliders.size(), 1u);
  // A driver's own records stay.
  ASSERT_TRUE(AddFollow(*doc, f, d1, false, error));
  EXPECT_EQ(State().attaches.size(), 1u);
}

TEST_F(ConstraintAddTest, BindingSeeksToZeroAndIsRefusedWhilePlaying) {
  AnimationManager manager;
  manager.SetEndTime(4.0);
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(2, 0, 0));
  ON_wString error;
  // Starting away from 0 makes the seek visible, and taking the history next drops earlier output,
  // so the message found below comes from the add.
  manager.Seek(0.5);
  RhinoApp().TakeCommandLineHistory();
  ASSERT_TRUE(AddFollow(*doc, a, b, false, error));
  EXPECT_EQ(manager.GetCurrentTime(), 0.0);
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"auto-seeking to 0s"), std::wstring::npos);
  ASSERT_TRUE(manager.Play());
  EXPECT_FALSE(AddFollow(*doc, b, a, false, error));
  EXPECT_STREQ(error.Array(), L"Cannot add constraints while playing.");
  // The nil id is reported even during playback, which shows that the ids are checked before the
  // playing state.
  EXPECT_FALSE(AddFollow(*doc, ON_nil_uuid, a, false, error));
  EXPECT_STREQ(error.Array(), L"Driver or follower id is nil.");
}
