#pragma once
// A document with boxes, the constraint part written and read through
// buffers, and a state holding records of every kind with values unlike
// their defaults, for the constraint engine's tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "constraints/ConstraintPoses.h"
#include "constraints/KinematicConstraints.h"
#include "evaluation/FrameHelpers.h"
#include "on_archive.h"
#include "support/document_fixture.h"
#include "support/geometry_near.h"
#include "xyz/BasePointInterop.h"

class ConstraintTest : public DocumentTest {
 protected:
  void TearDown() override {
    KinematicConstraints::ClearDocument(*doc);
    DocumentTest::TearDown();
  }

  // Where the object's stored pose puts it.
  ON_Xform PoseOf(const ON_UUID& id) {
    ON_Xform pose;
    EXPECT_TRUE(ReadObjectPose(*doc, id, pose));
    return pose;
  }
  ON_3dPoint OriginOf(const ON_UUID& id) { return PoseOrigin(PoseOf(id)); }
  // Moves the object as the pass does.
  void Move(const ON_UUID& id, const ON_Xform& xform) { ASSERT_TRUE(TransformDocumentObject(*doc, id, xform)); }
  // Everything printed since the last call.
  std::wstring Printed() { return RhinoApp().TakeCommandLineHistory(); }

  // The host refuses every move of the object from now on (nil: of none), as
  // it does when the object changes while it is being moved: a transform
  // watcher puts a copy of the object in its place first. (A locked object
  // is no refusal: the pass moves it.)
  void RefuseMovesOf(const ON_UUID& id) {
    m_refuser.doc = doc.get();
    m_refuser.id = id;
    if (!m_refuser.IsRegistered()) m_refuser.Register();
    m_refuser.Enable(!ON_UuidIsNil(id));
  }

  // A unit box whose minimum corner is at corner; a non-nil wanted id becomes
  // its id, which lets a test choose the order in which id walks meet objects.
  ON_UUID AddBox(const ON_3dPoint& corner, const ON_UUID& wanted = ON_nil_uuid) {
    ON_3dmObjectAttributes attributes;
    attributes.m_uuid = wanted;
    return DocumentTest::AddBox(corner, &attributes);
  }

  // A unit box centred on origin whose base point is there, with the given X and Y axes.
  ON_UUID AddFramed(const ON_3dPoint& origin, const ON_3dVector& x = ON_3dVector(1, 0, 0),
                    const ON_3dVector& y = ON_3dVector(0, 1, 0), const ON_UUID& wanted = ON_nil_uuid) {
    const ON_UUID id = AddBox(origin - ON_3dVector(0.5, 0.5, 0.5), wanted);
    XYZFrame frame;
    frame.hasPoint = frame.hasFrame = true;
    frame.point = origin;
    frame.frame = ON_Plane(origin, x, y);
    EXPECT_TRUE(BasePointInterop::WriteFrame(*doc, id, frame));
    return id;
  }

  std::vector<unsigned char> WritePart() {
    ON_Write3dmBufferArchive archive(0, 0, 70, 0);
    EXPECT_TRUE(KinematicConstraints::Write(*doc, archive));
    return archive.ReleaseBuffer();
  }
  bool ReadPart(const std::vector<unsigned char>& bytes) {
    ON_Read3dmBufferArchive archive(bytes.size(), bytes.data(), false, 70, 0);
    return KinematicConstraints::Read(*doc, archive);
  }

 private:
  struct MoveRefuser : CRhinoOnTransformObject {
    CRhinoDoc* doc = nullptr;
    ON_UUID id = ON_nil_uuid;
    void Notify(const CParameters& params) override {
      for (int i = 0; doc && i < params.m_objectCount; ++i)
        if (params.m_objects[i] && params.m_objects[i]->Id() == id && params.m_objects[i]->Geometry())
          doc->ReplaceObject(CRhinoObjRef(id), *params.m_objects[i]->Geometry(), true);
    }
  };
  MoveRefuser m_refuser;
};

// An id whose bytes all equal seed.
inline ON_UUID TestId(unsigned char seed) {
  ON_UUID id;
  std::memset(&id, seed, sizeof id);
  return id;
}

// A turn about a slanted axis and a move, both set by base: a pose as the
// parts store them, its turn and move entries distinct.
inline ON_Xform TestXform(double base) {
  ON_Xform x = ON_Xform::RotationTransformation(0.3 + 0.1 * base, ON_3dVector(1, 2, 3), ON_3dPoint::Origin);
  for (int r = 0; r < 3; ++r) x[r][3] = base + 4 * r + 3;
  return x;
}

