// A controller whose track drives its top group carries the members with it:
// rigidly about its own pivot, never a member that animates itself, a proxy
// or a member of another top group; and every member is back at rest after
// Stop, whatever the drive did to it.
#include <cmath>

#include "common/ProxyLink.h"
#include "evaluation/GroupDriveMembers.h"
#include "evaluation_test_support.h"
#include "on_mesh.h"
#include "xyz/BasePointInterop.h"

namespace {

class GroupMembersTest : public EvaluationTest {
 protected:
  // A controller turning a quarter about Z and rising 2 over 2 s, driving its top group.
  AnimationTrack* Controller(const ON_UUID& id) {
    AnimationTrack* t = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 0, 2}, ON_PI / 2}});
    t->SetDrivesTopGroup(true);
    return t;
  }
  // Where a point at rest is carried by the controller's pose at time t.
  ON_3dPoint Carried(const ON_3dPoint& p, const ON_3dPoint& pivot, double t) {
    const double f = t / 2.0, a = ON_PI / 2 * f;
    const ON_3dVector r = p - pivot;
    return ON_3dPoint(pivot.x + r.x * std::cos(a) - r.y * std::sin(a), pivot.y + r.x * std::sin(a) + r.y * std::cos(a), pivot.z + r.z + 2 * f);
  }
};

TEST_F(GroupMembersTest, MembersFollowRigidlyAndOnlyTheDrivableOnes) {
  const ON_UUID controller = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID plain = AddBox(ON_3dPoint(4, 0, 0));
  const ON_UUID framed = AddBox(ON_3dPoint(0, 4, 0));  // keeps its own base point at its centre
  const ON_UUID own = AddBox(ON_3dPoint(-4, 0, 0));
  const ON_UUID nested = AddBox(ON_3dPoint(0, -4, 0));
  const ON_UUID proxy = AddBox(ON_3dPoint(4, 4, 0));
  ON_3dmObjectAttributes named = doc->LookupObject(proxy)->Attributes();
  named.m_name = L"Spoke_proxy";
  named.SetUserString(kProxySourceIdKey, ON_UuidToString(plain).Array());
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(proxy), named));
  XYZFrame base;
  base.hasPoint = true;
  base.point = Centre(framed);
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, framed, base));
  const int group = doc->m_group_table.AddGroup(L"Rig", {controller, plain, framed, own, nested, proxy});
  doc->m_group_table.AddGroup(L"Inner", {nested});  // nested's top group is another one
  ASSERT_GE(group, 0);

  std::vector<ON_UUID> all = {controller, plain, framed, own, nested, proxy};
  std::vector<ON_BoundingBox> rest;
  for (const ON_UUID& id : all) rest.push_back(Box(id));
  const ON_3dPoint pivot = Centre(controller);
  Controller(controller);
  Animate(own, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 3, 0}, 0.0}});

  manager->Play();
  for (int i = 0; i < 40; ++i) TickAfter(16);
  const double t = manager->GetCurrentTime();
  ASSERT_GT(t, 0.3);
  EXPECT_TRUE(PointNear(Centre(plain), Carried(rest[1].Center(), pivot, t), kPlaceTolerance));
  EXPECT_TRUE(PointNear(Centre(framed), Carried(rest[2].Center(), pivot, t), kPlaceTolerance));  // not pulled onto the controller's pivot
  EXPECT_TRUE(PointNear(Centre(own), rest[3].Center() + ON_3dVector(0, 3 * t / 2, 0), kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(nested), rest[4], kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(proxy), rest[5], kPlaceTolerance));
  AppliedPose pose;
  ASSERT_TRUE(manager->GetLastPose(plain, pose));
  EXPECT_EQ(ON_UuidCompare(pose.driverId, controller), 0);
  EXPECT_EQ(ON_UuidCompare(pose.objectId, plain), 0);
  EXPECT_TRUE(PointNear(pose.position, Centre(plain), kPlaceTolerance));

  manager->Stop();
  for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(BoxNear(Box(all[i]), rest[i], kPlaceTolerance));
  XYZFrame after;
  ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(framed), after));
  EXPECT_TRUE(PointNear(after.point, base.point, kPlaceTolerance));
}

