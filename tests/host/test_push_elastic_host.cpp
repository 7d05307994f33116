// The elastic curve and the rigid push in vorlane-host as a user runs them:
// a curve hit beside it springs back and Undo straightens it, hit again while
// bent it springs from its rest; bad answers
// change nothing; a driver moved by hand pushes its bodies away; a keyed
// driver's push is baked, keeping the bodies' other keys, and shows in the
// timeline in the push's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "timeline_host_layout.h"

namespace vorlane::host::test {
namespace {

struct ListedBox {
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
};

// The boxes of the List lines of the object named `name`, in output order.
std::vector<ListedBox> BoxesOf(const std::string& out, const std::string& name) {
  std::vector<ListedBox> boxes;
  const std::string prefix = "\"" + name + "\" ";
  for (const ListLine& line : ListLines(out)) {
    if (line.rest.rfind(prefix, 0) != 0) continue;
    const size_t at = line.rest.find("bbox=");
    ListedBox box;
    if (at != std::string::npos &&
        std::sscanf(line.rest.c_str() + at, "bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &box.min[0], &box.min[1], &box.min[2],
                    &box.max[0], &box.max[1], &box.max[2]) == 6)
      boxes.push_back(box);
  }
  return boxes;
}

class PushElasticHost : public HostMacroTest {};

const std::string kArc = "Curve 0,0,0 2,1,0 4,0,0 6,1,0 8,0,0 _Enter";

TEST_F(PushElasticHost, ACurveHitBesideItSpringsBackAndUndoStraightensIt) {
  const HostRun run = Run({kArc, "Name Arc", "List", "SelNone", "TMNElasticCurve @Arc 4,3,0", "List", "TMN_Seek 0.6",
                           "List", "TMN_Seek 1.25", "List", "Undo", "List", "TMN_Seek 0.1", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNElasticCurve: baked 39 frames (Custom CurveCV deltas) starting at 0.000s.\n"
                           "  Tip: Play timeline to see the curve spring back (stiffness=55.0, damping=14.0).\n"))
      << run.out;
  const std::vector<ListedBox> boxes = BoxesOf(run.out, "Arc");
  ASSERT_EQ(boxes.size(), 6u) << run.out;
  const double restTop = boxes[0].max[1];
  // Pushed towards the impact by at most a quarter of the box diagonal, then back to rest.
  EXPECT_GT(boxes[1].max[1], restTop + 1.0) << run.out;
  EXPECT_LT(boxes[2].max[1], boxes[1].max[1]) << run.out;
  EXPECT_NEAR(boxes[3].max[1], restTop, 0.01) << run.out;
  EXPECT_NEAR(boxes[3].min[1], boxes[0].min[1], 0.01) << run.out;
  // Undo takes the keys and the bent shape away: seeking no longer bends it.
  for (const size_t i : {4u, 5u})
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(boxes[i].min[a], boxes[0].min[a]) << i << run.out;
      EXPECT_EQ(boxes[i].max[a], boxes[0].max[a]) << i << run.out;
    }
}

// Run again while the curve shows bent, the spring starts from the curve at
// rest: 0.3 s into the new clip it is bent as 0.3 s into the first, and at the
// end it is back at rest, not at the bent shape it was run on.
TEST_F(PushElasticHost, ACurveHitAgainWhileBentSpringsFromItsRest) {
  const HostRun run = Run({kArc, "Name Arc", "List", "SelNone", "TMNElasticCurve @Arc 4,3,0", "TMN_Seek 0.3", "List",
                           "SelNone", "TMNElasticCurve @Arc 4,3,0", "TMN_Seek 0.6", "List", "TMN_Seek 5", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<ListedBox> boxes = BoxesOf(run.out, "Arc");
  ASSERT_EQ(boxes.size(), 4u) << run.out;
  ASSERT_GT(boxes[1].max[1], boxes[0].max[1] + 0.2) << run.out;
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(boxes[2].min[a], boxes[1].min[a]) << a << run.out;
    EXPECT_EQ(boxes[2].max[a], boxes[1].max[a]) << a << run.out;
    EXPECT_NEAR(boxes[3].min[a], boxes[0].min[a], 0.01) << a << run.out;
    EXPECT_NEAR(boxes[3].max[a], boxes[0].max[a], 0.01) << a << run.out;
  }
}

TEST_F(PushElasticHost, BadElasticAnswersAreRefusedWithNothingMade) {
  struct Case {
    const char* name;
    std::vector<std::string> macros;
    const char* message;
  };
  const Case cases[] = {
      {"impact on the curve", {kArc, "Name Arc", "SelNone", "TMNElasticCurve @Arc 8,0,0"},
       "TMNElasticCurve: impact point is too close to the curve.\n"},
      {"not a curve", {"Box 0,0,0 1,1,1", "Name Arc", "SelNone", "TMNElasticCurve @Arc 4,3,0"},
       "not a curve"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> macros = c.macros;
    macros.insert(macros.end(), {"SelNone", "TMN_DumpKeys @Arc"});
    const HostRun run = Run(macros);
    EXPECT_EQ(run.exitCode, 1) << c.name << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << c.name << run.out;
    EXPECT_TRUE(Has(run.out, "No animation tracks found for the selected object.")) << c.name << run.out;
  }
}

// ---- rigid push ----

double Centre(const ListedBox& box, int axis) { return 0.5 * (box.min[axis] + box.max[axis]); }
double Radius(const ListedBox& box) {
  double d2 = 0.0;
  for (int a = 0; a < 3; ++a) d2 += (box.max[a] - box.min[a]) * (box.max[a] - box.min[a]);
  return 0.5 * std::sqrt(d2);
}
double CentreDistance(const ListedBox& a, const ListedBox& b) {
  double d2 = 0.0;
  for (int k = 0; k < 3; ++k) d2 += (Centre(a, k) - Centre(b, k)) * (Centre(a, k) - Centre(b, k));
  return std::sqrt(d2);
}

TEST_F(PushElasticHost, MovingTheDriverByHandPushesItsBodiesOutWithoutKeys) {
  const HostRun run = Run({"Box 0,0,0 2,2,2", "Name A", "Box 5,0,0 6,1,1", "Name B", "Box 0,6,0 1,7,1", "Name Aside",
                           "Box 5,1.5,0 6,2.5,1", "Name Stranger", "SelNone", "TMNRigidPushSetup @A @B @Aside _Enter",
                           "SelNone", "SelName A", "Move 0,0,0 2.5,0,0", "Wait 100", "List", "SelNone",
                           "TMN_DumpKeys @B"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNRigidPushSetup: Set up 1 driver A + 2 rigid bodies B.\n")) << run.out;
  const std::vector<ListedBox> a = BoxesOf(run.out, "A"), b = BoxesOf(run.out, "B"), aside = BoxesOf(run.out, "Aside"),
                               stranger = BoxesOf(run.out, "Stranger");
  ASSERT_EQ(a.size(), 1u) << run.out;
  ASSERT_EQ(b.size(), 1u) << run.out;
  // B is moved straight out of the driver's sphere: the spheres just touch.
  EXPECT_NEAR(CentreDistance(a[0], b[0]), Radius(a[0]) + Radius(b[0]), 1e-5) << run.out;
  EXPECT_GT(Centre(b[0], 0), 5.5) << run.out;
  // Out of reach, and untagged, stay where they were.
  EXPECT_EQ(aside[0].min[1], 6.0) << run.out;
  EXPECT_EQ(stranger[0].min[0], 5.0) << run.out;
  EXPECT_LT(CentreDistance(a[0], stranger[0]), Radius(a[0]) + Radius(stranger[0])) << run.out;
  // The push is no keyframe.
  EXPECT_TRUE(Has(run.out, "No animation tracks found for the selected object.")) << run.out;
}

TEST_F(PushElasticHost, SetupWithTheDriverAloneTagsItAndCancels) {
  const HostRun run = Run({"Box 0,0,0 2,2,2", "Name A", "SelNone", "TMNRigidPushSetup @A @A _Enter"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNRigidPushSetup: Set up 1 driver A + 0 rigid bodies B.\n")) << run.out;
}

TEST_F(PushElasticHost, AKeyedDriversPushIsBakedKeepingOtherKeysAndShowsInThePushColour) {
  const HostRun run = Run(
      {"Box 0,0,0 2,2,2", "Name A", "Box 3,0,0 4,1,1", "Name B", kArc, "Name Arc", "Move 0,0,0 3,4,0", "SelNone",
       "TMNElasticCurve @Arc 7,8,0", "SelNone", "SelName A", "K", "TMN_Seek 1", "Move 0,0,0 4,0,0", "K", "SelNone",
       "TMN_Seek 0", "TMNRigidPushBake @A @B @Arc _Enter _Enter _Enter _Enter", "TMN_Seek 1", "List", "Vorlane",
       "TMN_TimelineLayout", "Snapshot " + kTimelineTabId + " timeline.png", "SelNone", "TMN_DumpKeys @Arc"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "TMNRigidPushBake: Baked 2 rigid bodies B (start: 0.000s, duration: 2.000s).\n")) << run.out;
  const std::vector<ListedBox> a = BoxesOf(run.out, "A"), b = BoxesOf(run.out, "B");
  ASSERT_EQ(a.size(), 1u) << run.out;
  ASSERT_EQ(b.size(), 1u) << run.out;
  EXPECT_EQ(a[0].min[0], 4.0) << run.out;  // the driver's last key
  EXPECT_GT(Centre(b[0], 0), Centre(a[0], 0)) << run.out;
  EXPECT_GE(CentreDistance(a[0], b[0]), Radius(a[0]) + Radius(b[0]) - 1e-3) << run.out;  // pushed ahead of it

  // The curve's elastic keys stay beside its new Position keys.
  const std::string dump = run.out.substr(run.out.rfind("=== TMN_DumpKeys ==="));
  EXPECT_EQ(Count(dump, "type=Custom"), 39u) << dump;
  EXPECT_EQ(Count(dump, "type=Position"), 61u) << dump;

  TimelineLayout layout;
  for (const LayoutStep& step : SplitAtLayouts(run.out))
    if (!step.layout.rows.empty()) layout = step.layout;
  const LayoutRow* row = layout.Row("B");
  ASSERT_NE(row, nullptr) << run.out;
  ASSERT_EQ(row->clips.size(), 1u) << run.out;
  EXPECT_EQ(row->clips[0].length, 2.0);
  EXPECT_TRUE(ColourNear(dir.File("timeline.png"), row->clips[0].left + 8, row->rect.top + 2, Rgb{80, 200, 255}))
      << run.out;
}

// Offsets given to a pushed body where the push has moved it leave its rest
// where the push took it from: Stop puts every object at its rest, so the
// body stands as it was made, and a seek then poses it as before the Stop.
TEST_F(PushElasticHost, OffsetsGivenToAPushedBodyKeepItsRestForStop) {
  const HostRun run = Run({"Box 0,0,0 2,2,2", "Name A", "Box 3,0,0 4,1,1", "Name B", "SelNone", "SelName A", "K",
                           "TMN_Seek 1", "Move 0,0,0 4,0,0", "K", "SelNone", "TMN_Seek 0",
                           "TMNRigidPushBake @A @B _Enter _Enter _Enter _Enter", "SelNone", "TMN_Seek 1.5",
                           "SelName B", "BZ1", "SelNone", "List", "TMN_Transport Stop", "Wait 50", "List",
                           "TMN_Seek 1.5", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> b = ListRestsNamed(run.out, "B");
  ASSERT_EQ(b.size(), 3u) << run.out;
  EXPECT_NE(b[0], "\"B\" polysurface bbox=(3,0,0)-(4,1,1)") << "the push moved the body\n" << run.out;
  EXPECT_EQ(b[1], "\"B\" polysurface bbox=(3,0,0)-(4,1,1)") << "at rest after Stop\n" << run.out;
  EXPECT_TRUE(SameTextWithin(b[2], b[0], 1e-6)) << "posed as before\n" << run.out;
}

// A driver shown through the proxy a path bends (picked as the proxy, the
// only one the user can pick) pushes as the viewport shows it sweep: by the
// centre of its bent shape, for a path alone and for keys that place the
// bend. Side by side 10 apart in y; the box B in each sweep is pushed ahead
// of the driver, which reaches x 5..7 at 2 s.
TEST_F(PushElasticHost, ADriverBentAlongAPathPushesAsItShows) {
  std::vector<std::string> macros;
  const char* rows[] = {"a path alone", "keys over the path"};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string y = std::to_string(10 * i), y1 = std::to_string(10 * i + 1), tag = std::to_string(i);
    const std::string mid = std::to_string(10 * i) + ".5";
    macros = Joined({macros,
                     {"Box 0," + y + ",0 2," + y1 + ",1", "Name D" + tag, "Line 0," + mid + ",0.5 12," + mid + ",0.5",
                      "Name P" + tag, "Box 6," + y + ",0 7," + y1 + ",1", "Name B" + tag, "SelNone", "TMN_Seek 0",
                      "GD2 @P" + tag + " @D" + tag, "SelNone"}});
    if (i == 1) macros = Joined({macros, {"SelName D1_proxy", "K", "SelNone"}});
    macros = Joined({macros, {"TMNRigidPushBake @D" + tag + "_proxy @B" + tag + " _Enter _Enter _Enter _Enter"}});
  }
  macros = Joined({macros, {"SelNone", "TMN_Seek 2", "List"}});
  const HostRun run = Run(macros);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, "TMNRigidPushBake: Baked 1 rigid bodies B (start: 0.000s, duration: 2.000s).\n"), 2u)
      << run.out;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::vector<ListedBox> d = BoxesOf(run.out, "D" + std::to_string(i) + "_proxy"),
                                 b = BoxesOf(run.out, "B" + std::to_string(i));
    ASSERT_EQ(d.size(), 1u) << rows[i] << "\n" << run.out;
    ASSERT_EQ(b.size(), 1u) << rows[i] << "\n" << run.out;
    EXPECT_GT(Centre(b[0], 0), Centre(d[0], 0)) << rows[i] << "\n" << run.out;
    EXPECT_GT(b[0].min[0], 7.0) << rows[i] << ": pushed on from where it stood\n" << run.out;
  }
}

// The bake gives each body a base point as the gravity and chain bakes do:
// a document saved while the bodies are pushed away plays the same after
// it is opened again.
TEST_F(PushElasticHost, ADocumentSavedMidPushPlaysTheSameAfterOpening) {
  const std::string saved = dir.File("pushed.vdoc");
  const HostRun run = Run({"Box 0,0,0 2,2,2", "Name A", "Box 3,0,0 4,1,1", "Name B", "SelName A", "K", "TMN_Seek 1",
                           "Move 0,0,0 4,0,0", "K", "SelNone", "TMN_Seek 0", "TMNRigidPushBake @A @B _Enter _Enter _Enter _Enter",
                           "TMN_Seek 0.5", "List", "TMN_Seek 1.5", "List", "TMN_Seek 1.2", "Save " + saved,
                           "Open " + saved, "TMN_Seek 0.5", "List", "TMN_Seek 1.5", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<ListedBox> b = BoxesOf(run.out, "B");
  ASSERT_EQ(b.size(), 4u) << run.out;
  EXPECT_GT(Centre(b[1], 0), Centre(b[0], 0) + 0.5) << run.out;  // pushed on between the two times
  for (size_t i = 0; i < 2; ++i)
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(Centre(b[i + 2], axis), Centre(b[i], axis), 1e-5) << "list " << i << "\n" << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