// Finite poses no writer of a part makes, each next to TestXform(1): its
// axes scaled, sheared, collapsed into a plane, mirrored, or a last row
// that is not 0 0 0 1.
struct NotRigidPose {
  const char* name;
  ON_Xform pose;
};
inline std::vector<NotRigidPose> NotRigidPoses() {
  std::vector<NotRigidPose> poses(5, {"", TestXform(1)});
  poses[0].name = "a pose scaled by 1 + 1e-6";
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) poses[0].pose[r][c] *= 1 + 1e-6;
  poses[1].name = "a sheared pose";
  poses[1].pose[0][1] += 0.5;
  poses[2].name = "a pose collapsed into a plane";
  for (int r = 0; r < 3; ++r) poses[2].pose[r][2] = 0;
  poses[3].name = "a mirrored pose";
  for (int r = 0; r < 3; ++r) poses[3].pose[r][2] = -poses[3].pose[r][2];
  poses[4].name = "a projective pose";
  poses[4].pose[3][0] = 1e-3;
  return poses;
}

// One record of every kind, every stored field away from its default
// (the evaluation results and a NaN among them).
inline KinematicConstraintState EveryKindState() {
  KinematicConstraintState s;
  s.applySuspended = true;
  s.follows.push_back({TestId(1), false, TestId(2), TestId(3), ON_3dVector(1, 2, 3), true});
  s.attaches.push_back({TestId(4), true, TestId(5), TestId(6), TestXform(0.5)});
  LookConstraint look;
  look.id = TestId(7), look.targetId = TestId(8), look.followerId = TestId(9), look.lookAxis = 2, look.lockUp = true;
  look.upObjectId = TestId(10), look.useAimPoint = true, look.aimPoint = ON_3dPoint(1, 0, 0);
  look.targetPoint = ON_3dPoint(0, 0, 4);
  s.looks.push_back(look);
  s.pistons.push_back({TestId(11), true, TestId(12), TestId(13), ON_3dVector(0, 2, 0), ON_3dPoint(1, 1, 1),
                       ON_3dVector(0, 1, 0), 2.5, 12.0, true, -0.25});
  s.hinges.push_back({TestId(14), true, TestId(15), TestId(16), ON_3dVector(0, 1, 0), ON_3dVector(1, 0, 0),
                      TestXform(3), true, 0.125, true, -1.0, std::numeric_limits<double>::quiet_NaN()});
  s.sliders.push_back({TestId(17), true, TestId(18), TestId(19), ON_3dPoint(1, 2, 3), ON_3dPoint(4, 5, 6),
                       ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), true,
                       0.5, true, -2.0, 3.0});
  s.screws.push_back({TestId(20), true, TestId(21), TestId(22), ON_3dVector(0, 1, 0), ON_3dVector(1, 0, 0),
                      ON_3dPoint(7, 8, 9), ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), true, 2.0,
                      0.75, true, -4.0, 4.0, true, 12.5});
  s.link2Pins.push_back({TestId(23), true, TestId(24), TestId(25), TestId(26), ON_3dVector(0, 1, 0), 3.5, TestXform(9)});
  s.distances.push_back({TestId(27), true, TestId(28), TestId(29), 6.0, ON_3dVector(0, 0, 1)});
  s.fixeds.push_back({TestId(30), true, TestId(31), TestXform(-2)});
  s.rivets.push_back({TestId(32), true, TestId(33), TestId(34), ON_3dPoint(1, 0, 1), ON_3dVector(1, 0, 0),
                      ON_3dPoint(2, 2, 2)});
  s.rails.push_back({TestId(35), true, TestId(36), TestId(37), ON_3dPoint(0, 1, 0), ON_3dVector(0, 1, 0),
                     ON_3dPoint(3, 3, 3), true});
  s.pinJoints.push_back({TestId(38), true, TestId(39), TestId(40), TestId(41), TestXform(20), ON_3dPoint(5, 5, 5),
                         ON_3dVector(1, 0, 0), ON_3dPoint(6, 6, 6)});
  s.planarIKs.push_back({TestId(42), true, TestId(43), TestId(44), TestId(45), TestId(46), TestId(47), TestXform(30),
                         TestXform(40), 2.0, 3.0, -1});
  IKChainConstraint chain;
  chain.id = TestId(48), chain.mode = 1, chain.jointIds = {TestId(49), TestId(50), TestId(51)};
  chain.targetId = TestId(52), chain.poleId = TestId(53), chain.boneLocalPoses = {TestXform(50), TestXform(60)};
  chain.boneLengths = {1.5, 2.5}, chain.hasLastSolution = true;
  chain.lastJointPoints = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0)};
  s.ikChains.push_back(chain);
  return s;
}

constexpr double kTestPi = 3.141592653589793;
// How near a solved pose must be to the one a test computes.
constexpr double kPoseTolerance = 1e-9;

// A pose at origin turned about world Z.
inline ON_Xform TurnedPose(const ON_3dPoint& origin, double turnAboutZ = 0.0) {
  const double c = std::cos(turnAboutZ), s = std::sin(turnAboutZ);
  return FrameXform(origin, ON_3dVector(c, s, 0), ON_3dVector(-s, c, 0), ON_3dVector(0, 0, 1));
}