TEST_F(GroupMembersTest, AMemberJoiningWhilePausedIsBroughtToThePoseAndBackToRest) {
  const ON_UUID controller = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID first = AddBox(ON_3dPoint(3, 0, 0));
  const ON_UUID late = AddBox(ON_3dPoint(0, 3, 0));
  const int group = doc->m_group_table.AddGroup(L"Rig", {controller, first});
  const ON_BoundingBox restLate = Box(late), restFirst = Box(first);
  const ON_3dPoint pivot = Centre(controller);
  Controller(controller);
  manager->Seek(1.0);
  EXPECT_TRUE(PointNear(Centre(first), Carried(restFirst.Center(), pivot, 1.0), kPlaceTolerance));
  // The controller does not move at the same time: the static sync brings the newcomer along.
  ASSERT_TRUE(doc->m_group_table.AddToGroup(group, doc->LookupObject(late)));
  manager->Seek(1.0);
  EXPECT_TRUE(PointNear(Centre(late), Carried(restLate.Center(), pivot, 1.0), kPlaceTolerance));
  EXPECT_TRUE(PointNear(Centre(first), Carried(restFirst.Center(), pivot, 1.0), kPlaceTolerance));
  manager->Seek(2.0);
  EXPECT_TRUE(PointNear(Centre(late), Carried(restLate.Center(), pivot, 2.0), kPlaceTolerance));
  manager->Stop();
  EXPECT_TRUE(BoxNear(Box(late), restLate, kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(first), restFirst, kPlaceTolerance));
}

TEST_F(GroupMembersTest, ARotationClipOnTheControllerTurnsTheMembersFirst) {
  const ON_UUID controller = AddBox(ON_3dPoint(0, 0, 0));
  const ON_UUID member = AddBox(ON_3dPoint(3, 0, 0));
  doc->m_group_table.AddGroup(L"Rig", {controller, member});
  const ON_BoundingBox restMember = Box(member), restController = Box(controller);
  AnimationTrack* key = Animate(controller, {{0.0, {0, 0, 0}, 0.0}, {2.0, {0, 0, 4}, 0.0}});
  key->SetDrivesTopGroup(true);
  AnimationTrack* clip = manager->GetOrCreateTrack(controller, TrackType::XZ1Clip);
  clip->SetPivot(Centre(controller));
  clip->AssignRotationClips({{0.0, 2.0}}, 180.0, true);
  clip->RebuildRotationKeys();
  ASSERT_TRUE(clip->IsEnabled());

  manager->Seek(1.0);
  const ON_3dPoint memberAt = Centre(member);
  // Turned by the clip about the controller's rest pivot, then lifted by the keys.
  ON_Xform clipAtRest;
  ASSERT_TRUE(clip->GetTransformAtTime(manager->EvaluationContext(RhinoApp().ActiveDoc()), 1.0, clipAtRest, restController.Center()));
  EXPECT_TRUE(PointNear(memberAt, clipAtRest * restMember.Center() + ON_3dVector(0, 0, 2), kPlaceTolerance));
  manager->Play();
  for (int i = 0; i < 30; ++i) TickAfter(16);
  manager->Stop();
  EXPECT_TRUE(BoxNear(Box(member), restMember, kPlaceTolerance));
  EXPECT_TRUE(BoxNear(Box(controller), restController, kPlaceTolerance));
}

TEST_F(GroupMembersTest, AnUnsymmetricObjectWithoutABasePointComesBackExactly) {
  // The box centre of a triangle does not follow its rotation: it must not be taken for a pose.
  ON_Mesh mesh;
  mesh.m_V = {ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(0, 1, 0)};
  mesh.m_F.resize(1);
  mesh.SetTriangle(0, 0, 1, 2);
  const ON_UUID id = doc->AddMeshObject(mesh)->Id();
  AnimationTrack* t = manager->GetOrCreateTrack(id, TrackType::QuaternionKey);
  t->SetPivot(ON_3dPoint(0, 0, 0));
  QuaternionKeyframe k0, k1;
  k1.time = 2.0;
  k1.rotation = ON_Quaternion::Rotation(2.0, ON_3dVector(0, 0, 1));
  t->SetQuaternionKeys({k0, k1});
  manager->Play();
  for (int i = 0; i < 70; ++i) TickAfter(16);
  const ON_Mesh* moved = ON_Mesh::Cast(doc->LookupObject(id)->Geometry());
  ASSERT_NE(moved, nullptr);
  const double a = 2.0 * manager->GetCurrentTime() / 2.0;
  EXPECT_TRUE(PointNear(moved->m_V[1], ON_3dPoint(4 * std::cos(a), 4 * std::sin(a), 0), kPlaceTolerance));
  manager->Stop();
  const ON_Mesh* back = ON_Mesh::Cast(doc->LookupObject(id)->Geometry());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(PointNear(back->m_V[i], mesh.m_V[i], kPlaceTolerance));
}

}  // namespace
