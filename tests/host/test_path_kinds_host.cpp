// GD1 (follow a path) and GD2 (bend along a path) on every kind of object
// the host makes, with and without a base point the user stored, as a user
// runs them: where each object stands at a few times, after Play and Stop,
// after Save and Open, and in the exported archive read back. A kind that
// cannot take the command is refused with a message and stays as it was.
//
// Every object is 2 x 0.5 x its height with its own straight path of length 10
// along world X; the commands span the range's 4 s, so at time t the path
// point lies 2.5 t along it. Where the object stands follows from that
// geometry alone (KindExpected below): GD1 carries the object's base point (the
// box centre when none is stored) onto the path point and turns the object
// so its X runs along the path and its Y stands up (world Z); GD2 bends it
// the same way about that point, each vertex's offset along X going along
// the path (clamped to its ends).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "AbcArchiveReader.h"
#include "abc_archive_reading.h"
#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

constexpr double kKindPathLength = 10.0;
constexpr double kKindDuration = 4.0;  // the range's end, which a path command spans
// On the frame grid, where the archive has its samples.
const std::vector<double> kKindProbeTimes = {0.5, 0.2, 3.5};

struct PathKind {
  const char* what;
  const char* name;  // of the object; its path is "<name>Path"
  double pathY;
  double height;  // a turn about X shows where the height is not 0.5
  // Makes the object named `name` in the box (0, y-1, 0)-(2, y-0.5, height).
  std::vector<std::string> (*make)(const std::string& name, double y, double height);
  // The base point XYZSetBasePoint stores: the box centre, or the block's insertion point.
  bool basePointAtCorner;
  bool isMesh;
  bool followsPath;   // GD1 takes it
  bool bendsOnPath;   // GD2 takes it
  // What GD1 and GD2 print when they refuse it.
  const char* followRefusal;
  const char* bendRefusal;
};

