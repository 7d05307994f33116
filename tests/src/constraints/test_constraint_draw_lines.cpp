// Guide lines: which records give which segments, from which points, and
// which objects leave their segments out.
#include <functional>

#include "constraint_test_support.h"
#include "constraints/ConstraintDrawLines.h"

namespace {

// Each test builds records by hand in the document's constraint state, asks for the segments
// through Lines() and compares them one by one. No Apply pass runs, so objects stay where
// AddFramed or AddBox put them and the expected points can be written down directly.
class DrawLinesTest : public ConstraintTest {
 protected:
  std::vector<ConstraintLine> Lines() {
    // Were the three default entries kept, a test expecting one segment would get four, so the
    // size checks in the tests also prove the clearing.
    std::vector<ConstraintLine> lines(3);  // stale content the call must clear
    KinematicConstraints::BuildDrawLines(*doc, lines);
    return lines;
  }
  // Asking for the state creates it when the document has none, so a test of a document without
  // state must call Lines() before its first State().
  KinematicConstraintState& State() { return KinematicConstraints::GetOrCreateState(*doc); }
  // Direction counts: a segment with its ends swapped fails even though it would look the same on
  // screen. The points may differ by rounding up to 1e-9, while colour and the forward flag must
  // match exactly.
  void ExpectLine(const ConstraintLine& line, const ON_3dPoint& from, const ON_3dPoint& to, const ON_Color& colour,
                  bool forward = true) {
    EXPECT_LT(line.from.DistanceTo(from), 1e-9);
    EXPECT_LT(line.to.DistanceTo(to), 1e-9);
    EXPECT_EQ(line.colour, colour);
    EXPECT_EQ(line.forward, forward);
  }
};

struct PairCase {
  const char* kind;
  // Receives the ids as (a, b) in every row; the row decides which role each one takes, for
  // example target and follower for a Look.
  std::function<void(KinematicConstraintState&, const ON_UUID&, const ON_UUID&)> add;
  ON_Color colour;
  bool reversed;  // the segment runs from the second id to the first
};

TEST_F(DrawLinesTest, OneSegmentKindsJoinTheirTwoBasePoints) {
  // Each row appends a default record and sets nothing but its two ids, so the rows rely on a
  // default record being enabled and needing no bind data to be drawn.
  const PairCase cases[] = {
      {"follow", [](auto& s, auto& a, auto& b) { s.follows.push_back({}); s.follows.back().driverId = a; s.follows.back().followerId = b; }, ON_Color(0, 180, 255), false},
      {"attach", [](auto& s, auto& a, auto& b) { s.attaches.push_back({}); s.attaches.back().driverId = a; s.attaches.back().followerId = b; }, ON_Color(180, 120, 255), false},
      {"look", [](auto& s, auto& a, auto& b) { s.looks.push_back({}); s.looks.back().targetId = a; s.looks.back().followerId = b; }, ON_Color(255, 220, 0), true},
      {"hinge", [](auto& s, auto& a, auto& b) { s.hinges.push_back({}); s.hinges.back().driverId = a; s.hinges.back().followerId = b; }, ON_Color(0, 255, 120), false},
      {"slider", [](auto& s, auto& a, auto& b) { s.sliders.push_back({}); s.sliders.back().driverId = a; s.sliders.back().followerId = b; }, ON_Color(200, 200, 200), false},
      {"distance", [](auto& s, auto& a, auto& b) { s.distances.push_back({}); s.distances.back().driverId = a; s.distances.back().followerId = b; }, ON_Color(255, 140, 0), false},
      {"rivet", [](auto& s, auto& a, auto& b) { s.rivets.push_back({}); s.rivets.back().anchorId = a; s.rivets.back().followerId = b; }, ON_Color(255, 80, 80), false},
      {"rail", [](auto& s, auto& a, auto& b) { s.rails.push_back({}); s.rails.back().anchorId = a; s.rails.back().followerId = b; }, ON_Color(120, 255, 255), false},
  };
  // The two points differ in every coordinate, so a swapped or mixed-up end cannot pass. Both
  // objects are made once, before the loop, and must outlive the ClearDocument call in each round.
  const ON_3dPoint pa(1, 2, 3), pb(-4, 5, 0);
  const ON_UUID a = AddFramed(pa), b = AddFramed(pb);
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.kind);
    // Drops the record of the previous row; otherwise the second row would already find two
    // segments where one is expected.
    KinematicConstraints::ClearDocument(*doc);
    c.add(State(), a, b);
    const std::vector<ConstraintLine> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // A Look runs follower -> target and points back at its follower.
    if (c.reversed)
      ExpectLine(lines[0], pb, pa, c.colour, false);
    else
      ExpectLine(lines[0], pa, pb, c.colour, true);
  }
}

TEST_F(DrawLinesTest, DeletedHiddenAndDisabledLeaveTheirSegmentsOut) {
  struct Case {
    const char* what;
    std::function<void(CRhinoDoc&, const ON_UUID&)> change;
    bool enabled;
    size_t segments;
  };
  // Builds a change that sets the pin key and hides the object in a single attribute update. The
  // returned lambda keeps only the pointer to the value, which is fine for the string literals
  // passed below but not for a temporary buffer.
  auto setPin = [](const wchar_t* value) {
    return [value](CRhinoDoc& d, const ON_UUID& id) {
      ON_3dmObjectAttributes attributes = d.LookupObject(id)->Attributes();
      attributes.SetUserString(L"Tamsorin.JointPin", value);
      attributes.m_mode = ON::object_mode::hidden_object;
      d.ModifyObjectAttributes(CRhinoObjRef(id), attributes);
    };
  };
  const Case cases[] = {
      {"as is", [](CRhinoDoc&, const ON_UUID&) {}, true, 1},
      {"disabled", [](CRhinoDoc&, const ON_UUID&) {}, false, 0},
      {"deleted", [](CRhinoDoc& d, const ON_UUID& id) { d.DeleteObject(CRhinoObjRef(id)); }, true, 0},
      {"hidden", [](CRhinoDoc& d, const ON_UUID& id) { d.HideObject(CRhinoObjRef(id)); }, true, 0},
      {"hidden joint pin", setPin(L"1"), true, 1},
      {"hidden, joint pin key without value", setPin(L""), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KinematicConstraints::ClearDocument(*doc);
    const ON_UUID driver = AddFramed(ON_3dPoint(0, 0, 0)), follower = AddFramed(ON_3dPoint(3, 0, 0));
    FollowConstraint follow;
    follow.enabled = c.enabled;
    follow.driverId = driver;
    follow.followerId = follower;
    State().follows.push_back(follow);
    // The change comes after the record is stored, so the record still names the follower when
    // that object is deleted or hidden. The driver stays visible throughout: one absent end is
    // enough to drop the segment.
    c.change(*doc, follower);
    EXPECT_EQ(Lines().size(), c.segments);
  }
}

TEST_F(DrawLinesTest, NoStateOrOnlyScrewAndFixedGivesNothing) {
  // Must come before the first State() call, which would create the state whose absence is tested
  // here.
  EXPECT_TRUE(Lines().empty());
  // Both objects exist and have base points, so the empty result below comes from the kinds of the
  // records and not from ids that cannot be found.
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(2, 0, 0));
  State().screws.push_back({});
  State().screws.back().driverId = a;
  State().screws.back().followerId = b;
  State().fixeds.push_back({});
  State().fixeds.back().objectId = a;
  EXPECT_TRUE(Lines().empty());
}

TEST_F(DrawLinesTest, ListOrderAndBoundingBoxCentreWithoutBasePoint) {
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0));
  const ON_UUID plain = AddBox(ON_3dPoint(4, 4, 4));  // no base point: met at its centre
  // The Attach is stored before the Follow on purpose: the expected order below is by kind, not by
  // the time of adding. The records also run in opposite directions between the same two objects,
  // so each line can be told from the other by its ends as well as its colour.
  State().attaches.push_back({});
  State().attaches.back().driverId = a;
  State().attaches.back().followerId = plain;
  State().follows.push_back({});
  State().follows.back().driverId = plain;
  State().follows.back().followerId = a;
  const std::vector<ConstraintLine> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  ExpectLine(lines[0], ON_3dPoint(4.5, 4.5, 4.5), ON_3dPoint(0, 0, 0), ON_Color(0, 180, 255));  // follows first
  ExpectLine(lines[1], ON_3dPoint(0, 0, 0), ON_3dPoint(4.5, 4.5, 4.5), ON_Color(180, 120, 255));
}