std::string KindNum(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
std::string KindPt(double x, double y, double z) { return KindNum(x) + "," + KindNum(y) + "," + KindNum(z); }

std::vector<std::string> MakeKindMesh(const std::string& name, double y, double height) {
  return {"Mesh " + KindPt(0, y - 1, 0) + " " + KindPt(2, y - 0.5, height), "Name " + name, "SelNone"};
}
std::vector<std::string> MakeKindBox(const std::string& name, double y, double height) {
  return {"Box " + KindPt(0, y - 1, 0) + " " + KindPt(2, y - 0.5, height), "Name " + name, "SelNone"};
}
std::vector<std::string> MakeKindExtrusion(const std::string& name, double y, double height) {
  const std::string profile = name + "Profile";
  return {"Polyline " + KindPt(0, y - 1, 0) + " " + KindPt(2, y - 1, 0) + " " + KindPt(2, y - 0.5, 0) + " " + KindPt(0, y - 0.5, 0) +
              " " + KindPt(0, y - 1, 0) + " _Enter",
          "Name " + profile, "SelNone", "SelName " + profile, "ExtrudeCrv " + KindNum(height), "Name " + name, "SelNone",
          "SelName " + profile, "Delete", "SelNone"};
}
std::vector<std::string> MakeKindBlock(const std::string& name, double y, double height) {
  const std::string piece = name + "Piece";
  return {"Box " + KindPt(0, y - 1, 0) + " " + KindPt(2, y - 0.5, height),
          "Name " + piece,
          "SelNone",
          "SelName " + piece,
          "Block " + KindPt(0, y - 1, 0) + " " + name + "Def",
          "Name " + name,
          "SelNone"};
}
// A point and a curve have no extent in some direction: the point stands at
// the box centre, the curve on the box's bottom edge.
std::vector<std::string> MakeKindPoint(const std::string& name, double y, double height) {
  return {"Point " + KindPt(1, y - 0.75, height / 2), "Name " + name, "SelNone"};
}
std::vector<std::string> MakeKindCurve(const std::string& name, double y, double height) {
  (void)height;
  return {"Line " + KindPt(0, y - 1, 0) + " " + KindPt(2, y - 1, 0), "Name " + name, "SelNone"};
}

const char* const kKindNotAcceptable = "is not an acceptable object.\n";
// GD2's prompt takes the kinds it bends and says which.
const char* const kKindNotBent = "is not a surface, a polysurface, a mesh, a SubD, an extrusion or a block instance.\n";

// The box at -20 and the mesh at -30 are the scenes users reported: a Brep
// box with a base point stood at rest under GD2, and a mesh without one
// stood 30 below its path.
const std::vector<PathKind> kKinds = {
    {"a mesh", "KMesh", -30, 0.5, MakeKindMesh, false, true, true, true, nullptr, nullptr},
    {"a Brep box", "KBox", -20, 0.5, MakeKindBox, false, false, true, true, nullptr, nullptr},
    {"an extrusion", "KExtrusion", -40, 1.0, MakeKindExtrusion, false, false, true, true, nullptr, nullptr},
    {"a block instance", "KBlock", -60, 1.5, MakeKindBlock, true, false, true, true, nullptr, nullptr},
    {"a point", "KPoint", -50, 0.5, MakeKindPoint, false, false, true, false, nullptr, kKindNotBent},
    {"a curve", "KCurve", -70, 0.5, MakeKindCurve, false, false, false, false, kKindNotAcceptable, kKindNotBent},
};

ON_BoundingBox KindRestBox(const PathKind& k) {
  const ON_3dPoint centre(1, k.pathY - 0.75, k.height / 2);
  if (k.make == MakeKindPoint) return ON_BoundingBox(centre, centre);
  if (k.make == MakeKindCurve) return ON_BoundingBox(ON_3dPoint(0, k.pathY - 1, 0), ON_3dPoint(2, k.pathY - 1, 0));
  return ON_BoundingBox(ON_3dPoint(0, k.pathY - 1, 0), ON_3dPoint(2, k.pathY - 0.5, k.height));
}

// The point the command carries along the path.
ON_3dPoint KindPivot(const PathKind& k, bool basePoint) {
  const ON_BoundingBox rest = KindRestBox(k);
  return basePoint && k.basePointAtCorner ? rest.m_min : rest.Center();
}

// Where the command puts the object at t.
ON_BoundingBox KindExpected(const PathKind& k, bool gd2, bool basePoint, double t) {
  const ON_BoundingBox rest = KindRestBox(k);
  const ON_3dPoint o = KindPivot(k, basePoint);
  const double along = kKindPathLength * std::clamp(t / kKindDuration, 0.0, 1.0);
  // GD2 squeezes what lies beyond the path's ends onto them.
  auto onPath = [&](double x) {
    const double at = along + x - o.x;
    return gd2 ? std::clamp(at, 0.0, kKindPathLength) : at;
  };
  return ON_BoundingBox(ON_3dPoint(onPath(rest.m_min.x), k.pathY - (rest.m_max.z - o.z), rest.m_min.y - o.y),
                        ON_3dPoint(onPath(rest.m_max.x), k.pathY - (rest.m_min.z - o.z), rest.m_max.y - o.y));
}

bool KindTakes(const PathKind& k, bool gd2) { return gd2 ? k.bendsOnPath : k.followsPath; }
// The object that shows the command's motion: a proxy mesh for a shape GD2 bends through one.
std::string KindShown(const PathKind& k, bool gd2) { return gd2 && KindTakes(k, gd2) && !k.isMesh ? std::string(k.name) + "_proxy" : k.name; }

std::string KindBoxText(const ON_BoundingBox& b) {
  return "(" + KindPt(b.m_min.x, b.m_min.y, b.m_min.z) + ")-(" + KindPt(b.m_max.x, b.m_max.y, b.m_max.z) + ")";
}

// List prints six significant digits; the archive stores single floats.
void ExpectKindBox(const ON_BoundingBox& actual, const ON_BoundingBox& expected, const std::string& where) {
  bool near = actual.IsValid();
  for (int c = 0; c < 3 && near; ++c)
    near = std::fabs(actual.m_min[c] - expected.m_min[c]) <= 1e-5 * std::max(1.0, std::fabs(expected.m_min[c])) &&
           std::fabs(actual.m_max[c] - expected.m_max[c]) <= 1e-5 * std::max(1.0, std::fabs(expected.m_max[c]));
  EXPECT_TRUE(near) << where << ": expected " << KindBoxText(expected) << ", actual " << KindBoxText(actual);
}

// The List line of the named object in each List block of the output.
std::vector<std::string> KindLines(const std::vector<std::vector<ListLine>>& lists, const std::string& name, std::string* id) {
  std::vector<std::string> lines;
  for (const std::vector<ListLine>& list : lists)
    for (const ListLine& line : list)
      if (line.rest.rfind("\"" + name + "\" ", 0) == 0) {
        lines.push_back(line.rest);
        if (id) *id = line.id;
      }
  return lines;
}

ON_BoundingBox KindListedBox(const std::string& line) {
  ON_BoundingBox box;
  AbcListBox(line, box);
  return box;
}
// The world box at t of the archive node that carries the id, with every
// node below it (a block instance writes its pieces as nodes of their own);
// invalid when no node carries it.
void KindSubtreeBox(const abcdump::ArchiveData& data, const AbcNodeIndex& index, const abcdump::ObjectNode& node,
                    const ON_Xform& parent, double t, ON_BoundingBox& box) {
  bool inherits = true;
  const ON_Xform local = AbcLocalXform(data, node, t, inherits);
  const ON_Xform world = inherits ? parent * local : local;
  AbcGrowByMeshes(data, index, node, world, t, box);
  for (const auto& child : node.children)
    if (AbcChild(child.properties, ".xform")) KindSubtreeBox(data, index, child, world, t, box);
}
bool KindArchivedBox(const abcdump::ArchiveData& data, const AbcNodeIndex& index, const abcdump::ObjectNode& node,
                     const ON_Xform& parent, double t, const std::string& id, ON_BoundingBox& box) {
  bool inherits = true;
  const ON_Xform local = AbcLocalXform(data, node, t, inherits);
  const ON_Xform world = inherits ? parent * local : local;
  if (AbcObjectId(node) == id) {
    KindSubtreeBox(data, index, node, parent, t, box);
    return true;
  }
  for (const auto& child : node.children)
    if (AbcChild(child.properties, ".xform") && KindArchivedBox(data, index, child, world, t, id, box)) return true;
  return false;
}

bool KindHidden(const std::string& line) { return line.find(" hidden") != std::string::npos; }

// One run per command and base-point choice (a case each, so the shards
// share them), every kind in it on its own path: the probes, Play and Stop,
// Save and Open, an export.
class PathKindsHost : public HostMacroTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(PathKindsHost, EveryKindFollowsOrBendsAlongItsPathOrIsRefused) {
  const auto [gd2, basePoint] = GetParam();
  const std::string command = gd2 ? "GD2" : "GD1";
  SCOPED_TRACE(command + (basePoint ? " with a stored base point" : " without a base point"));
  std::vector<std::string> macros;
  for (const PathKind& k : kKinds) {
    const std::string path = std::string(k.name) + "Path";
    macros = With(macros, {"Line " + KindPt(0, k.pathY, 0) + " " + KindPt(kKindPathLength, k.pathY, 0), "Name " + path, "SelNone"});
    macros = With(macros, k.make(k.name, k.pathY, k.height));
    if (basePoint) macros = With(macros, {"SelName " + std::string(k.name), "XYZSetBasePoint", "SelNone"});
  }
  for (const PathKind& k : kKinds)
    macros = With(macros, {"SelNone", command + " @" + k.name + "Path @" + k.name, "SelNone"});
  // Lists 0..2: the probes; 3: after Play and Stop; 4: after an export
  // at rest; 5: reopened at the first probe; 6 and 7: before and after
  // an export there.
  for (double t : kKindProbeTimes) macros = With(macros, {"TMN_Seek " + KindNum(t), "List"});
  const std::string file = dir.File("kinds.vdoc"),
                    archive = dir.File(command + (basePoint ? "-based" : "") + ".abc");
  macros = With(macros, {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "List"});
  macros = With(macros, AbcExportClick(dir.File(command + (basePoint ? "-based" : "") + "-rest.abc")));
  macros = With(macros, {"List"});
  macros = With(macros, {"Save " + file, "Open " + file, "Wait 50", "TMN_Seek " + KindNum(kKindProbeTimes[0]), "List"});
  macros = With(macros, {"List"});
  macros = With(macros, AbcExportClick(archive));
  macros = With(macros, {"List"});
  const HostRun run = Run(macros);
  // A refused kind fails its command.
  EXPECT_EQ(run.exitCode, 1) << run.out;
  ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + archive + "\n")) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), kKindProbeTimes.size() + 5) << run.out;
  const size_t stopped = kKindProbeTimes.size(), exportedAtRest = stopped + 1, reopened = stopped + 2,
               beforeExport = reopened + 1;

  size_t taken = 0;
  for (const PathKind& k : kKinds) {
    SCOPED_TRACE(k.what);
    std::string sourceId;
    const std::vector<std::string> source = KindLines(lists, k.name, &sourceId);
    ASSERT_EQ(source.size(), lists.size()) << run.out;
    if (!KindTakes(k, gd2)) {
      // Refused: a message, and the object stays at rest, shown, at every time.
      EXPECT_TRUE(Has(run.out, "\"@" + std::string(k.name) + "\" " + (gd2 ? k.bendRefusal : k.followRefusal))) << run.out;
      for (const std::string& line : source) {
        ExpectKindBox(KindListedBox(line), KindRestBox(k), line);
        EXPECT_FALSE(KindHidden(line)) << line;
      }
      continue;
    }
    ++taken;
    const std::vector<std::string> shown = KindLines(lists, KindShown(k, gd2), nullptr);
    ASSERT_EQ(shown.size(), lists.size()) << run.out;
    for (size_t i = 0; i < kKindProbeTimes.size(); ++i) {
      const double t = kKindProbeTimes[i];
      ExpectKindBox(KindListedBox(shown[i]), KindExpected(k, gd2, basePoint, t), "at " + KindNum(t) + " s: " + shown[i]);
      EXPECT_FALSE(KindHidden(shown[i])) << shown[i];
    }
    // Stopped: the object is back at rest and shows; a proxy hides.
    ExpectKindBox(KindListedBox(source[stopped]), KindRestBox(k), "after Stop: " + source[stopped]);
    EXPECT_FALSE(KindHidden(source[stopped])) << source[stopped];
    if (shown[stopped] != source[stopped]) {
      EXPECT_TRUE(KindHidden(shown[stopped])) << shown[stopped];
      // A proxy hidden at rest keeps its rest shape through an export.
      EXPECT_EQ(shown[exportedAtRest], shown[stopped]);
    }
    ExpectKindBox(KindListedBox(shown[reopened]), KindExpected(k, gd2, basePoint, kKindProbeTimes[0]),
              "reopened at " + KindNum(kKindProbeTimes[0]) + " s: " + shown[reopened]);
    // The export leaves the scene as it was, and writes the motion under the source's id.
    EXPECT_EQ(shown[beforeExport + 1], shown[beforeExport]);
    EXPECT_EQ(source[beforeExport + 1], source[beforeExport]);
    // The archive holds shapes: a point has none to write.
    if (k.make == MakeKindPoint) continue;
    abcdump::ArchiveData data;
    std::string error;
    ASSERT_TRUE(abcdump::ReadArchiveFile(archive, {}, data, error)) << error;
    AbcNodeIndex index;
    index.Add(data.top);
    for (double t : kKindProbeTimes) {
      ON_BoundingBox box;
      EXPECT_TRUE(KindArchivedBox(data, index, data.top, ON_Xform::IdentityTransformation, t, sourceId, box))
          << "no node for " << k.name << " in the archive";
      ExpectKindBox(box, KindExpected(k, gd2, basePoint, t), "archived at " + KindNum(t) + " s");
    }
  }
  EXPECT_EQ(Count(run.out, "[" + command + "] " + command + " track created\n"), taken) << run.out;
}

INSTANTIATE_TEST_SUITE_P(, PathKindsHost, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                           return std::string(std::get<0>(info.param) ? "GD2" : "GD1") +
                                  (std::get<1>(info.param) ? "_with_a_base_point" : "_without_a_base_point");
                         });

}  // namespace
}  // namespace vorlane::host::test