TEST_F(DrawLinesTest, PistonGoesThroughTheCrankPinInTheCranksFrame) {
  // The crank's X axis is world Y: a pin at local (2, 0, 0) sits 2 along world Y.
  const ON_UUID crank = AddFramed(ON_3dPoint(1, 1, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
  const ON_UUID piston = AddFramed(ON_3dPoint(8, 0, 0));
  const ON_UUID bare = AddBox(ON_3dPoint(-5, 0, 0));
  PistonConstraint p;
  p.driverId = crank;
  p.followerId = piston;
  // The pin's world position is the crank's origin plus 2 along its X axis: (1,1,0) + 2 * (0,1,0)
  // = (1,3,0). Adding the local vector without the crank's frame would give (3,1,0) instead.
  p.crankPinLocal = ON_3dVector(2, 0, 0);
  State().pistons.push_back(p);
  // The same record is stored again with just the driver changed, so its piston end could still be
  // found. The total of two segments shows that this end is not drawn alone.
  p.driverId = bare;  // a crank without base point has no frame: no segment at all
  State().pistons.push_back(p);
  const std::vector<ConstraintLine> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  const ON_Color magenta(255, 0, 180);
  ExpectLine(lines[0], ON_3dPoint(1, 1, 0), ON_3dPoint(1, 3, 0), magenta);
  ExpectLine(lines[1], ON_3dPoint(1, 3, 0), ON_3dPoint(8, 0, 0), magenta);
}

// Records of three kinds share the objects a and b, and the four expected segments are what
// remains after the missing ids: none from the link, two from the planar IK, two from the first
// chain and none from the single joint.
TEST_F(DrawLinesTest, MultiSegmentKindsNeedAllOrDrawWhatTheyFind) {
  const ON_UUID a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(1, 0, 0));
  const ON_UUID c = AddFramed(ON_3dPoint(2, 0, 0)), d = AddFramed(ON_3dPoint(3, 0, 0));
  const ON_UUID goal = AddFramed(ON_3dPoint(0, 5, 0));
  const ON_UUID gone = TestId(0x77);  // names no object
  Link2PinConstraint link;  // a missing end pin: neither segment
  link.sharedPinId = a;
  link.endPinId = gone;
  link.rodId = b;
  State().link2Pins.push_back(link);
  PlanarIKConstraint ik;  // a missing target: the bones still show
  ik.rootId = a;
  ik.midId = b;
  ik.endId = c;
  ik.targetId = gone;
  State().planarIKs.push_back(ik);
  IKChainConstraint chain;  // C missing: bone A -> B only, then the target from A
  // With the third joint gone, both bones that touch it drop out and B is not joined straight to
  // D. The target line starts at the first joint, so it does not depend on the gap.
  chain.jointIds = {a, b, gone, d};
  chain.targetId = goal;
  State().ikChains.push_back(chain);
  IKChainConstraint single;  // one joint: nothing, even with its target there
  single.jointIds = {a};
  single.targetId = goal;
  State().ikChains.push_back(single);
  const std::vector<ConstraintLine> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  // The first and third lines have the same ends, (0,0,0) to (1,0,0); the colour alone shows that
  // one is the planar IK's bone and the other the chain's.
  ExpectLine(lines[0], ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_Color(120, 200, 255));
  ExpectLine(lines[1], ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0), ON_Color(120, 200, 255));
  ExpectLine(lines[2], ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_Color(90, 180, 255));
  ExpectLine(lines[3], ON_3dPoint(0, 0, 0), ON_3dPoint(0, 5, 0), ON_Color(255, 120, 200));
}

}  // namespace
